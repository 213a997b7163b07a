#include "engine/net/HttpLimits.h"

#include "engine/json/Json.h"

namespace engine {

size_t HttpLimits::maxReplyBytes(ReplyKind kind) const {
    switch (kind) {
    case ReplyKind::Audio: return maxAudioBytes;
    case ReplyKind::Bundle: return maxBundleBytes;
    case ReplyKind::Package: return maxPackageBytes;
    case ReplyKind::Json: break;
    }
    return maxJsonBytes;
}

HttpLimits HttpLimits::from(const Json& settings) {
    HttpLimits l;
    auto read = [&](const char* key, auto& out) {
        long long v = lenientInteger(settings, key, 0);
        if (v > 0) out = static_cast<std::remove_reference_t<decltype(out)>>(v);
    };
    read("connectTimeoutMs", l.connectTimeoutMs);
    read("totalTimeoutMs", l.totalTimeoutMs);
    read("lowSpeedBytesPerSecond", l.lowSpeedBytesPerSecond);
    read("lowSpeedSeconds", l.lowSpeedSeconds);
    read("maxJsonBytes", l.maxJsonBytes);
    read("maxAudioBytes", l.maxAudioBytes);
    read("maxBundleBytes", l.maxBundleBytes);
    read("maxPackageBytes", l.maxPackageBytes);
    return l;
}

}  // namespace engine
