#pragma once
// A plain TCP connection to the server on loopback, for requests that no HTTP client would send
// (missing or bad lengths, bytes trickled in slowly).
#include <string>

namespace pibo::server::testing {

class RawSocket {
 public:
  // Connects to 127.0.0.1:port; connected() is false when that failed.
  explicit RawSocket(int port);
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Everything received until the peer closes or timeoutMs passes.
  std::string receiveAll(int timeoutMs);
  // Bytes received until a whole reply (headers and Content-Length body) is in, or timeoutMs.
  std::string receiveReply(int timeoutMs);
  // True when the peer has closed (or reset) the connection within timeoutMs.
  bool closedWithin(int timeoutMs);

 private:
  int fd_ = -1;
};

}  // namespace pibo::server::testing
