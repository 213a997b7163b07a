#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/HttpRequest.h"

namespace engine {

// Carries requests to a peer and fills in their replies. Driven by HttpClient on the main thread:
// start() hands over a request, pump() advances every transfer without waiting, and a transfer is
// finished through finish() (which makes the request done).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    virtual void start(std::shared_ptr<HttpRequest> request) = 0;
    virtual void pump() = 0;
    // Drops the transfer of `request` if it runs; the client marks it aborted.
    virtual void abort(HttpRequest& request) = 0;
    // The deadlines of the transfers started from now on (a transport without a wire has none).
    virtual void setLimits(const HttpLimits&) {}

protected:
    // The reply side of a request is written only through these.
    static void beginResponse(HttpRequest& r, long status, std::string reason = {});
    static void addResponseHeader(HttpRequest& r, std::string name, std::string value);
    // Both false, taking nothing, when the reply would pass the request's size cap.
    static bool setExpectedLength(HttpRequest& r, size_t length);
    static bool appendBytes(HttpRequest& r, std::string_view bytes);
    static std::string tooLargeError(const HttpRequest& r);
    // Forgets the reply so far (a redirect is followed on the same request).
    static void resetResponse(HttpRequest& r);
    // Ends the request: transport error when `transportError` is non-empty, else success or
    // HTTP error by its status.
    static void finish(HttpRequest& r, const std::string& transportError = {});
};

}  // namespace engine
