/*
 * Carries an HTTP connection over a non-owned socket descriptor, with buffered reads and merged
 * reply writes. Reads drain buf_ first, then go through fill() or receive(), which take bytes
 * already there and poll only until the given deadline. Writes hold back a reply head that
 * declares a Content-Length so that it leaves together with its body. A held head counts as
 * written, so a reply without a body reaches the peer only once flush() is called.
 */
#include "ClientStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pibo::server {
namespace {

// For a family other than IPv4 or IPv6, addr becomes empty and port keeps its earlier value.
void endpointOf(const sockaddr_storage& ss, std::string& addr, int& port) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (ss.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  addr = buf;
}

// Returns poll's result: positive when ready, 0 on timeout, negative on error. Hang-ups and socket
// errors count as ready too, so the recv or send that follows reports them.
int pollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace

// The deadline starts as already passed: until setDeadline() moves it, read() delivers only bytes
// that have arrived.
ClientStream::ClientStream(int fd, int writeTimeoutMs)
    : fd_(fd), writeTimeoutMs_(writeTimeoutMs), deadline_(Clock::now()) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) endpointOf(ss, peerAddr_, peerPort_);
  // getpeername overwrote len with the size of the address it stored, so it is restored before the
  // next call.
  len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) endpointOf(ss, localAddr_, localPort_);
}

bool ClientStream::waitReadable(Clock::time_point until) const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left <= 0) return false;
  // The cap of 1 << 30 ms, about 12 days, keeps a distant deadline within poll's int argument.
  return pollFor(fd_, POLLIN, static_cast<int>(std::min<long long>(left, 1 << 30))) > 0;
}

bool ClientStream::waitForData(int timeoutMs) {
  if (pos_ < len_) return true;
  // The next request of a keep-alive client is rarely there yet (it has only just had its
  // reply): waiting first saves the read that would find nothing.
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  return waitReadable(until) && fill(until) > 0;
}

ssize_t ClientStream::receive(char* ptr, size_t size, Clock::time_point until) {
  for (;;) {
    // Bytes that are already there are taken without waiting (one system call, not two).
    ssize_t n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!waitReadable(until)) return -1;
  }
}

// Discards whatever the buffer holds, so callers come here only once pos_ has reached len_.
ssize_t ClientStream::fill(Clock::time_point until) {
  pos_ = len_ = 0;
  ssize_t n = receive(buf_, sizeof buf_, until);
  if (n > 0) len_ = static_cast<size_t>(n);
  return n;
}

bool ClientStream::is_readable() const { return pos_ < len_ || waitReadable(deadline_); }

bool ClientStream::is_writable() const { return pollFor(fd_, POLLOUT, writeTimeoutMs_) > 0; }

ssize_t ClientStream::read(char* ptr, size_t size) {
  if (pos_ < len_) {
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  if (size >= sizeof buf_) return receive(ptr, size, deadline_);  // large body reads go straight to the caller
  ssize_t got = fill(deadline_);
  if (got <= 0) return got;
  // fill() stored at least one byte, so this second call ends in the buffered branch.
  return read(ptr, size);
}

bool ClientStream::sendAll(const char* ptr, size_t size) {
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end the
    // process.
    ssize_t n = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The send timeout of the socket passed with the peer not reading.
      if (pollFor(fd_, POLLOUT, writeTimeoutMs_) > 0) continue;
      return false;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ClientStream::flush() {
  if (heldHead_.empty()) return true;
  std::string head;
  // Emptying heldHead_ before sending means a failed head is not sent again.
  head.swap(heldHead_);
  return sendAll(head.data(), head.size());
}

ssize_t ClientStream::write(const char* ptr, size_t size) {
  std::string_view data(ptr, size);
  if (heldHead_.empty() && data.rfind("HTTP/1.", 0) == 0 && data.ends_with("\r\n\r\n") &&
      data.find("\r\nContent-Length: ") != std::string_view::npos) {
    // One segment for head and body instead of two; the body write follows at once.
    heldHead_.assign(data);
    return static_cast<ssize_t>(size);
  }
  if (!heldHead_.empty()) {
    // Bodies up to 64 KiB are copied behind the head and leave in one send; for larger ones the
    // copy is avoided and the head goes first.
    if (size <= 65536) {
      heldHead_.append(data);
      bool ok = flush();
      return ok ? static_cast<ssize_t>(size) : -1;
    }
    if (!flush()) return -1;
  }
  return sendAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

void ClientStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = peerAddr_;
  port = peerPort_;
}

void ClientStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = localAddr_;
  port = localPort_;
}

}  // namespace pibo::server
