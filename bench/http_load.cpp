// A small HTTP/1.1 load client for loopback benchmarks: a fixed number of keep-alive connections,
// each sending the same request again as soon as its reply is in, for a bounded time and count.
// Prints requests per second and latency percentiles (one line, key=value).
//
//   pibo_http_load --port P --path /api/UserInfo [--body "token=..."] [--connections 100]
//                  [--threads 4] [--seconds 10] [--max-requests 5000000] [--expect TEXT]
// --ports P1,P2,... spreads the connections over several servers in turn (one figure for all);
// "{conn}" in the body stands for the number of the connection (e.g. one account each).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Filled and clamped by main, then read by all threads without locking. connections and
// maxRequests are totals for the whole run, not per thread. ports starts empty, so a run without a
// port ends in the usage text.
struct Options {
    std::vector<int> ports;
    std::string path = "/";
    std::string body;
    std::string expect;
    int connections = 100;
    int threads = 4;
    double seconds = 10;
    long long maxRequests = 5000000;
};

// One connection alternates between two states: writing its request, with epoll armed for
// EPOLLOUT, and collecting the reply, armed for EPOLLIN. An fd of -1 means closed.
struct Conn {
    int fd = -1;
    std::string in;
    // Bytes of the request already written, so a partial send resumes where it stopped.
    size_t sent = 0;
    // Set before the request is sent, so the latency covers sending, the server and receiving, and
    // on a new connection also the connecting.
    Clock::time_point started;
};

// Each thread fills its own, so no lock is needed; main adds them up after the join. A complete
// but wrong reply counts in both latencyUs and errors, a lost connection in errors alone.
struct Totals {
    std::vector<uint32_t> latencyUs;
    long long errors = 0;
    long long reconnects = 0;
};

// Request tickets shared by all threads. fetch_add returns the old value, so with a limit of 3 the
// tickets 0, 1 and 2 pass and the next is refused. Refused attempts raise it too, so it is no
// count of requests sent.
std::atomic<long long> gIssued{0};

// Returns a non-blocking socket that the caller must close, or -1. The connection may still be in
// progress on return.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS is the normal answer of a non-blocking connect. Whether it succeeded shows
    // later, when the socket turns writable and the first send works or fails.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Length of a complete reply at the start of buf (0: not complete yet); sets close and status.
size_t replyLength(const std::string& buf, bool& close, int& status) {
    size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    // The code follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
    status = buf.size() > 12 ? std::atoi(buf.c_str() + 9) : 0;
    size_t length = 0;
    close = false;
    size_t pos = 0;
    while (pos < end) {
        size_t eol = buf.find("\r\n", pos);
        std::string line = buf.substr(pos, eol - pos);
        // Header names are case-insensitive, so the line is lowered before it is compared.
        for (auto& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (line.rfind("content-length:", 0) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
        if (line.rfind("connection:", 0) == 0 && line.find("close") != std::string::npos) close = true;
        pos = eol + 2;
    }
    // With the header ending at 80 and a length of 5, the reply is complete from 89 bytes on: 80,
    // the four-byte separator and the body.
    return buf.size() >= end + 4 + length ? end + 4 + length : 0;
}

// One thread's event loop over connections first to first + count - 1. Indexes inside are local;
// adding first gives the connection's number in the whole run, which selects its request and port.
void run(const Options& o, const std::vector<std::string>& requests, int first, int count, Clock::time_point until,
         Totals& t) {
    int ep = epoll_create1(0);
    std::vector<Conn> conns(static_cast<size_t>(count));
    // Waits for one direction at a time. epoll is level-triggered here, so a socket left armed for
    // EPOLLOUT while its reply is awaited would wake the loop without pause.
    auto arm = [&](size_t i, uint32_t events, bool add) {
        epoll_event e{};
        e.events = events;
        e.data.u64 = i;
        epoll_ctl(ep, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, conns[i].fd, &e);
    };
    auto start = [&](size_t i) {  // next request on connection i; false when the run is over
        // The clock is tested first, so no ticket is taken after the deadline.
        if (Clock::now() >= until || gIssued.fetch_add(1) >= o.maxRequests) return false;
        conns[i].sent = 0;
        conns[i].in.clear();
        conns[i].started = Clock::now();
        arm(i, EPOLLOUT, false);
        return true;
    };
    auto open = [&](size_t i) {
        // Must match the port choice in main, which writes the Host header. With two ports,
        // connection 5 goes to the second.
        conns[i].fd = connectTo(o.ports[(static_cast<size_t>(first) + i) % o.ports.size()]);
        if (conns[i].fd < 0) return false;
        arm(i, EPOLLOUT, true);
        return true;
    };
    size_t live = 0;
    for (size_t i = 0; i < conns.size(); ++i) {
        if (!open(i)) continue;
        ++live;
        if (gIssued.fetch_add(1) >= o.maxRequests) break;
        conns[i].started = Clock::now();
    }
    std::vector<epoll_event> events(256);
    char buf[65536];
    while (live > 0) {
        // The 100 ms limit lets the deadline be checked even when no socket stirs.
        int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
        if (n <= 0 && Clock::now() >= until + std::chrono::seconds(2)) break;  // replies that never come
        for (int k = 0; k < n; ++k) {
            size_t i = events[static_cast<size_t>(k)].data.u64;
            Conn& c = conns[i];
            if (c.fd < 0) continue;
            bool failed = false;
            if (events[static_cast<size_t>(k)].events & EPOLLOUT) {
                const std::string& request = requests[static_cast<size_t>(first) + i];
                ssize_t w = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
                if (w < 0 && errno != EAGAIN) failed = true;
                if (w > 0) c.sent += static_cast<size_t>(w);
                // Once the whole request is out, wait for the reply; until then the socket stays
                // armed for writing and the next event sends the rest.
                if (!failed && c.sent == request.size()) arm(i, EPOLLIN, false);
            } else {
                ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
                // Zero bytes mean the server closed the connection; EAGAIN just means nothing to
                // read yet.
                if (r <= 0 && !(r < 0 && errno == EAGAIN)) failed = true;
                if (r > 0) c.in.append(buf, static_cast<size_t>(r));
                bool close = false;
                int status = 0;
                size_t len = failed ? 0 : replyLength(c.in, close, status);
                if (len) {
                    auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.started).count();
                    // Clamped to fit 32 bits, which hold about 71 minutes in microseconds.
                    t.latencyUs.push_back(static_cast<uint32_t>(std::min<long long>(us, UINT32_MAX)));
                    if (status != 200 || (!o.expect.empty() && c.in.find(o.expect) == std::string::npos)) ++t.errors;
                    // The server will not take another request on this connection, so the next one
                    // needs a new socket. live stays unchanged when the reopening succeeds.
                    if (close) {
                        ::close(c.fd);
                        ++t.reconnects;
                        if (Clock::now() >= until || !open(i)) {
                            c.fd = -1;
                            --live;
                            continue;
                        }
                        if (gIssued.fetch_add(1) >= o.maxRequests) {
                            ::close(c.fd);
                            c.fd = -1;
                            --live;
                            continue;
                        }
                        c.sent = 0;
                        c.in.clear();
                        c.started = Clock::now();
                    } else if (!start(i)) {
                        ::close(c.fd);
                        c.fd = -1;
                        --live;
                    }
                }
            }
            if (failed) {  // the server ended the connection without a reply: count it, open another
                ++t.errors;
                ::close(c.fd);
                c.fd = -1;
                --live;
                // No ticket is taken here: the new connection repeats the request that was lost,
                // under the ticket it already had.
                if (Clock::now() < until && open(i)) {
                    ++live;
                    ++t.reconnects;
                    c.sent = 0;
                    c.in.clear();
                    c.started = Clock::now();
                }
            }
        }
    }
    for (auto& c : conns)
        if (c.fd >= 0) ::close(c.fd);
    ::close(ep);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") {
            o.ports = {std::atoi(v.c_str())};
        } else if (k == "--ports") {
            o.ports.clear();
            // For "8001,8002" the first comma is at 4, the next search starts at 5 and finds the
            // end at 9, and at becomes 10, ending the loop. A trailing comma adds an empty entry,
            // read as 0 and rejected below.
            for (size_t at = 0; at <= v.size();) {
                size_t comma = std::min(v.find(',', at), v.size());
                o.ports.push_back(std::atoi(v.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (k == "--path")
            o.path = v;
        else if (k == "--body")
            o.body = v;
        else if (k == "--expect")
            o.expect = v;
        else if (k == "--connections")
            o.connections = std::max(1, std::atoi(v.c_str()));
        else if (k == "--threads")
            o.threads = std::max(1, std::atoi(v.c_str()));
        else if (k == "--seconds")
            o.seconds = std::min(600.0, std::max(0.1, std::atof(v.c_str())));
        else if (k == "--max-requests")
            o.maxRequests = std::max(1LL, std::atoll(v.c_str()));
        else {
            std::fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so testing the smallest port rejects the whole list
    // for one bad entry.
    if (o.ports.empty() || *std::min_element(o.ports.begin(), o.ports.end()) <= 0) {
        std::fprintf(stderr,
                     "usage: pibo_http_load --port P|--ports P1,P2,... --path PATH [--body FORM] [--connections N] "
                     "[--threads N]\n"
                     "                      [--seconds S] [--max-requests N] [--expect TEXT]\n");
        return 2;
    }
    // Built once before the clock starts, so the load loop sends ready bytes. A non-empty body
    // makes the request a POST, and its length is taken after "{conn}" has been replaced.
    std::vector<std::string> requests;
    for (int n = 0; n < o.connections; ++n) {
        std::string body = o.body;
        for (size_t at = body.find("{conn}"); at != std::string::npos; at = body.find("{conn}", at))
            body.replace(at, 6, std::to_string(n));
        std::string request = (body.empty() ? "GET " : "POST ") + o.path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(o.ports[static_cast<size_t>(n) % o.ports.size()]) + "\r\n";
        if (!body.empty())
            request +=
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
        requests.push_back(request + "\r\n" + body);
    }

    // Leaves no thread without a connection.
    o.threads = std::min(o.threads, o.connections);
    // Sized before the threads start and not resized afterwards, because each thread holds a
    // reference to its element.
    std::vector<Totals> totals(static_cast<size_t>(o.threads));
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    auto until = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    for (int k = 0, first = 0; k < o.threads; ++k) {
        // The remainder goes to the first threads: 10 connections on 4 threads are shared as 3, 3,
        // 2 and 2, starting at 0, 3, 6 and 8.
        int count = o.connections / o.threads + (k < o.connections % o.threads ? 1 : 0);
        threads.emplace_back(
            [&, k, first, count] { run(o, requests, first, count, until, totals[static_cast<size_t>(k)]); });
        first += count;
    }
    for (auto& t : threads) t.join();
    // Measured after the join, so the rate includes the time spent waiting for the last replies.
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<uint32_t> all;
    long long errors = 0, reconnects = 0;
    for (auto& t : totals) {
        all.insert(all.end(), t.latencyUs.begin(), t.latencyUs.end());
        errors += t.errors;
        reconnects += t.reconnects;
    }
    std::sort(all.begin(), all.end());
    // Picks a sample by rank and turns microseconds into milliseconds: for 200 samples, 0.99 gives
    // index 198, the second largest. The cap keeps the index inside the vector.
    auto pct = [&](double p) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<size_t>(p * static_cast<double>(all.size())))] / 1000.0;
    };
    std::printf("requests=%zu seconds=%.2f rps=%.0f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f errors=%lld reconnects=%lld\n",
                all.size(), wall, static_cast<double>(all.size()) / wall, pct(0.5), pct(0.99),
                all.empty() ? 0.0 : all.back() / 1000.0, errors, reconnects);
    // 1 tells a calling script that at least one request failed or got a wrong reply; 2 is kept
    // for bad arguments.
    return errors ? 1 : 0;
}
