#pragma once
// Stand-in of the Qianfan application conversation API: "/v2/app/conversation" opens a
// conversation, "/v2/app/conversation/runs" streams the answer as server-sent events in pieces.
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class QianfanService {
 public:
  explicit QianfanService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);

  void conversation(const Request& req, httplib::Response& res);
  void runs(const Request& req, httplib::Response& res);

  // The event lines sent for an answer, in order (the second piece is sent twice, as the
  // service does when it revises a piece).
  static std::vector<std::string> events(const std::vector<std::string>& pieces, const std::string& requestId,
                                         const std::string& conversationId);

 private:
  bool authorised(const Request& req, httplib::Response& res);
  ServerContext& ctx_;
  std::mutex mutex_;
  std::set<std::string> conversations_;
  std::deque<std::string> order_;
};

}  // namespace pibo::server
