#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/json/Json.h"

namespace engine {

// Builds an asset bundle file (see AssetBundle). Entries carry no time stamps, so the same
// content always gives the same bytes and the same CRC.
class BundleWriter {
public:
    BundleWriter& addObject(const std::string& asset, const Json& tree);
    BundleWriter& addFile(const std::string& asset, std::string bytes);
    // Makes this a main bundle that lists the other bundles. With their CRCs the main bundle
    // changes whenever one of them does, so comparing the main manifest is enough to notice.
    BundleWriter& listBundles(std::vector<std::string> names, const std::vector<uint32_t>& crcs = {});
    // The archive bytes; false with `error` when the archive library refuses.
    bool finish(std::string& out, std::string& error) const;
    // Asset names, in the order added.
    std::vector<std::string> assetNames() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // path in the archive, bytes
    std::vector<std::string> assets_;
};

}  // namespace engine
