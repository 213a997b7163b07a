#pragma once
// One accepted connection as the HTTP library reads and writes it. Reads are buffered and end at
// a deadline that the listener moves per request (headers, then body), so a client that sends a
// byte at a time cannot hold its connection open for longer than that.
#include <httplib.h>

#include <chrono>
#include <string>

namespace pibo::server {

class ClientStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  ClientStream(int fd, int writeTimeoutMs);

  void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  // Waits up to timeoutMs for the first byte of a request; false on timeout, close or error.
  bool waitForData(int timeoutMs);
  // Sends a reply head that write() held back to go out with its body; false on failure.
  bool flush();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  bool waitReadable(Clock::time_point until) const;
  // Bytes (waiting until `until` at most), 0 at the end of the stream, -1 on error or time-out.
  ssize_t receive(char* ptr, size_t size, Clock::time_point until);
  ssize_t fill(Clock::time_point until);  // receive into the buffer
  bool sendAll(const char* ptr, size_t size);

  int fd_;
  int writeTimeoutMs_;
  Clock::time_point deadline_;
  std::string peerAddr_, localAddr_;
  int peerPort_ = -1, localPort_ = -1;
  char buf_[16384];
  size_t pos_ = 0, len_ = 0;
  std::string heldHead_;  // a reply head with a Content-Length, sent with the body that follows
};

}  // namespace pibo::server
