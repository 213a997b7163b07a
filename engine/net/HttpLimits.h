#pragma once
#include <cstddef>

#include "engine/json/JsonFwd.h"

namespace engine {

// What a reply is expected to be; each kind has its own size cap.
// GCC 12 takes a scoped enumerator for a shadow of the engine's Json type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class ReplyKind {
    Json,     // JSON and other text replies (the default)
    Audio,    // synthesised speech, music, stories, pictures
    Bundle,   // asset bundles
    Package,  // app packages
};
#pragma GCC diagnostic pop

// Bounds on every request, so that no peer can hold a request open or fill memory for good.
// The deadlines run on the wall clock of the transfer, whatever clock the app runs on.
struct HttpLimits {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 300'000;
    // A transfer slower than this many bytes a second for lowSpeedSeconds is ended.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
    size_t maxJsonBytes = 8u << 20;
    size_t maxAudioBytes = 32u << 20;
    size_t maxBundleBytes = 192u << 20;
    size_t maxPackageBytes = 512u << 20;

    size_t maxReplyBytes(ReplyKind kind) const;
    // The defaults with whatever positive values `settings` names ("connectTimeoutMs", ...);
    // anything else is ignored.
    static HttpLimits from(const Json& settings);
};

}  // namespace engine
