#pragma once
// pibo-server as a library: the maker's backend and the outside-service stand-ins on one port.
//
//   pibo::server::ServerOptions o;
//   o.dbPath = "state.db";           // or ":memory:"
//   pibo::server::Server s(o);
//   int port = s.start();            // 0 in o.port picks a free port; listener threads run inside
//   ...                              // http://127.0.0.1:<port>/...
//   s.stop();                        // also done by the destructor
#include <memory>
#include <string>
#include <thread>

#include "ServerOptions.h"

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace pibo::server {

class ServerContext;
class Router;
class BackendApi;
class TulingService;
class QianfanService;
class YoudaoService;
class BaiduService;
class SparkService;
class CalendarService;
class FileService;
class AdminApi;
class ParentPage;
class Request;
class HttpListener;

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the database, applies the seed, binds and starts serving. Returns the bound port.
  // Throws std::runtime_error when the database, seed or address cannot be used.
  int start();
  // Ends every connection and waits for the listener threads. Safe to call more than once.
  void stop();

  bool running() const { return running_; }
  int port() const { return port_; }
  std::string baseUrl() const;                    // "http://127.0.0.1:<port>"
  const ServiceCredentials& credentials() const;  // as in force once started (seed applied)
  std::string dataDir() const;

 private:
  void seedAccounts(const std::vector<nlohmann::ordered_json>& accounts);
  void registerRoutes();
  void release();  // drops the listener, the routes and the state, in that order
  void handle(const httplib::Request& in, httplib::Response& res, const httplib::ContentReader* reader);

  ServerOptions options_;
  std::unique_ptr<ServerContext> ctx_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<BackendApi> backend_;
  std::unique_ptr<TulingService> tuling_;
  std::unique_ptr<QianfanService> qianfan_;
  std::unique_ptr<YoudaoService> youdao_;
  std::unique_ptr<BaiduService> baidu_;
  std::unique_ptr<SparkService> spark_;
  std::unique_ptr<CalendarService> calendar_;
  std::unique_ptr<FileService> files_;
  std::unique_ptr<AdminApi> admin_;
  std::unique_ptr<ParentPage> parent_;
  std::unique_ptr<HttpListener> http_;
  std::thread thread_;
  bool running_ = false;
  int port_ = 0;
};

}  // namespace pibo::server
