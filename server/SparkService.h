#pragma once
// Stand-in of the iFlytek Spark chat that the host's Spark plug-in talks to ("/spark/chat"):
// POST {"text": question or the dialogue so far as a JSON array of {"role", "content"}}.
#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class SparkService {
 public:
  explicit SparkService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);
  void chat(const Request& req, httplib::Response& res);

  // The question in a request's text: the text itself, or the last "user" entry of a dialogue.
  static std::string question(const std::string& text);

 private:
  ServerContext& ctx_;
};

}  // namespace pibo::server
