#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpTransport.h"

namespace engine {

// Sends requests and drives them once per tick. Nothing here waits: send() hands the request to
// the transport, pump() advances transfers and finishes those that completed.
class HttpClient {
public:
    // The real network (libcurl).
    HttpClient();
    explicit HttpClient(std::unique_ptr<HttpTransport> transport);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request` and returns it. A request that was sent before is returned unchanged.
    std::shared_ptr<HttpRequest> send(std::shared_ptr<HttpRequest> request);
    void pump();
    size_t inFlight() const { return inFlight_.size(); }
    const std::vector<std::shared_ptr<HttpRequest>>& inFlightRequests() const { return inFlight_; }
    // Ends a running request at once: done, with result Aborted and error "Request aborted".
    void abort(const std::shared_ptr<HttpRequest>& request);
    void abortAll();

    HttpTransport& transport() { return *transport_; }
    // Deadlines and reply caps of the requests sent from now on.
    void setLimits(const HttpLimits& limits);
    const HttpLimits& limits() const { return limits_; }

    // Called for every request as it is sent (the event log records it).
    std::function<void(const HttpRequest&)> onSend;
    // Called for every request that finished on its own (answered or failed; not when aborted).
    std::function<void(const HttpRequest&)> onDone;

private:
    void markAborted(HttpRequest& r);

    std::unique_ptr<HttpTransport> transport_;
    HttpLimits limits_;
    std::vector<std::shared_ptr<HttpRequest>> inFlight_;
};

}  // namespace engine
