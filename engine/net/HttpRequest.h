#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/JsonFwd.h"
#include "engine/net/HttpLimits.h"

namespace engine {

enum class HttpMethod { Get, Post };

// How a request ended. TransportError: no usable reply (DNS, connect, reset, refused URL);
// HttpError: the server answered with a status of 400 or more.
enum class HttpResult { NotSent, InProgress, Success, TransportError, HttpError, Aborted };

// One form field. A binary part carries raw bytes with a file name and content type and makes
// the form multipart.
struct FormField {
    std::string name;
    std::string value;
    bool binary = false;
    std::string filename;
    std::string contentType;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// An HTTP request and its reply as it arrives. Built by the caller, sent through HttpClient,
// then read by the caller while the client fills it in during pump(). Single use: build a new
// one (or cloneRequest()) to send again.
class HttpRequest {
public:
    HttpRequest(HttpMethod method, std::string url);
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    static std::shared_ptr<HttpRequest> get(std::string url, ReplyKind kind = ReplyKind::Json);
    static std::shared_ptr<HttpRequest> post(std::string url, ReplyKind kind = ReplyKind::Json);

    // --- building (before send) ---
    HttpRequest& field(std::string name, std::string value);
    HttpRequest& field(std::string name, long long value);
    HttpRequest& binaryField(std::string name, std::string bytes, std::string filename = "file.dat",
                             std::string contentType = "application/octet-stream");
    HttpRequest& multipart(bool on = true);
    // A raw body replaces any form; its content type is sent unless a header names one.
    HttpRequest& body(std::string bytes, std::string contentType = "application/octet-stream");
    HttpRequest& header(std::string name, std::string value);
    // What the reply is; the client caps its size by kind.
    HttpRequest& expect(ReplyKind kind);

    HttpMethod method() const { return method_; }
    std::string_view methodName() const { return method_ == HttpMethod::Get ? "GET" : "POST"; }
    const std::string& url() const { return url_; }
    const std::vector<FormField>& fields() const { return fields_; }
    const HttpHeaders& headers() const { return headers_; }
    bool hasRawBody() const { return rawBody_.has_value(); }
    bool isMultipart() const;
    ReplyKind replyKind() const { return kind_; }
    // The most bytes the reply may have; 0 until sent (no cap).
    size_t maxReplyBytes() const { return maxReply_; }

    // What goes on the wire: for a GET the URL with any fields as query; for a POST the body and
    // its content type (URL-encoded form, multipart form or the raw body).
    std::string effectiveUrl() const;
    struct EncodedBody {
        std::string contentType;
        std::string bytes;
    };
    EncodedBody encodeBody() const;
    // The value of a request header, matched without regard to case.
    std::optional<std::string> requestHeader(std::string_view name) const;

    // A new, unsent request with the same method, URL, fields, body and headers.
    std::shared_ptr<HttpRequest> cloneRequest() const;

    // For the event log: {"method", "url", "fields": [[name, value], ...]} in order, plus "body"
    // for a raw body. Binary parts and bodies that are not UTF-8 text appear as "<N bytes>".
    Json describe() const;

    // --- the reply (filled in by the transport) ---
    bool isDone() const { return result_ != HttpResult::NotSent && result_ != HttpResult::InProgress; }
    HttpResult result() const { return result_; }
    bool succeeded() const { return result_ == HttpResult::Success; }
    bool isTransportError() const { return result_ == HttpResult::TransportError || result_ == HttpResult::Aborted; }
    bool isHttpError() const { return result_ == HttpResult::HttpError; }
    // Empty on success; otherwise the transport's message or the status line ("HTTP 404 Not Found").
    const std::string& error() const { return error_; }
    // 0 until a status line has arrived (and for transport errors without one).
    long responseCode() const { return status_; }
    // The bytes received so far; complete once isDone().
    const std::string& bytes() const { return received_; }
    const std::string& text() const { return received_; }
    size_t bytesReceived() const { return received_.size(); }
    // 0..1 when the length is known; 0 while unknown; 1 once done.
    float downloadProgress() const;
    const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    std::optional<std::string> responseHeader(std::string_view name) const;

private:
    friend class HttpTransport;
    friend class HttpClient;

    HttpMethod method_;
    std::string url_;
    std::vector<FormField> fields_;
    bool forceMultipart_ = false;
    std::optional<std::string> rawBody_;
    std::string rawContentType_;
    HttpHeaders headers_;
    ReplyKind kind_ = ReplyKind::Json;
    size_t maxReply_ = 0;

    HttpResult result_ = HttpResult::NotSent;
    std::string error_;
    long status_ = 0;
    std::string reason_;
    std::string received_;
    std::optional<size_t> expectedLength_;
    HttpHeaders responseHeaders_;
};

// Percent-encoding of form names and values: everything but unreserved characters is escaped.
std::string urlEncode(std::string_view text);

}  // namespace engine
