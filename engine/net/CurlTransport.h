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

private:
    struct Transfer;
    void finishTransfer(CURL* easy, const std::string& error);

    CURLM* multi_ = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace engine
