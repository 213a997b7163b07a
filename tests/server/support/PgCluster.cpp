#include "PgCluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>

namespace pibo::server::testing {
namespace {

constexpr const char* kUser = "pibo";
constexpr const char* kDatabase = "postgres";

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// PostgreSQL's programs, found in PATH or in Debian's versioned folder.
std::string pgBin(const std::string& name) {
  for (const char* d : {"/usr/lib/postgresql/15/bin", "/usr/local/bin", "/usr/bin"}) {
    std::filesystem::path p = std::filesystem::path(d) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// Paths here are our own temporary folders; quoting keeps them one word for the shell.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

PgCluster::PgCluster() {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("pibo-pg-" + std::to_string(rd()) + std::to_string(rd()));
}

PgCluster::~PgCluster() {
  std::string ctl = pgBin("pg_ctl");
  if (replicaUp_) run(quote(ctl) + " -D " + quote((dir_ / "replica").string()) + " -m immediate -w -t 60 stop");
  if (primaryUp_) run(quote(ctl) + " -D " + quote((dir_ / "data").string()) + " -m immediate -w -t 60 stop");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool PgCluster::run(const std::string& command, std::string* output) const {
  // initdb and the server refuse root: as root, the commands run as the "postgres" user.
  std::string full = command;
  if (geteuid() == 0) full = "runuser -u postgres -- sh -c " + quote(command);
  full += " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return false;
  std::array<char, 4096> buf;
  std::string out;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  if (output) *output = out;
  return rc == 0;
}

bool PgCluster::startServer(const std::filesystem::path& data, int port) {
  std::string out;
  std::string opts = "-p " + std::to_string(port) + " -c listen_addresses=127.0.0.1 -k " + quote(dir_.string()) +
                     " -c max_connections=200 -c fsync=on";
  if (!run(quote(pgBin("pg_ctl")) + " -D " + quote(data.string()) + " -l " + quote((data / "log").string()) + " -o " +
               quote(opts) + " -w -t 120 start",
           &out)) {
    why_ = "pg_ctl start failed: " + out;
    return false;
  }
  return true;
}

bool PgCluster::start() {
  if (pgBin("initdb").empty() || pgBin("pg_ctl").empty()) {
    why_ = "PostgreSQL is not installed (initdb, pg_ctl)";
    return false;
  }
  if (geteuid() == 0 && !getpwnam("postgres")) {
    why_ = "running as root and there is no \"postgres\" user to run PostgreSQL as";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      why_ = "cannot hand the temporary folder to the postgres user";
      return false;
    }
  }
  std::string out;
  if (!run(quote(pgBin("initdb")) + " -D " + quote((dir_ / "data").string()) + " -U " + kUser +
               " --auth=trust -E UTF8 --no-locale --no-sync",
           &out)) {
    why_ = "initdb failed: " + out;
    return false;
  }
  port_ = freePort();
  primaryUp_ = startServer(dir_ / "data", port_);
  return primaryUp_;
}

std::string PgCluster::url() const {
  return "postgres://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" + kDatabase;
}

std::string PgCluster::replicaUrl() const {
  return "postgres://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(replicaPort_) + "/" + kDatabase;
}

bool PgCluster::stopPrimary() {
  std::string out;
  bool ok = run(quote(pgBin("pg_ctl")) + " -D " + quote((dir_ / "data").string()) + " -m fast -w -t 120 stop", &out);
  if (ok) primaryUp_ = false;
  return ok;
}

bool PgCluster::startPrimary() {
  primaryUp_ = startServer(dir_ / "data", port_);
  return primaryUp_;
}

bool PgCluster::startReplica() {
  std::string out;
  std::filesystem::path data = dir_ / "replica";
  // -R writes the standby settings, -X stream takes the log written meanwhile.
  if (!run(quote(pgBin("pg_basebackup")) + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U " + kUser + " -D " +
               quote(data.string()) + " -R -X stream",
           &out)) {
    why_ = "pg_basebackup failed: " + out;
    return false;
  }
  replicaPort_ = freePort();
  replicaUp_ = startServer(data, replicaPort_);
  return replicaUp_;
}

FILE* PgCluster::session() const {
  std::string command =
      quote(pgBin("psql")) + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U " + kUser + " -d " + kDatabase + " -Xq";
  if (geteuid() == 0) command = "runuser -u postgres -- sh -c " + quote(command);
  return popen((command + " >/dev/null 2>&1").c_str(), "w");
}

std::string PgCluster::sql(const std::string& statement, bool onReplica) const {
  std::string out;
  run(quote(pgBin("psql")) + " -h 127.0.0.1 -p " + std::to_string(onReplica ? replicaPort_ : port_) + " -U " + kUser +
          " -d " + kDatabase + " -XAtq -c " + quote(statement),
      &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace pibo::server::testing
