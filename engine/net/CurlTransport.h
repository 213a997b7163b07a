#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/net/HttpTransport.h"

typedef void CURLM;
typedef void CURL;

namespace engine {

// The real transport: libcurl's multi interface. pump() runs one curl_multi_perform, which does
// what the sockets allow without waiting, then finishes the transfers that completed.
class CurlTransport : public HttpTransport {
public:
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    void start(std::shared_ptr<HttpRequest> request) override;
    void pump() override;
    void abort(HttpRequest& request) override;
    void setLimits(const HttpLimits& limits) override { limits_ = limits; }

private:
    struct Transfer;
    // Starts the transfer of `t` to `url`; false (with the request finished) when it cannot.
    bool launch(std::unique_ptr<Transfer> t, const std::string& url);
    void finishTransfer(CURL* easy, const std::string& error);
    // A redirect to the same origin goes on as a new transfer; true when it does (or when the
    // request has been finished with the refusal).
    bool followRedirect(CURL* easy, Transfer& t);

    CURLM* multi_ = nullptr;
    HttpLimits limits_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace engine
