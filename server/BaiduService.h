#pragma once
// Stand-in of Baidu speech recognition over REST ("/server_api") and its OAuth token route.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class BaiduService {
 public:
  static constexpr long long kTokenLifetime = 2592000;  // 30 days, as the service grants

  explicit BaiduService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);

  void oauth(const Request& req, httplib::Response& res);
  void recognise(const Request& req, httplib::Response& res);

  static std::optional<std::string> decodeBase64(const std::string& text);

 private:
  bool tokenValid(const std::string& token);
  ServerContext& ctx_;
  std::mutex mutex_;
  std::map<std::string, long long> tokens_;  // issued token -> expiry (service clock)
};

}  // namespace pibo::server
