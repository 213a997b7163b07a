/*
 * Runs HTTP requests on one curl multi handle without blocking the caller. A started request gets
 * its headers and body prepared and an easy handle launched; each pump() then moves the transfers
 * on, with curl's callbacks feeding the reply into the request, and completes those that ended.
 * Nothing progresses between pumps. transfers_ ties each easy handle to the Transfer whose memory
 * curl uses while it runs, and a followed redirect replaces that pair with a new one for the same
 * request. The map is used without a lock, so calls must not overlap.
 */
#include "engine/net/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <vector>

namespace engine {

namespace {

// Header lines arrive from curl with their line ending, which counts as space here and is removed
// too.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// curl's global set-up has to precede its other calls; call_once keeps transports built on several
// threads from running it twice.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Counted per request: 32 redirects are followed and the next one fails it.
constexpr int kMaxRedirects = 32;

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "scheme://host:port" of an absolute URL; empty when it does not parse.
std::string originOf(const std::string& url) {
    std::string out;
    CURLU* u = curl_url();
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        out = lower(scheme) + "://" + lower(host) + ":" + port;
    // Strings that were not fetched are still null, which curl_free accepts.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(u);
    return out;
}

}  // namespace

// One hop of a request, with the memory curl uses for it. curl gets this object's address and
// pointers to its body, headers and error buffer without copying them, so it lives on the heap and
// must not move while the handle runs.
struct CurlTransport::Transfer {
    std::shared_ptr<HttpRequest> request;
    std::string url;
    curl_slist* headers = nullptr;
    std::string body;
    bool post = false;
    int redirects = 0;
    // Set for the first hop and handed on to later ones, so the total deadline covers the whole
    // chain.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Tells finishTransfer() that a callback stopped the transfer on purpose; curl itself reports
    // just a failed write.
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() { curl_slist_free_all(headers); }

    // curl treats a return value other than the number of bytes offered as a failure and ends the
    // transfer.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        if (!CurlTransport::appendBytes(*t->request, std::string_view(data, size * count))) {
            t->tooLarge = true;
            return 0;  // ends the transfer
        }
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        // A status line can come more than once in a transfer, for example after an interim 1xx
        // reply; each one begins the response anew.
        if (line.starts_with("HTTP/")) {
            // "HTTP/1.1 200 OK" or "HTTP/2 200"
            auto sp = line.find(' ');
            long code = 0;
            std::string reason;
            if (sp != std::string_view::npos) {
                auto rest = line.substr(sp + 1);
                // "404 Not Found" gives code 404 and reason "Not Found". An HTTP/2 line has no
                // reason, and without digits the code stays 0.
                size_t i = 0;
                while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
                    code = code * 10 + (rest[i++] - '0');
                reason = trim(rest.substr(i));
            }
            CurlTransport::beginResponse(*t->request, code, std::move(reason));
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            // Split at the first colon, so a value may contain more of them, as a URL does. The
            // blank line that ends the headers has none and is passed over.
            std::string name = trim(line.substr(0, colon));
            std::string value = trim(line.substr(colon + 1));
            if (equalsIgnoreCase(name, "Content-Length")) {
                // stoull throws on text that is no number or is out of range; such a header is
                // still added below but sets no expected length.
                try {
                    if (!CurlTransport::setExpectedLength(*t->request, std::stoull(value))) {
                        // Refusing the declared length here ends the transfer before the body is
                        // received.
                        t->tooLarge = true;
                        return 0;
                    }
                } catch (...) {}
            }
            CurlTransport::addResponseHeader(*t->request, std::move(name), std::move(value));
        }
        return size * count;
    }
};

CurlTransport::CurlTransport() {
    globalInit();
    multi_ = curl_multi_init();
}

// Handles are released before the Transfers they point into, and the multi handle goes last.
// Requests still running are dropped without a call to finish().
CurlTransport::~CurlTransport() {
    for (auto& [easy, t] : transfers_) {
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
    }
    transfers_.clear();
    curl_multi_cleanup(multi_);
}

void CurlTransport::start(std::shared_ptr<HttpRequest> request) {
    auto t = std::make_unique<Transfer>();
    // Shared ownership keeps the request alive until its transfer is erased, even if the caller
    // lets go of it.
    t->request = request;
    HttpRequest& r = *request;
    bool haveContentType = false;
    for (auto& [name, value] : r.headers()) {
        if (equalsIgnoreCase(name, "Content-Type")) haveContentType = true;
        std::string line = name + ": " + value;
        // A header carrying a line break would smuggle further headers.
        if (line.find_first_of("\r\n") != std::string::npos) continue;
        // curl copies the line, so the temporary string may go.
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (r.method() == HttpMethod::Post) {
        auto encoded = r.encodeBody();
        t->body = std::move(encoded.bytes);
        t->post = true;
        // A Content-Type among the request's own headers takes precedence over the encoder's.
        if (!haveContentType && !encoded.contentType.empty())
            t->headers = curl_slist_append(t->headers, ("Content-Type: " + encoded.contentType).c_str());
        // A 100-continue round trip only delays the post.
        t->headers = curl_slist_append(t->headers, "Expect:");
    }
    launch(std::move(t), r.effectiveUrl());
}

// Takes over the transfer. On false the request has already been finished with an error, possibly
// while start() is still running, so callers need not act on the result.
bool CurlTransport::launch(std::unique_ptr<Transfer> t, const std::string& url) {
    CURL* easy = curl_easy_init();
    if (!easy || !multi_) {
        if (easy) curl_easy_cleanup(easy);
        CurlTransport::finish(*t->request, "could not create a transfer");
        return false;
    }
    // Kept for the origin check if this hop answers with a redirect.
    t->url = url;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Signal-based DNS time-outs cost CPU in every pump and are unsafe in a threaded process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // URLs come from replies too: only HTTP(S), so no reply can make the client read local files
    // or speak other protocols.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, only within the origin (followRedirect): curl would carry the
    // body and the headers, credentials among them, to any host.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Deadlines on the wall clock of the transfer; the total one counts from the first hop.
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t->started);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
    // Of a total of 30000 ms with 29000 spent, 1000 remain for this hop. The floor of 1 matters
    // because curl reads 0 as no time-out at all.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     std::max<long>(1, limits_.totalTimeoutMs - static_cast<long>(spent.count())));
    // Ends a transfer that stays below this rate for lowSpeedSeconds, so a stalled connection need
    // not wait for the total deadline.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    if (t->post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // curl silently sends a request again when a reused connection dies before the reply;
        // a post changes the backend (a block eaten, coins spent), so it never rides on one.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        // The size is given explicitly because the body may contain zero bytes. curl reads the
        // bytes in place, so the body must stay unchanged during the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (t->headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        CurlTransport::finish(*t->request, "could not start the transfer");
        return false;
    }
    // Moving the unique_ptr leaves the Transfer at its address, so the pointers set above stay
    // valid.
    transfers_.emplace(easy, std::move(t));
    return true;
}

void CurlTransport::pump() {
    if (!multi_ || transfers_.empty()) return;
    int running = 0;
    // Does the work that is ready and returns without waiting; onHeader and onBody run inside this
    // call.
    curl_multi_perform(multi_, &running);
    // Finished after the messages are read: a followed redirect adds a transfer.
    std::vector<std::pair<CURL*, std::string>> done;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        std::string error;
        if (code != CURLE_OK) {
            auto it = transfers_.find(easy);
            const char* detail = it != transfers_.end() ? it->second->errorBuffer : "";
            // The error buffer is more specific when curl filled it; it starts out zeroed, so an
            // empty first byte means that there is only the general text for the code.
            error = detail[0] ? detail : curl_easy_strerror(code);
        }
        // A message is not valid once its handle is removed from the multi handle, so what
        // finishTransfer() needs is copied out.
        done.emplace_back(easy, std::move(error));
    }
    for (auto& [easy, error] : done) finishTransfer(easy, error);
}

void CurlTransport::finishTransfer(CURL* easy, const std::string& error) {
    auto it = transfers_.find(easy);
    curl_multi_remove_handle(multi_, easy);
    if (it != transfers_.end()) {
        auto& req = *it->second->request;
        // Checked first, since stopping in a callback also produces a curl error that would hide
        // the real reason.
        if (it->second->tooLarge) {
            CurlTransport::finish(req, tooLargeError(req));
        } else if (!error.empty() || !followRedirect(easy, *it->second)) {
            // No status was recorded from the headers, so the code that curl knows is used.
            if (error.empty() && req.responseCode() == 0) {
                long code = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
                CurlTransport::beginResponse(req, code);
            }
            CurlTransport::finish(req, error);
        }
        // Erased by key because followRedirect() may have added an entry to transfers_ since the
        // lookup. `req` must not be used after this, as the transfer may hold its last reference.
        transfers_.erase(easy);
    }
    curl_easy_cleanup(easy);
}

// Returns true when the request has been dealt with here, by a new transfer or by finishing it
// with an error, and false when this reply is the final one.
bool CurlTransport::followRedirect(CURL* easy, Transfer& t) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // curl gives the target as an absolute URL, and null when there is none, so a 304 without a
    // Location counts as a final reply.
    char* location = nullptr;
    if (code < 300 || code > 399 || curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return false;
    // Copied because the string belongs to the easy handle.
    const std::string next = location;
    HttpRequest& req = *t.request;
    if (t.redirects >= kMaxRedirects) {
        CurlTransport::finish(req, "too many redirects");
        return true;
    }
    const std::string origin = originOf(t.url);
    // Two URLs that do not parse would both give an empty origin and compare equal, hence the
    // separate test. Going from https to http on the same host is refused too, since the scheme is
    // part of the origin.
    if (origin.empty() || originOf(next) != origin) {
        CurlTransport::finish(req, "redirect to another origin refused");
        return true;
    }
    auto again = std::make_unique<Transfer>();
    again->request = t.request;
    again->started = t.started;
    again->redirects = t.redirects + 1;
    // The list changes owner; the old Transfer is left with null and frees nothing.
    std::swap(again->headers, t.headers);
    // As browsers do: 303, and 301/302 after a post, go on as a GET without the body.
    again->post = t.post && (code == 307 || code == 308);
    // A 307 or 308 repeats the post, so the body moves along without being encoded again.
    if (again->post) again->body = std::move(t.body);
    // The same request object receives the next reply, so the redirect's own is reset before the
    // new transfer starts.
    CurlTransport::resetResponse(req);
    launch(std::move(again), next);
    return true;
}

// Finds the transfer by the request's address and drops it without calling finish(). A request
// with no transfer here is left alone.
void CurlTransport::abort(HttpRequest& request) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->second->request.get() == &request) {
            curl_multi_remove_handle(multi_, it->first);
            curl_easy_cleanup(it->first);
            // Erasing invalidates the iterator and may release the request itself, so the method
            // returns at once.
            transfers_.erase(it);
            return;
        }
    }
}

}  // namespace engine
