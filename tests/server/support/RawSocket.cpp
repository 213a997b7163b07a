/*
 * Sends and reads raw bytes over one loopback connection, with a poll() before each recv() so that
 * a silent peer can't hang a test. A failed connect leaves fd_ at -1, which ends the read loops at
 * once. Each wait sets one deadline up front and shares it between all its reads, so bytes that
 * trickle in don't extend it.
 */
#include "RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace pibo::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative timeout makes poll() wait forever.
int msLeft(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawSocket::RawSocket(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawSocket::~RawSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawSocket::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error return instead of a SIGPIPE that would kill the test program.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RawSocket::receiveAll(int timeoutMs) {
  std::string out;
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, msLeft(until)) <= 0) break;
    char buf[8192];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string RawSocket::receiveReply(int timeoutMs) {
  std::string out;
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0) {
    size_t end = out.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t at = out.find("Content-Length: ");
      // The length counts only if it stands before the blank line; without one the body is taken
      // as empty. With the blank line at 100 and a length of 20, the reply is whole at 124 bytes.
      size_t length = at != std::string::npos && at < end ? std::strtoul(out.c_str() + at + 16, nullptr, 10) : 0;
      if (out.size() >= end + 4 + length) break;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, msLeft(until)) <= 0) break;
    char buf[8192];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Pending data is read and dropped, since the close shows only after it.
bool RawSocket::closedWithin(int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, msLeft(until)) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return true;
}

}  // namespace pibo::server::testing
