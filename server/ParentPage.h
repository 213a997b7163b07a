#pragma once
// The parent's view at /parent: sign-in per child account, the child's day and week, and the
// controls (daily time limit, download, delete). Also the app's route for the time left today.
#include <optional>
#include <string>

#include "ParentReport.h"
#include "ParentStore.h"
#include "Request.h"

namespace httplib {
struct Response;
}

namespace pibo::server {

class ServerContext;
class Router;

class ParentPage {
 public:
  static constexpr const char* kPrefix = "/parent";
  static constexpr const char* kTimeLeftPath = "/apinew/TimeLeft";
  static constexpr const char* kCookie = "pibo_parent";
  static constexpr int kMaxLimitMinutes = 24 * 60;

  explicit ParentPage(ServerContext& ctx);
  void registerRoutes(Router& r);

 private:
  void showPage(const Request& req, httplib::Response& res);
  void login(const Request& req, httplib::Response& res);
  void setup(const Request& req, httplib::Response& res);
  void logout(const Request& req, httplib::Response& res);
  void setLimit(const Request& req, httplib::Response& res);
  void erase(const Request& req, httplib::Response& res);
  void download(const Request& req, httplib::Response& res);
  void timeLeft(const Request& req, httplib::Response& res);

  // The session of the request's cookie, or nullopt.
  std::optional<ParentStore::Session> sessionOf(const Request& req);
  // The session of a same-site change with its token; otherwise writes the refusal and gives nullopt.
  std::optional<ParentStore::Session> guardChange(const Request& req, httplib::Response& res);
  // Writes the refusal when sign-ins for this mobile must wait.
  bool slowedDown(const std::string& mobile, long long now, httplib::Response& res);
  void startSession(httplib::Response& res, long long accountId, long long now);
  void eraseChild(long long accountId);
  void signInPage(httplib::Response& res, const std::string& message, int status);

  ServerContext& ctx_;
  ParentStore store_;
  ParentReport report_;
};

}  // namespace pibo::server
