/*
 * Runs a Server inside the test process and talks to it over loopback HTTP. The constructor picks
 * the database and fills options, start() builds a Server from them, and the request helpers each
 * open a new client on the current port and flatten the result into a Reply. The admin helpers
 * build on those and unwrap "data". Requests need a started server, since port() is 0 without one.
 */
#include "TestServer.h"

#include <gtest/gtest.h>

#include <random>

namespace pibo::server::testing {

Reply toReply(const httplib::Result& r) {
  Reply out;
  // A transport failure has no response to read, so the Reply keeps status 0 and empty texts.
  if (!r) return out;
  out.status = r->status;
  out.body = r->body;
  out.contentType = r->get_header_value("Content-Type");
  return out;
}

namespace {

std::string pct(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: isalnum and the index c >> 4 would get negative values from UTF-8
  // text otherwise. "中" is E4 B8 AD and becomes %E4%B8%AD; a space becomes %20, not a plus.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

// With exceptions off, a body that is not JSON gives a discarded value, which the admin helpers
// then see as not an object.
Json Reply::json() const { return Json::parse(body, nullptr, false); }

TestServer::TestServer(Store store) {
  std::random_device rd;
  dir = std::filesystem::temp_directory_path() / ("pibo-server-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  options.dbPath = (dir / "state.db").string();
  if (store == Store::Postgres && testPostgresUrl()) {
    postgres_ = std::make_unique<ScratchPostgres>();
    options.dbPath = postgres_->url();
  }
  options.port = 0;
  options.threads = 32;
  options.streamIntervalMs = 40;
  options.keepAliveSeconds = 2;
}

TestServer::~TestServer() {
  // The server goes first, so that it no longer uses the folder or the scratch database when they
  // are removed.
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

int TestServer::start() {
  // A new Server is built at each start, so changes made to options while stopped take effect
  // here.
  server_ = std::make_unique<Server>(options);
  return server_->start();
}

void TestServer::stop() {
  if (server_) server_->stop();
  server_.reset();
}

void TestServer::restart() {
  stop();
  start();
}

std::unique_ptr<httplib::Client> TestServer::client() const {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port());
  c->set_read_timeout(10, 0);
  c->set_connection_timeout(5, 0);
  return c;
}

std::string TestServer::formEncode(const Fields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += pct(k) + "=" + pct(v);
  }
  return body;
}

Reply TestServer::post(const std::string& path, const Fields& fields) {
  return toReply(client()->Post(path.c_str(), formEncode(fields), "application/x-www-form-urlencoded"));
}

Reply TestServer::get(const std::string& path) { return toReply(client()->Get(path.c_str())); }

Reply TestServer::postJson(const std::string& path, const Json& body, const httplib::Headers& headers) {
  return toReply(client()->Post(path.c_str(), headers, dumpJson(body), "application/json"));
}

Reply TestServer::postRaw(const std::string& path, const std::string& body, const std::string& type,
                          const httplib::Headers& headers) {
  return toReply(client()->Post(path.c_str(), headers, body, type.c_str()));
}

Reply TestServer::postMultipart(const std::string& path, const httplib::MultipartFormDataItems& items) {
  return toReply(client()->Post(path.c_str(), items));
}

Json TestServer::admin(const std::string& route, const Json& body) {
  Reply r = postJson("/__admin/" + route, body);
  Json j = r.json();
  EXPECT_EQ(r.status, 200) << route << ": " << r.body;
  // value() throws on anything but an object, hence the test; a missing "data" gives null.
  return j.is_object() ? j.value("data", Json()) : Json();
}

Json TestServer::adminGet(const std::string& routeAndQuery) {
  Reply r = get("/__admin/" + routeAndQuery);
  Json j = r.json();
  EXPECT_EQ(r.status, 200) << routeAndQuery << ": " << r.body;
  return j.is_object() ? j.value("data", Json()) : Json();
}

std::string TestServer::account(const std::string& mobile, Json state) {
  std::string token = "tok" + mobile;
  // Set after the caller's fields, so these two win over the same keys in state. Mobile
  // 13500000009 gets the token tok13500000009.
  state["mobile"] = mobile;
  state["token"] = token;
  admin("account", state);
  return token;
}

Json TestServer::state(const std::string& mobile) { return adminGet("account?mobile=" + mobile); }

}  // namespace pibo::server::testing
