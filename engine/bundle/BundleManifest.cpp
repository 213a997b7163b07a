/*
 * Writes the text manifest for a bundle and reads its checksum back. There are two readers:
 * crcField cuts out raw text for comparing two manifests, while crcValue parses a number strictly.
 * matches uses the number and recomputes the CRC-32 over the bundle bytes.
 */
#include "engine/bundle/BundleManifest.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>

namespace engine {

std::string BundleManifest::write(std::string_view bundleBytes, const std::vector<std::string>& assets) {
    std::string out = "ManifestFileVersion: 0\nCRC: " + std::to_string(crc32(bundleBytes)) + "\nAssets:\n";
    for (const auto& a : assets) out += "- " + a + "\n";
    return out;
}

std::optional<std::string> BundleManifest::crcField(std::string_view text) {
    size_t first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    size_t third = text.find(':', second + 1);
    // For "ManifestFileVersion: 0\nCRC: 123\nAssets:" the piece is " 123\nAssets", space and next
    // key included. Without a third colon it runs to the end of the text.
    return std::string(
        text.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
}

std::optional<uint32_t> BundleManifest::crcValue(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.rfind("CRC:", 0) == 0) {
            std::string_view v = line.substr(4);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.remove_suffix(1);
            uint32_t n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The first CRC line decides, even when it is bad. The whole value must be digits that
            // fit 32 bits, so "12x" and 4294967296 both give null.
            if (ec != std::errc() || p != v.data() + v.size() || v.empty()) return std::nullopt;
            return n;
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

uint32_t BundleManifest::crc32(std::string_view bytes) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (!bytes.empty()) {
        // Pieces of 1 GiB fit a uInt; the running value c joins them, so the split doesn't change
        // the result.
        uInt n = uInt(std::min<size_t>(bytes.size(), 1u << 30));
        c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return uint32_t(c);
}

bool BundleManifest::matches(std::string_view manifestText, std::string_view bundleBytes) {
    auto crc = crcValue(manifestText);
    // A manifest without a readable number matches nothing, and the bundle isn't hashed for it.
    return crc && *crc == crc32(bundleBytes);
}

}  // namespace engine
