#pragma once
#include <httplib.h>

#include <memory>
#include <string>

#include "server/Server.h"
#include "tests/support/PinnedDay.h"

namespace pibo::test {

// pibo-server in this process on a free loopback port: in memory, with the shipped accounts, its
// clock and kind of day pinned.
class InProcessServer {
public:
    static server::ServerOptions defaults() {
        server::ServerOptions so;
        so.dbPath = ":memory:";
        so.seedFile = std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json";
        return so;
    }
    // Empty when it serves with its day pinned; else what went wrong.
    std::string start(server::ServerOptions so = defaults()) {
        server_ = std::make_unique<server::Server>(so);
        server_->start();
        httplib::Client c("127.0.0.1", server_->port());
        return pinServerDay(c);
    }
    void stop() {
        if (server_) server_->stop();
    }
    server::Server* operator->() const { return server_.get(); }
    server::Server& operator*() const { return *server_; }

private:
    std::unique_ptr<server::Server> server_;
};

}  // namespace pibo::test
