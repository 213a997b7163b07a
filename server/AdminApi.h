#pragma once
// Routes for tests under "/__admin/" (never called by the app, answered only to loopback peers):
// accounts, the request log, the service clock and day kind, faults, queued replies, bundles.
#include <string>

#include "BackendApi.h"
#include "CalendarService.h"
#include "FileService.h"
#include "Router.h"
#include "ServerContext.h"
#include "TulingService.h"

namespace pibo::server {

class AdminApi {
 public:
  static constexpr const char* kPrefix = "/__admin/";

  AdminApi(ServerContext& ctx, BackendApi& backend, CalendarService& calendar, FileService& files,
           TulingService& tuling)
      : ctx_(ctx), backend_(backend), calendar_(calendar), files_(files), tuling_(tuling) {}
  void registerRoutes(Router& router);

 private:
  std::optional<Account> findAccount(const Request& req, const Json& body);
  ServerContext& ctx_;
  BackendApi& backend_;
  CalendarService& calendar_;
  FileService& files_;
  TulingService& tuling_;
};

}  // namespace pibo::server
