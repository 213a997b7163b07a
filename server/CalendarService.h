#pragma once
// Stand-in of the public calendar service: "life.time" (the service clock) and "life.workday"
// (the day kind: "1" working day, "2" weekend, "3" public holiday; settable by tests).
#include <map>
#include <mutex>
#include <string>

#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class CalendarService {
 public:
  static constexpr const char* kPath = "/calendar";

  explicit CalendarService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);
  void query(const Request& req, httplib::Response& res);

  // Day kind for a date "yyyymmdd"; kind "auto" (or empty) restores the weekday rule.
  // An empty date sets the kind of every date without one of its own.
  bool setDayKind(const std::string& date, const std::string& kind);
  std::string dayKind(const std::string& date) const;

 private:
  ServerContext& ctx_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> kinds_;
  std::string allKind_;
};

}  // namespace pibo::server
