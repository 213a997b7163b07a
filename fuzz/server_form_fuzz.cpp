// pibo-server's readers of form text: URL-encoded bodies and queries, strict numbers of form
// values, and the nesting scan that runs before any handler parses a field as JSON.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/Request.h"
#include "server/Wire.h"

using namespace pibo::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    NameValues fields = Request::parseUrlEncoded(text);
    for (const auto& [k, v] : fields) {
        if (k.size() > text.size() || v.size() > text.size()) std::abort();  // decoding never grows
        if (auto n = parseNumber(v); n && !std::isfinite(*n)) std::abort();
        parseInt(v);
    }
    Request::urlDecode(text, false);
    if (jsonDepthExceeds(text, kMaxJsonDepth) && !jsonDepthExceeds(text, 1)) std::abort();
    if (auto n = parseNumber(text)) formatNumber(*n);
    return 0;
}
