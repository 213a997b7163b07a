#include "engine/net/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "engine/json/Json.h"

namespace engine {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Headers may repeat; the first match wins.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name) {
    for (auto& [k, v] : headers)
        if (equalsIgnoreCase(k, name)) return v;
    return std::nullopt;
}

// Names and file names go inside quotes of a part header: quotes and line breaks must not end
// it early, so they are escaped the way browsers do.
std::string quotedHeaderValue(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Header values of our own (content types) are cut at a line break so they cannot add headers.
std::string singleLine(std::string_view s) {
    // Without a line break, end is npos and substr keeps the whole string. "text/plain\r\nX: 1"
    // becomes "text/plain".
    auto end = s.find_first_of("\r\n");
    return std::string(s.substr(0, end));
}

std::string randomBoundary() {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device rd;
    std::mt19937 gen(rd());
    // The bounds are inclusive. The array holds 62 characters plus the terminating zero, so sizeof
    // is 63 and the last valid index is 61.
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
    std::string b = "----pibo";
    for (int i = 0; i < 32; ++i) b += alphabet[pick(gen)];
    return b;
}

// Walks the text one sequence at a time, taking the length from the lead byte and requiring the
// rest to be continuation bytes. Empty text passes.
bool isUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three. A stray continuation byte such as 0x80 matches no case and gives 0,
        // which is rejected, as is a sequence cut off by the end of the text.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += len;
    }
    return true;
}

// A part marked binary is shown by size even if its bytes are readable text: five bytes give "<5
// bytes>".
std::string printable(std::string_view bytes, bool binary) {
    if (binary || !isUtf8(bytes)) return "<" + std::to_string(bytes.size()) + " bytes>";
    return std::string(bytes);
}

}  // namespace

std::string urlEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpRequest::HttpRequest(HttpMethod method, std::string url) : method_(method), url_(std::move(url)) {}

std::shared_ptr<HttpRequest> HttpRequest::get(std::string url, ReplyKind kind) {
    auto r = std::make_shared<HttpRequest>(HttpMethod::Get, std::move(url));
    r->kind_ = kind;
    return r;
}

std::shared_ptr<HttpRequest> HttpRequest::post(std::string url, ReplyKind kind) {
    auto r = std::make_shared<HttpRequest>(HttpMethod::Post, std::move(url));
    r->kind_ = kind;
    return r;
}

HttpRequest& HttpRequest::expect(ReplyKind kind) {
    kind_ = kind;
    return *this;
}

// Fields keep their order, and a repeated name adds another field instead of replacing the first.
HttpRequest& HttpRequest::field(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value), false, {}, {}});
    return *this;
}

HttpRequest& HttpRequest::field(std::string name, long long value) {
    return field(std::move(name), std::to_string(value));
}

HttpRequest& HttpRequest::binaryField(std::string name, std::string bytes, std::string filename,
                                      std::string contentType) {
    fields_.push_back({std::move(name), std::move(bytes), true, std::move(filename), std::move(contentType)});
    return *this;
}

HttpRequest& HttpRequest::multipart(bool on) {
    forceMultipart_ = on;
    return *this;
}

// Fields already added are kept but no longer encoded for a POST. An empty string still counts as
// a raw body.
HttpRequest& HttpRequest::body(std::string bytes, std::string contentType) {
    rawBody_ = std::move(bytes);
    rawContentType_ = std::move(contentType);
    return *this;
}

HttpRequest& HttpRequest::header(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// One binary field is enough to switch the whole form, since the URL-encoded form has no place for
// a file name or type.
bool HttpRequest::isMultipart() const {
    if (rawBody_) return false;
    return forceMultipart_ || std::any_of(fields_.begin(), fields_.end(), [](auto& f) { return f.binary; });
}

std::optional<std::string> HttpRequest::requestHeader(std::string_view name) const {
    return findHeader(headers_, name);
}

std::string HttpRequest::effectiveUrl() const {
    if (method_ != HttpMethod::Get || fields_.empty()) return url_;
    std::string url = url_;
    auto hash = url.find('#');
    std::string fragment;
    // The query must come before the fragment, so the fragment is set aside and put back at the
    // end. With field a=b, "/p?x=1#top" becomes "/p?x=1&a=b#top", and "/p" becomes "/p?a=b".
    if (hash != std::string::npos) {
        fragment = url.substr(hash);
        url.resize(hash);
    }
    char sep = url.find('?') == std::string::npos ? '?' : '&';
    for (auto& f : fields_) {
        url += sep;
        url += urlEncode(f.name) + "=" + urlEncode(f.value);
        sep = '&';
    }
    return url + fragment;
}

// The content type returned belongs to exactly these bytes: each call on a multipart form draws a
// new boundary, so the two must be used together.
HttpRequest::EncodedBody HttpRequest::encodeBody() const {
    EncodedBody out;
    if (method_ == HttpMethod::Get) return out;
    // Tested before the form cases, so a raw body overrides fields and multipart().
    if (rawBody_) {
        out.contentType = singleLine(rawContentType_);
        out.bytes = *rawBody_;
        return out;
    }
    if (!isMultipart()) {
        out.contentType = "application/x-www-form-urlencoded";
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (i) out.bytes += '&';
            out.bytes += urlEncode(fields_[i].name) + "=" + urlEncode(fields_[i].value);
        }
        return out;
    }
    // The boundary must not occur inside any part, or the peer would cut the part there.
    std::string boundary;
    for (;;) {
        boundary = randomBoundary();
        bool clash = std::any_of(fields_.begin(), fields_.end(),
                                 [&](auto& f) { return f.value.find(boundary) != std::string::npos; });
        if (!clash) break;
    }
    out.contentType = "multipart/form-data; boundary=" + boundary;
    // With boundary B, a text field a=1 becomes "--B", the disposition line, the type line, an
    // empty line and "1". A form without fields yields just the closing "--B--" line.
    for (auto& f : fields_) {
        out.bytes += "--" + boundary + "\r\n";
        out.bytes += "Content-Disposition: form-data; name=\"" + quotedHeaderValue(f.name) + "\"";
        if (f.binary) {
            out.bytes += "; filename=\"" + quotedHeaderValue(f.filename) + "\"\r\n";
            std::string type = f.contentType.empty() ? "application/octet-stream" : singleLine(f.contentType);
            out.bytes += "Content-Type: " + type + "\r\n";
        } else {
            out.bytes += "\r\nContent-Type: text/plain; charset=utf-8\r\n";
        }
        // The empty line ends the part's headers; what follows is the value, byte for byte.
        out.bytes += "\r\n";
        out.bytes += f.value;
        // This line break belongs to the next boundary line, not to the value, so the receiver
        // gets the value without it.
        out.bytes += "\r\n";
    }
    out.bytes += "--" + boundary + "--\r\n";
    return out;
}

std::shared_ptr<HttpRequest> HttpRequest::cloneRequest() const {
    auto r = std::make_shared<HttpRequest>(method_, url_);
    r->fields_ = fields_;
    r->forceMultipart_ = forceMultipart_;
    r->rawBody_ = rawBody_;
    r->rawContentType_ = rawContentType_;
    r->headers_ = headers_;
    r->kind_ = kind_;
    return r;
}

Json HttpRequest::describe() const {
    Json fields = Json::array();
    // Pairs in an array, rather than an object keyed by name, preserve the order and repeated
    // names.
    for (auto& f : fields_) fields.push_back(Json::array({f.name, printable(f.value, f.binary)}));
    Json d = {{"method", std::string(methodName())}, {"url", url_}, {"fields", std::move(fields)}};
    if (rawBody_) d["body"] = printable(*rawBody_, false);
    return d;
}

// 50 bytes of an expected 200 give 0.25. A done request gives 1 even if it failed, an expected
// length of 0 is caught before the division, and the cap holds if more bytes arrive than
// announced.
float HttpRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    if (!expectedLength_ || *expectedLength_ == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(received_.size()) / static_cast<float>(*expectedLength_));
}

std::optional<std::string> HttpRequest::responseHeader(std::string_view name) const {
    return findHeader(responseHeaders_, name);
}

}  // namespace engine
