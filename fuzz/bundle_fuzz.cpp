// A downloaded bundle and its manifest, as the bundle update reads them: the manifest's CRC field,
// the archive, and every object tree in it placed in a scene. The first byte picks the shape:
// even, the rest is manifest text, a NUL, then the archive bytes; odd, the rest is one object
// tree (JSON) packed into a real archive, so mutations reach the tree reader.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"

namespace {

engine::Engine& eng() {
    static engine::Engine* e = [] {
        auto* x = new engine::Engine();
        x->scenes().createScene("FuzzScene");
        return x;
    }();
    return *e;
}

void loadAndPlace(std::string_view archive) {
    std::string error;
    auto bundle = engine::AssetBundle::loadFromMemory(archive, "fuzzbundle", error);
    if (!bundle) return;
    bundle->allAssetBundles();
    engine::GameObject* parent = eng().scenes().find("Canvas");
    for (const auto& name : bundle->assetNames()) {
        auto asset = bundle->loadAsset(name);
        if (!asset || !asset->isObject()) continue;
        if (auto obj = engine::instantiate(*asset, parent)) obj->destroy();
    }
    bundle->unload(true);
    eng().tick(0.02);  // destroys what was placed
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    eng();
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        size_t nul = rest.find('\0');
        std::string_view manifest = rest.substr(0, nul);
        std::string_view archive = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
        engine::BundleManifest::crcField(manifest);
        engine::BundleManifest::crcValue(manifest);
        engine::BundleManifest::matches(manifest, archive);
        loadAndPlace(archive);
        return 0;
    }
    auto tree = engine::parseJson(rest);
    if (!tree) return 0;
    engine::BundleWriter w;
    w.addObject("fuzzbundle", *tree);
    std::string archive, error;
    if (w.finish(archive, error)) loadAndPlace(archive);
    return 0;
}
