#pragma once
// A private PostgreSQL for one test: initdb in a temporary folder, run by an unprivileged user
// (initdb refuses root), on a free loopback port, stopped and removed at the end. A streaming
// replica of it can be added with pg_basebackup.
#include <cstdio>
#include <filesystem>
#include <string>

namespace pibo::server::testing {

class PgCluster {
 public:
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // Creates and starts the primary; false with why() when PostgreSQL cannot run here.
  bool start();
  const std::string& why() const { return why_; }
  // postgres://USER@127.0.0.1:PORT/DB of the primary and of the replica.
  std::string url() const;
  std::string replicaUrl() const;

  // pg_ctl stop (fast) and start again on the same port.
  bool stopPrimary();
  bool startPrimary();
  // Adds a streaming replica from a base backup of the primary.
  bool startReplica();
  // Runs one SQL statement with psql on the primary (or the replica); its unaligned output.
  std::string sql(const std::string& statement, bool onReplica = false) const;
  // A psql session on the primary that runs what is written to it; pclose ends it.
  FILE* session() const;

 private:
  bool run(const std::string& command, std::string* output = nullptr) const;
  bool startServer(const std::filesystem::path& data, int port);
  std::filesystem::path dir_;
  int port_ = 0;
  int replicaPort_ = 0;
  bool primaryUp_ = false;
  bool replicaUp_ = false;
  std::string why_;
};

}  // namespace pibo::server::testing
