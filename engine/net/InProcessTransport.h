#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/HttpTransport.h"

namespace engine {

// A reply made up in-process. Pumps after the request was sent: `delayPumps` pumps with nothing,
// then the status, headers and first chunk, then one chunk per pump; the request finishes on the
// pump that delivers the last chunk, with `transportError` when it is set. A stalled reply never
// finishes (until aborted).
struct InProcessReply {
    long status = 200;
    HttpHeaders headers;
    std::vector<std::string> chunks;
    std::string transportError;
    int delayPumps = 0;
    bool stall = false;
    bool announceLength = true;  // send Content-Length (the total of the chunks)

    static InProcessReply ok(std::string body);
    static InProcessReply withStatus(long code, std::string body = {});
    static InProcessReply chunked(std::vector<std::string> chunks);
    static InProcessReply fail(std::string transportError);
};

// Answers requests with a handler function, for unit tests that need no socket.
class InProcessTransport : public HttpTransport {
public:
    using Handler = std::function<InProcessReply(const HttpRequest&)>;

    explicit InProcessTransport(Handler handler = {});
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    void start(std::shared_ptr<HttpRequest> request) override;
    void pump() override;
    void abort(HttpRequest& request) override;

    // Every request that was handed over, in order.
    const std::vector<std::shared_ptr<HttpRequest>>& received() const { return received_; }

private:
    struct Pending {
        std::shared_ptr<HttpRequest> request;
        InProcessReply reply;
        size_t next = 0;
        bool begun = false;
    };
    void step(Pending& p);

    Handler handler_;
    std::deque<Pending> pending_;
    std::vector<std::shared_ptr<HttpRequest>> received_;
};

}  // namespace engine
