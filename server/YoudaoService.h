#pragma once
// Stand-in of the Youdao text-to-speech API ("/ttsapi") with its v3 signature check.
#include <string>

#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class YoudaoService {
 public:
  static constexpr size_t kMaxTextUnits = 1000;

  explicit YoudaoService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);
  void tts(const Request& req, httplib::Response& res);

  // The v3 sign input: q up to 20 UTF-16 units, else its first 10 units, its length, its last 10.
  static std::string signInput(const std::string& q);
  // sha256(appKey + input + salt + curtime + appSecret), upper-case hex.
  static std::string sign(const std::string& appKey, const std::string& appSecret, const std::string& q,
                          const std::string& salt, const std::string& curtime);
  static size_t utf16Length(const std::string& utf8);

 private:
  ServerContext& ctx_;
};

}  // namespace pibo::server
