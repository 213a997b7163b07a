#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/net/HttpRequest.h"
#include "engine/net/InProcessTransport.h"

namespace pibo::test {

// Replies answered in this process by full URL; any other address gets `missing`.
class RouteTable {
public:
    using Handler = std::function<engine::InProcessReply(const engine::HttpRequest&)>;
    std::map<std::string, Handler> routes;
    engine::InProcessReply missing = engine::InProcessReply::withStatus(404, "no route");
    engine::InProcessTransport* net = nullptr;  // the engine's transport, once it made one

    Handler& operator[](const std::string& url) { return routes[url]; }
    // For the engine's options: a transport that answers from this table.
    std::function<std::unique_ptr<engine::HttpTransport>()> transport() {
        return [this] {
            auto t = std::make_unique<engine::InProcessTransport>([this](const engine::HttpRequest& r) {
                auto it = routes.find(r.url());
                return it == routes.end() ? missing : it->second(r);
            });
            net = t.get();
            return t;
        };
    }
};

}  // namespace pibo::test
