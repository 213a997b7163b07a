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

bool HttpTransport::setExpectedLength(HttpRequest& r, size_t length) {
    if (r.maxReply_ && length > r.maxReply_) return false;
    r.expectedLength_ = length;
    return true;
}

bool HttpTransport::appendBytes(HttpRequest& r, std::string_view bytes) {
    if (r.maxReply_ && bytes.size() > r.maxReply_ - r.received_.size()) return false;
    r.received_.append(bytes.data(), bytes.size());
    return true;
}

std::string HttpTransport::tooLargeError(const HttpRequest& r) {
    return "reply larger than " + std::to_string(r.maxReply_) + " bytes";
}

void HttpTransport::resetResponse(HttpRequest& r) {
    r.status_ = 0;
    r.reason_.clear();
    r.responseHeaders_.clear();
    r.expectedLength_.reset();
    r.received_.clear();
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
