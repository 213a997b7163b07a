#include "engine/net/HttpClient.h"

#include <algorithm>

#include "engine/net/CurlTransport.h"

namespace engine {

HttpClient::HttpClient() : transport_(std::make_unique<CurlTransport>()) { transport_->setLimits(limits_); }

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport)
    : transport_(transport ? std::move(transport) : std::make_unique<CurlTransport>()) {
    transport_->setLimits(limits_);
}

void HttpClient::setLimits(const HttpLimits& limits) {
    limits_ = limits;
    transport_->setLimits(limits_);
}

HttpClient::~HttpClient() { abortAll(); }

std::shared_ptr<HttpRequest> HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request || request->result_ != HttpResult::NotSent) return request;
    request->result_ = HttpResult::InProgress;
    request->maxReply_ = limits_.maxReplyBytes(request->kind_);
    if (onSend) onSend(*request);
    transport_->start(request);
    if (!request->isDone())
        inFlight_.push_back(request);
    else if (onDone)
        onDone(*request);
    return request;
}

void HttpClient::pump() {
    if (inFlight_.empty()) return;
    transport_->pump();
    // Callbacks run after the list is settled, so an onDone that sends another request cannot
    // disturb the iteration.
    std::vector<std::shared_ptr<HttpRequest>> finished;
    std::erase_if(inFlight_, [&](auto& r) {
        if (!r->isDone()) return false;
        finished.push_back(r);
        return true;
    });
    if (onDone)
        for (auto& r : finished) onDone(*r);
}

void HttpClient::markAborted(HttpRequest& r) {
    r.result_ = HttpResult::Aborted;
    r.error_ = "Request aborted";
}

void HttpClient::abort(const std::shared_ptr<HttpRequest>& request) {
    if (!request) return;
    auto it = std::find(inFlight_.begin(), inFlight_.end(), request);
    if (it == inFlight_.end()) return;
    transport_->abort(*request);
    markAborted(*request);
    // Erased last, since `request` may refer to the very element in inFlight_.
    inFlight_.erase(it);
}

void HttpClient::abortAll() {
    auto running = std::move(inFlight_);
    inFlight_.clear();
    for (auto& r : running) {
        transport_->abort(*r);
        markAborted(*r);
    }
}

}  // namespace engine
