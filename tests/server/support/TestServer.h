#pragma once
// A pibo-server on a free loopback port for one test, with a private database and small helpers
// to talk to it.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/Server.h"
#include "server/Wire.h"
#include "support/StoreTest.h"

namespace pibo::server::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 0;  // 0: no reply (transport failure)
  std::string body;
  std::string contentType;
  Json json() const;  // discarded when the body is not JSON
};

Reply toReply(const httplib::Result& r);

class TestServer {
 public:
  // A fresh temporary folder holds the SQLite file, or a fresh PostgreSQL database is made (where
  // the run has none, the SQLite file stands in: the test skips itself); options may be adjusted
  // before start(). Restarts keep the database.
  explicit TestServer(Store store = Store::Sqlite);
  ~TestServer();

  ServerOptions options;
  std::filesystem::path dir;  // removed at the end

  int start();
  void stop();
  void restart();
  int port() const { return server_ ? server_->port() : 0; }
  Server& server() { return *server_; }

  // Form post in the given field order (URL-encoded).
  Reply post(const std::string& path, const Fields& fields);
  Reply get(const std::string& path);
  Reply postJson(const std::string& path, const Json& body, const httplib::Headers& headers = {});
  Reply postRaw(const std::string& path, const std::string& body, const std::string& type,
                const httplib::Headers& headers = {});
  Reply postMultipart(const std::string& path, const httplib::MultipartFormDataItems& items);

  // Admin helpers (they expect success and return "data").
  Json admin(const std::string& route, const Json& body);
  Json adminGet(const std::string& routeAndQuery);
  // Creates (or replaces) an account and returns its token.
  std::string account(const std::string& mobile, Json state = Json::object());
  Json state(const std::string& mobile);

  std::unique_ptr<httplib::Client> client() const;

  static std::string formEncode(const Fields& fields);

 private:
  std::unique_ptr<ScratchPostgres> postgres_;
  std::unique_ptr<Server> server_;
};

}  // namespace pibo::server::testing
