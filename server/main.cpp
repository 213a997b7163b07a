// pibo-server: runs the backend and the service stand-ins until SIGINT or SIGTERM.
#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "AccountStore.h"
#include "Database.h"
#include "ParentStore.h"
#include "Secrets.h"
#include "Server.h"
#include "ServerContext.h"

namespace {

void usage() {
  std::cout << "usage: pibo-server [--port N] [--db FILE|postgres://USER@HOST:PORT/DB] [--seed FILE] [--data DIR]\n"
               "                   [--db-read postgres://...] [--token TOKEN] [--db-connections N] [--db-wait-ms N]\n"
               "                   [--bind ADDR] [--public-url URL] [--threads N] [--max-connections N]\n"
               "                   [--header-timeout-ms N] [--body-timeout-ms N] [--stream-interval-ms N] [--verbose]\n"
               "       pibo-server [--db FILE] --set-parent-password ACCOUNT   (the password is read from stdin)\n"
               "  --port 0 (default) picks a free port; the first output line is\n"
               "  \"listening on http://ADDR:PORT\" (127.0.0.1 unless --bind says otherwise).\n";
}

// Writes out only when the whole text is a number: from 80x stoi reads 80, but used is 2 and not
// 3, so it fails. stoi throws on empty text, on text without a leading number and on values beyond
// int, and the catch turns these into false.
bool intArg(const std::string& v, int& out) {
  try {
    size_t used = 0;
    int n = std::stoi(v, &used);
    if (used != v.size()) return false;
    out = n;
    return true;
  } catch (...) {
    return false;
  }
}

// Sets the parent password of the account with this mobile; the password is one line of stdin.
int setParentPassword(const std::string& dbPath, const std::string& mobile) {
  // The result becomes the exit code of the process: 0 when the password is set, 1 when the
  // account is not found or an exception arrives, 2 when the password is too short.
  try {
    auto database = pibo::server::Database::open(dbPath);
    pibo::server::Database& db = *database;
    pibo::server::AccountStore accounts(db);
    // The account is looked up before stdin is read, so an unknown mobile fails at once and does
    // not wait for a password.
    auto a = accounts.byMobile(mobile);
    if (!a) {
      std::cerr << "pibo-server: no account " << mobile << " in " << pibo::server::Database::masked(dbPath)
                << " (start the server once to seed it)\n";
      return 1;
    }
    std::string password;
    std::getline(std::cin, password);
    // getline drops the line feed but keeps the carriage return of a CRLF line, which would
    // otherwise become part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    // The size is in bytes, so a character outside ASCII counts more than once towards the
    // minimum.
    if (password.size() < pibo::server::ParentStore::kMinPasswordBytes) {
      std::cerr << "pibo-server: the parent password needs at least " << pibo::server::ParentStore::kMinPasswordBytes
                << " characters\n";
      return 2;
    }
    pibo::server::ParentStore(db).setPassword(a->id, password);
    std::cout << "parent password set for " << mobile << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "pibo-server: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  pibo::server::ServerOptions o;
  std::string parentAccount;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop's own step then lands
    // on the next option. The next argument is taken whatever it looks like: after --seed, the
    // text --verbose would be a file name. A missing value ends the process here with code 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "pibo-server: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") {
      // intArg runs first, so the range tests see the new port. The comma expression prints the
      // message and then yields 2 as the return value; the checks below use the same form.
      if (!intArg(value(), o.port) || o.port < 0 || o.port > 65535) return std::cerr << "pibo-server: bad --port\n", 2;
    } else if (a == "--db") {
      o.dbPath = value();
    } else if (a == "--db-read") {
      o.dbReadPath = value();
      // Unlike --db, which also takes a file, this option accepts nothing but a postgres URL.
      if (!pibo::server::Database::isPostgresUrl(o.dbReadPath))
        return std::cerr << "pibo-server: bad --db-read (expected postgres://USER@HOST:PORT/DB)\n", 2;
    } else if (a == "--db-connections") {
      if (!intArg(value(), o.dbLimits.connections) || o.dbLimits.connections < 1)
        return std::cerr << "pibo-server: bad --db-connections\n", 2;
    } else if (a == "--db-wait-ms") {
      // Zero is allowed here, while the connection count above must be at least 1.
      if (!intArg(value(), o.dbLimits.waitMs) || o.dbLimits.waitMs < 0)
        return std::cerr << "pibo-server: bad --db-wait-ms\n", 2;
    } else if (a == "--seed") {
      o.seedFile = value();
    } else if (a == "--data") {
      o.dataDir = value();
    } else if (a == "--token") {
      o.demoToken = value();
    } else if (a == "--bind") {
      o.bindAddress = value();
    } else if (a == "--threads") {
      if (!intArg(value(), o.threads) || o.threads < 1) return std::cerr << "pibo-server: bad --threads\n", 2;
    } else if (a == "--max-connections") {
      if (!intArg(value(), o.maxConnections) || o.maxConnections < 1)
        return std::cerr << "pibo-server: bad --max-connections\n", 2;
    } else if (a == "--header-timeout-ms") {
      if (!intArg(value(), o.headerTimeoutMs) || o.headerTimeoutMs < 1)
        return std::cerr << "pibo-server: bad --header-timeout-ms\n", 2;
    } else if (a == "--body-timeout-ms") {
      if (!intArg(value(), o.bodyTimeoutMs) || o.bodyTimeoutMs < 1)
        return std::cerr << "pibo-server: bad --body-timeout-ms\n", 2;
    } else if (a == "--public-url") {
      o.publicUrl = value();
      if (!pibo::server::ServerContext::validPublicUrl(o.publicUrl))
        return std::cerr << "pibo-server: bad --public-url (expected http://host[:port][/path])\n", 2;
    } else if (a == "--stream-interval-ms") {
      if (!intArg(value(), o.streamIntervalMs) || o.streamIntervalMs < 0)
        return std::cerr << "pibo-server: bad --stream-interval-ms\n", 2;
    } else if (a == "--set-parent-password") {
      // Only noted here and acted on after the loop, so a --db given later on the command line
      // still counts.
      parentAccount = value();
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::cerr << "pibo-server: unknown option " << a << "\n";
      usage();
      return 2;
    }
  }

  if (!parentAccount.empty()) return setParentPassword(o.dbPath, parentAccount);

  // Signals are taken by sigwait below, not by whichever thread happens to run.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before the server is created, because a new thread inherits the signal mask of the
  // thread that starts it. A thread with SIGINT unblocked could receive it, and the default action
  // would end the process without server.stop().
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  // Every connection and every database connection holds descriptors: allow what the system allows.
  rlimit files{};
  // Raising the soft limit up to the hard one needs no privilege. If either call fails, the server
  // starts with the limit it has.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  pibo::server::Server server(o);
  int port = 0;
  try {
    // The port is taken from start() because o.port may be 0, which asks for a free one.
    port = server.start();
  } catch (const std::exception& e) {
    std::cerr << "pibo-server: " << e.what() << std::endl;
    return 1;
  }
  // The address really bound: a wildcard says so, an IPv6 literal goes in brackets.
  std::string host = o.bindAddress.find(':') != std::string::npos ? "[" + o.bindAddress + "]" : o.bindAddress;
  // endl flushes, so a program reading this line through a pipe gets it now and not when the
  // buffer fills.
  std::cout << "listening on http://" << host << ":" << port << std::endl;
  if (o.seedFile.empty()) {
    // The token itself is never printed: it is the one given with --token or the documented demo token.
    std::string token = o.demoToken.empty() ? pibo::server::DemoAccount::kToken : o.demoToken;
    std::cout << "demo account " << pibo::server::DemoAccount::kMobile << ", token " << pibo::server::maskSecret(token)
              << (o.demoToken.empty() ? " (the default demo token)" : " (from --token)") << std::endl;
  }
  std::cout << "data folder: " << (server.dataDir().empty() ? "(built-in content only)" : server.dataDir())
            << std::endl;

  int sig = 0;
  // Being blocked, a signal that arrived during startup is still pending and is picked up here at
  // once. Shutdown then runs on the main thread as ordinary code, free of the limits on what a
  // signal handler may call.
  sigwait(&set, &sig);
  server.stop();
  return 0;
}
