#include "HttpListener.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "ClientStream.h"
#include "ConnectionPool.h"
#include "Wire.h"

namespace pibo::server {
namespace {

// What the listener knows about the request in progress on this thread.
struct Exchange {
  ClientStream* stream = nullptr;
  int reject = 0;  // status to answer with before reading any body
  std::string rejectMsg;
  bool closeAfter = false;
  bool screened = false;  // the head of the request arrived whole
  httplib::Ranges ranges;
};

thread_local Exchange* tlsExchange = nullptr;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool allDigits(const std::string& s) {
  return !s.empty() && s.size() <= 18 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

HttpListener::HttpListener(Limits limits) : limits_(limits) {
  size_t ready = limits_.readyThreads;
  // A few threads above the connection ceiling, so a connection over it is still turned away at once.
  size_t ceiling = limits_.maxConnections + 16;
  new_task_queue = [ready, ceiling] { return new ConnectionPool(ready, ceiling); };
  set_keep_alive_timeout(std::max(1, limits_.keepAliveMs / 1000));
  set_keep_alive_max_count(limits_.keepAliveMax);
  set_read_timeout(limits_.bodyTimeoutMs / 1000, (limits_.bodyTimeoutMs % 1000) * 1000);
  set_write_timeout(limits_.writeTimeoutMs / 1000, (limits_.writeTimeoutMs % 1000) * 1000);
  set_payload_max_length(limits_.maxBody);
  set_tcp_nodelay(true);
  set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
    Exchange* ex = tlsExchange;
    if (!ex || !ex->reject) return HandlerResponse::Unhandled;
    res.set_header("Connection", "close");
    sendJson(res, envelope(ex->reject, nullptr, ex->rejectMsg), ex->reject);
    return HandlerResponse::Handled;
  });
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") closeAfterReply();
  });
}

std::string HttpListener::bindFailure(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
    return std::string("the address cannot be resolved: ") + ::gai_strerror(rc);
  int err = 0;
  for (addrinfo* a = found; a && err != EADDRINUSE; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      err = errno;
      continue;
    }
    // The same options as the listener's own socket.
    int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    err = ::bind(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    ::close(s);
  }
  ::freeaddrinfo(found);
  if (err == EADDRINUSE)
    return "the address is already in use (another program listens on port " + std::to_string(port) +
           "; choose another --port, or 0 for a free one)";
  if (err == 0) return "the listener could not bind it";
  return std::strerror(err);
}

void HttpListener::deepenBacklog() {
  socket_t s = svr_sock_;
  if (s != INVALID_SOCKET) ::listen(s, SOMAXCONN);
}

void HttpListener::closeConnections() {
  std::lock_guard lock(mutex_);
  for (const auto& [fd, stream] : open_) ::shutdown(fd, SHUT_RDWR);
}

bool HttpListener::dropCurrentConnection() {
  Exchange* ex = tlsExchange;
  if (!ex || !ex->stream) return false;
  ::shutdown(ex->stream->socket(), SHUT_RDWR);
  ex->closeAfter = true;
  return true;
}

void HttpListener::closeAfterReply() {
  if (Exchange* ex = tlsExchange) ex->closeAfter = true;
}

bool HttpListener::process_and_close_socket(socket_t sock) {
  ClientStream stream(sock, limits_.writeTimeoutMs);
  bool admitted = false;
  {
    std::lock_guard lock(mutex_);
    if (svr_sock_ != INVALID_SOCKET && open_.size() < limits_.maxConnections) {
      open_[sock] = &stream;
      admitted = true;
    }
  }
  if (!admitted) {
    static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    Exchange ex;
    ex.stream = &stream;
    tlsExchange = &ex;
    int waitMs = limits_.headerTimeoutMs;
    for (size_t served = 0; served < limits_.keepAliveMax; ++served) {
      if (svr_sock_ == INVALID_SOCKET || !stream.waitForData(waitMs)) break;
      stream.setDeadline(ClientStream::Clock::now() + std::chrono::milliseconds(limits_.headerTimeoutMs));
      ex.reject = 0;
      ex.closeAfter = false;
      ex.screened = false;
      ex.ranges.clear();
      bool last = served + 1 == limits_.keepAliveMax || svr_sock_ == INVALID_SOCKET;
      bool closed = false;
      bool ok = process_request(stream, last, closed, [this](httplib::Request& req) { screen(req); });
      ok = stream.flush() && ok;
      // A head that timed out or did not parse leaves the stream at an unknown place: end it.
      if (!ok || closed || ex.closeAfter || !ex.screened) break;
      waitMs = limits_.keepAliveMs;
    }
    tlsExchange = nullptr;
    if (ex.closeAfter) {
      // Let the reply reach the peer before the close: unread request bytes would turn the
      // close into a reset that can destroy it. A short, bounded drain.
      ::shutdown(sock, SHUT_WR);
      stream.setDeadline(ClientStream::Clock::now() + std::chrono::milliseconds(200));
      char sink[16384];
      for (size_t total = 0; total < (1u << 20);) {
        ssize_t n = stream.read(sink, sizeof sink);  // waits until the deadline at most
        if (n <= 0) break;
        total += static_cast<size_t>(n);
      }
    }
    std::lock_guard lock(mutex_);
    open_.erase(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void HttpListener::screen(httplib::Request& req) {
  Exchange& ex = *tlsExchange;
  ex.screened = true;
  ex.stream->setDeadline(ClientStream::Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs));
  // Ranges are applied once the reply is known (applyRanges), not by the library to any reply.
  ex.ranges.swap(req.ranges);
  req.ranges.clear();

  auto reject = [&](int status, const char* msg) {
    ex.reject = status;
    ex.rejectMsg = msg;
    ex.closeAfter = true;  // whatever body follows is never read
  };
  std::string length;
  bool lengthConflict = false;
  auto [lb, le] = req.headers.equal_range("Content-Length");
  for (auto it = lb; it != le; ++it) {
    if (!length.empty() && it->second != length) lengthConflict = true;
    length = it->second;
  }
  bool hasLength = lb != le;
  bool hasCoding = req.has_header("Transfer-Encoding");
  // A name with whitespace before its colon ("Content-Length : 5") would be kept under another
  // name and its framing ignored; a proxy in front may read it the other way.
  bool badName = std::any_of(req.headers.begin(), req.headers.end(), [](const auto& h) {
    return h.first.empty() ||
           std::any_of(h.first.begin(), h.first.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
  });
  if (badName)
    reject(400, "malformed header name");
  else if (req.get_header_value_count("Transfer-Encoding") > 1)
    reject(400, "repeated Transfer-Encoding");
  else if (hasCoding && lower(req.get_header_value("Transfer-Encoding")) != "chunked")
    reject(501, "transfer coding not supported");
  else if (hasCoding && hasLength)
    reject(400, "both Content-Length and Transfer-Encoding");
  else if (hasLength && (lengthConflict || !allDigits(length)))
    reject(400, "malformed Content-Length");
  else if (hasLength && std::stoull(length) > limits_.maxBody)
    reject(413, "request body too large");
  if (ex.reject) {
    req.headers.erase("Transfer-Encoding");
    req.headers.erase("Content-Length");
    req.headers.emplace("Content-Length", "0");
  } else if (!hasLength && !hasCoding) {
    // A request that announces neither carries no body; without this the library would read
    // until the client closes.
    req.headers.emplace("Content-Length", "0");
  }
}

void HttpListener::applyRanges(const httplib::Request& req, httplib::Response& res) {
  Exchange* ex = tlsExchange;
  if (!ex || ex->ranges.empty()) return;
  httplib::Ranges asked;
  asked.swap(ex->ranges);
  if (res.body.empty() || (res.status != -1 && res.status != 200)) return;
  const auto size = static_cast<ssize_t>(res.body.size());
  httplib::Ranges parts;
  for (auto [first, last] : asked) {
    if (first < 0) {  // the last N bytes
      if (last <= 0) continue;
      first = std::max<ssize_t>(0, size - last);
      last = size - 1;
    } else if (last < 0 || last >= size) {
      last = size - 1;
    }
    if (first >= size || first > last) continue;
    parts.emplace_back(first, last);
  }
  if (parts.empty()) {
    res.body.clear();
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  std::sort(parts.begin(), parts.end());
  httplib::Ranges merged{parts.front()};
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, parts[i].second);
    else
      merged.push_back(parts[i]);
  }
  // The request object the library hands to handlers is its own, non-const one.
  const_cast<httplib::Request&>(req).ranges = std::move(merged);
  res.status = 206;
}

}  // namespace pibo::server
