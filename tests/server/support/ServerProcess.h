#pragma once
// A real pibo-server program on a free loopback port, for tests that need several processes on one
// database or that kill one. Every wait is bounded; nothing here is timed.
#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

#include "TestServer.h"

namespace pibo::server::testing {

class ServerProcess {
 public:
  // args follow "pibo-server --port 0" (e.g. {"--db", url}).
  explicit ServerProcess(std::vector<std::string> args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the program and waits (at most timeoutMs) for its "listening on" line; the port, or 0
  // when it did not come up (output() says why).
  int start(int timeoutMs = 60000);
  // SIGKILL: no chance to finish anything.
  void kill9();
  // SIGTERM and wait for the exit; the exit status, or -1 when it had to be killed.
  int stop(int timeoutMs = 30000);
  bool running();
  int port() const { return port_; }
  std::string output() const;

  Reply post(const std::string& path, const Fields& fields, const httplib::Headers& headers = {},
             int timeoutSeconds = 30) const;
  // Admin route with a JSON body; "data" of the reply (null on failure).
  Json admin(const std::string& route, const Json& body) const;
  // The account as the admin route describes it (null when there is none).
  Json state(const std::string& mobile) const;

 private:
  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int port_ = 0;
  int out_ = -1;
  std::string outPath_;
};

}  // namespace pibo::server::testing
