#pragma once
// The HTTP listener of pibo-server: cpp-httplib's request handling on connections that this class
// runs itself, so that it can bound what one client may hold. Every connection has its own thread
// (ConnectionPool), the request headers and the body each have a deadline, at most
// maxConnections are open at once, and the request head is screened before any body is read
// (lengths, transfer codings, byte ranges).
#include <httplib.h>

#include <mutex>
#include <unordered_map>

namespace pibo::server {

class ClientStream;

class HttpListener : public httplib::Server {
 public:
  struct Limits {
    int headerTimeoutMs = 5000;  // from the first byte of a request to the end of its headers
    int bodyTimeoutMs = 30000;   // from the end of the headers to the end of the body
    int keepAliveMs = 5000;      // an idle connection waits this long for its next request
    int writeTimeoutMs = 10000;
    size_t keepAliveMax = 1000;  // requests on one connection
    size_t maxConnections = 1024;
    size_t readyThreads = 128;
    size_t maxBody = 32 * 1024 * 1024;
  };

  explicit HttpListener(Limits limits);

  // Why `host`:`port` cannot be bound, in words ("the address is already in use ..."): asked of
  // the system again after the listener's bind failed, since the library keeps no error.
  static std::string bindFailure(const std::string& host, int port);

  // After binding: a deeper accept queue than the library's, so a burst is not turned away.
  void deepenBacklog();
  // Ends every open connection at once (after stop(), so that no new one is admitted).
  void closeConnections();

  // For the request that runs on the calling thread.
  static bool dropCurrentConnection();  // the peer sees the connection end, no reply
  static void closeAfterReply();
  // Byte ranges of the request applied to a whole-body reply: overlapping and adjacent parts are
  // merged, parts past the end dropped (none left: 416). Other replies are sent whole.
  static void applyRanges(const httplib::Request& req, httplib::Response& res);

 private:
  bool process_and_close_socket(socket_t sock) override;
  void screen(httplib::Request& req);

  Limits limits_;
  std::mutex mutex_;
  std::unordered_map<int, ClientStream*> open_;
};

}  // namespace pibo::server
