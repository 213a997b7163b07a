#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The text manifest that lies beside every bundle file (NAME.manifest):
//   ManifestFileVersion: 0
//   CRC: 2893402843
//   Assets:
//   - uipanel
// The CRC is the CRC-32 of the bundle file's bytes.
class BundleManifest {
public:
    static std::string write(std::string_view bundleBytes, const std::vector<std::string>& assets = {});
    // The manifest split at every ':' gives its third piece, the value of the "CRC" line up to the
    // next key. Two copies are the same when these pieces are equal. Null when there is no such piece.
    static std::optional<std::string> crcField(std::string_view manifestText);
    // The number of the "CRC" line, or null when the manifest has none that reads as a number.
    static std::optional<uint32_t> crcValue(std::string_view manifestText);
    static uint32_t crc32(std::string_view bytes);
    // True when `bundleBytes` are the bundle this manifest describes.
    static bool matches(std::string_view manifestText, std::string_view bundleBytes);
};

}  // namespace engine
