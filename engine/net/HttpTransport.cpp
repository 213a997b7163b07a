/*
 * Writes the reply side of a request on behalf of the transports. HttpRequest befriends only the
 * base class, and friendship is not inherited, so derived transports go through these functions.
 */
#include "engine/net/HttpTransport.h"

namespace engine {

void HttpTransport::beginResponse(HttpRequest& r, long status, std::string reason) {
    // A new status line (after a redirect or an interim reply) starts the headers afresh.
    r.status_ = status;
    r.reason_ = std::move(reason);
    r.responseHeaders_.clear();
    r.expectedLength_.reset();
}

void HttpTransport::addResponseHeader(HttpRequest& r, std::string name, std::string value) {
    r.responseHeaders_.emplace_back(std::move(name), std::move(value));
}

void HttpTransport::setExpectedLength(HttpRequest& r, size_t length) {
    r.expectedLength_ = length;
}

void HttpTransport::appendBytes(HttpRequest& r, std::string_view bytes) {
    r.received_.append(bytes.data(), bytes.size());
}

void HttpTransport::finish(HttpRequest& r, const std::string& transportError) {
    // The first outcome stands; a later call cannot overwrite it.
    if (r.isDone()) return;
    // A transport error outranks the status, so a reply cut off after a 200 still counts as
    // failed.
    if (!transportError.empty()) {
        r.result_ = HttpResult::TransportError;
        r.error_ = transportError;
        return;
    }
    if (r.status_ >= 400) {
        r.result_ = HttpResult::HttpError;
        // Gives "HTTP 404 Not Found", or "HTTP 404" when no reason came.
        r.error_ = "HTTP " + std::to_string(r.status_) + (r.reason_.empty() ? "" : " " + r.reason_);
        return;
    }
    r.result_ = HttpResult::Success;
    r.error_.clear();
}

}  // namespace engine
