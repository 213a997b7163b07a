#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace pibo::host {

// The Spark plug-in's link to its chat service: one blocking request on the plug-in's worker.
class SparkClient {
public:
    static constexpr long kTimeoutSeconds = 20;
    // A chat answer is a few kilobytes; a longer reply is refused rather than read.
    static constexpr size_t kMaxReplyBytes = 1u << 20;

    // Posts {"text": text} to `url`; the reply's "content" on success. False with the reason
    // on a transport error, an HTTP error, a reply too large or without content, or when
    // `cancelled` says so.
    static bool chat(const std::string& url, const std::string& text, std::string& content, std::string& error,
                     const std::function<bool()>& cancelled = {});
};

}  // namespace pibo::host
