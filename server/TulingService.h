#pragma once
// Stand-in of the Tuling chat ("/speech/chat") and synthesis ("/speech/v2/tts") services.
// Every reply hands out a new token. A chat request with a token that is unknown or older than the
// token lifetime is answered with "token invalid value" and a fresh token; synthesis refuses only
// unknown tokens, since the app renews its token on the chat road alone.
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class TulingService {
 public:
  explicit TulingService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);

  void chat(const Request& req, httplib::Response& res);
  void tts(const Request& req, httplib::Response& res);
  // Every token handed out so far becomes stale.
  void expireTokens();

  // Splits a reply into audio segments of at most maxChars characters, at punctuation when possible.
  static std::vector<std::string> segments(const std::string& text, size_t maxChars = 40);
  // Text carried in the ICMT chunk of a RIFF/WAVE file, if any.
  static std::string wavComment(const std::string& bytes);

 private:
  enum class TokenState { None, Valid, Stale };
  TokenState checkToken(const Json& params, bool withLifetime);
  std::string issueToken(const std::string& uid);
  // The parameter record of the request, or an error reply already sent.
  bool readParameters(const Json& params, bool withLifetime, httplib::Response& res);

  ServerContext& ctx_;
  std::mutex mutex_;
  std::map<std::string, long long> tokens_;  // token -> time issued (service clock)
  std::deque<std::string> order_;
};

}  // namespace pibo::server
