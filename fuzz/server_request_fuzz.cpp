// Raw bytes on a connection to pibo-server: the request head, its screening, bodies (fixed,
// chunked, URL-encoded, multipart) and every route behind them. The admin routes are left out:
// they answer loopback tests only, and a fault or clock they arm would outlive the input.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "server/Server.h"

namespace {

int serverPort() {
    static int port = [] {
        pibo::server::ServerOptions o;
        o.dbPath = ":memory:";
        o.threads = 4;
        o.headerTimeoutMs = 2000;
        o.bodyTimeoutMs = 2000;
        static auto* server = new pibo::server::Server(o);
        return server->start();
    }();
    return port;
}

bool namesAdmin(std::string_view in) {
    std::string head(in.substr(0, std::min<size_t>(in.size(), 4096)));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.find("admin") != std::string::npos || head.find("%5f") != std::string::npos ||
           head.find("%61") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (namesAdmin(in)) return 0;
    int port = serverPort();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        for (size_t sent = 0; sent < size;) {
            ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buf[65536];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {}
    }
    ::close(fd);
    return 0;
}
