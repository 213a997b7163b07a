/*
 * Sends one text to a chat service as a JSON POST through libcurl and takes the answer out of the
 * JSON reply. While chat() blocks in the transfer, curl calls append() to gather the reply and
 * progress() to ask whether to stop. Afterwards the transfer result, the HTTP status and the JSON
 * shape are checked in that order, and `content` is written only once they pass.
 */
#include "host/SparkClient.h"

#include <curl/curl.h>

#include "engine/json/Json.h"

namespace pibo::host {

namespace {

size_t append(char* data, size_t size, size_t n, void* out) {
    auto* reply = static_cast<std::string*>(out);
    // The reply never grows past the limit, so this subtraction cannot wrap; exactly
    // kMaxReplyBytes still fits.
    if (size * n > SparkClient::kMaxReplyBytes - reply->size()) return 0;  // ends the transfer
    reply->append(data, size * n);
    return size * n;
}

int progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* c = static_cast<const std::function<bool()>*>(cancelled);
    return (*c && (*c)()) ? 1 : 0;
}

}  // namespace

bool SparkClient::chat(const std::string& url, const std::string& text, std::string& content, std::string& error,
                       const std::function<bool()>& cancelled) {
    if (url.empty()) {
        error = "no Spark service configured";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "curl_easy_init failed";
        return false;
    }
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
    const std::string body = engine::Json{{"text", text}}.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps only the pointer, so `body` must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Without this curl skips the progress callback and `cancelled` is never asked.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancelled);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // Must come before the cleanup, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc == CURLE_WRITE_ERROR) {
        error = "reply larger than " + std::to_string(kMaxReplyBytes) + " bytes";
        return false;
    }
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return false;
    }
    if (status >= 400) {
        error = "HTTP " + std::to_string(status);
        return false;
    }
    engine::Json j = engine::parseJsonOrDiscarded(reply);
    if (!j.is_object() || !j.contains("content") || !j["content"].is_string()) {
        error = "the reply carries no content";
        return false;
    }
    content = j["content"].get<std::string>();
    return true;
}

}  // namespace pibo::host
