/*
 * Plays made-up replies in place of a network. start() asks the handler for the whole reply at
 * once and queues it beside its request; each pump() then moves the queued replies on by one step
 * through the helpers of HttpTransport, until finish() ends them. A request leaves the queue when
 * it is done or aborted, while the received list keeps it.
 */
#include "engine/net/InProcessTransport.h"

#include <algorithm>

namespace engine {

InProcessReply InProcessReply::ok(std::string body) {
    InProcessReply r;
    r.chunks.push_back(std::move(body));
    return r;
}

InProcessReply InProcessReply::withStatus(long code, std::string body) {
    InProcessReply r;
    r.status = code;
    r.chunks.push_back(std::move(body));
    return r;
}

InProcessReply InProcessReply::chunked(std::vector<std::string> chunks) {
    InProcessReply r;
    r.chunks = std::move(chunks);
    r.announceLength = false;
    return r;
}

InProcessReply InProcessReply::fail(std::string transportError) {
    InProcessReply r;
    r.status = 0;
    // An empty error would make finish() judge the request by its status, so a default text takes
    // its place.
    r.transportError = transportError.empty() ? "connection failed" : std::move(transportError);
    return r;
}

InProcessTransport::InProcessTransport(Handler handler) : handler_(std::move(handler)) {}

void InProcessTransport::start(std::shared_ptr<HttpRequest> request) {
    received_.push_back(request);
    InProcessReply reply = handler_ ? handler_(*request) : InProcessReply::withStatus(404, "no handler");
    pending_.push_back({std::move(request), std::move(reply)});
}

void InProcessTransport::step(Pending& p) {
    auto& r = p.reply;
    if (r.delayPumps > 0) {
        --r.delayPumps;
        return;
    }
    if (!p.begun) {
        p.begun = true;
        if (r.status > 0) {
            beginResponse(*p.request, r.status);
            for (auto& [k, v] : r.headers) addResponseHeader(*p.request, k, v);
            if (r.announceLength) {
                size_t total = 0;
                for (auto& c : r.chunks) total += c.size();
                addResponseHeader(*p.request, "Content-Length", std::to_string(total));
                // The total is checked against the cap first, so an oversized announced reply ends
                // before a chunk is delivered. Without an announced length, appendBytes finds out
                // chunk by chunk.
                if (!setExpectedLength(*p.request, total)) return finish(*p.request, tooLargeError(*p.request));
            }
        }
    }
    if (p.next < r.chunks.size() && !appendBytes(*p.request, r.chunks[p.next++]))
        return finish(*p.request, tooLargeError(*p.request));
    // A reply without chunks, as fail() makes, ends here on its first pump after the delay.
    if (p.next >= r.chunks.size() && !r.stall) finish(*p.request, r.transportError);
}

void InProcessTransport::pump() {
    // Requests started by a handler during this pump wait for the next one.
    size_t n = pending_.size();
    for (size_t i = 0; i < n; ++i) step(pending_[i]);
    // Removal waits for the loop to end, as erasing inside it would shift the indices still to
    // visit.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](auto& p) { return p.request->isDone(); }),
                   pending_.end());
}

void InProcessTransport::abort(HttpRequest& request) {
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [&](auto& p) { return p.request.get() == &request; }),
        pending_.end());
}

}  // namespace engine
