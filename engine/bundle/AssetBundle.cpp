/*
 * Reads a zip archive from memory into named assets and hands them out until the bundle is
 * unloaded. loadFromFile only fetches the bytes and derives a name; loadFromMemory does the
 * parsing, and an error at any entry fails the whole load. Assets are shared pointers, so handles
 * a caller holds outlive the bundle, and unload decides whether they are marked as gone.
 * instantiate works from an asset alone and depends on that mark through tree().
 */
#include "engine/bundle/AssetBundle.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iterator>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"

namespace engine {

namespace {

constexpr const char* kAssetPrefix = "assets/";
constexpr const char* kPrefabSuffix = ".prefab";
constexpr const char* kManifestEntry = "AssetBundleManifest";
// A bundle entry larger than this is refused rather than held in memory.
constexpr la_int64_t kMaxEntryBytes = 64ll << 20;
// Nor may all entries together exceed this: every entry is held for as long as the bundle is.
constexpr size_t kMaxTotalBytes = 128ull << 20;

bool endsWith(const std::string& s, const std::string& suffix) {
    // The strict comparison means a name that is nothing but the suffix doesn't match, so cutting
    // the suffix off never leaves an empty name.
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The library leaves the text unset for some broken archives.
std::string errorText(archive* a) {
    const char* e = archive_error_string(a);
    return e ? e : "unknown archive error";
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::loadFromFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without a slash, find_last_of gives npos and adding 1 wraps to 0, which keeps the whole
    // path.
    std::string name = path.substr(path.find_last_of('/') + 1);
    return loadFromMemory(bytes, name, error);
}

std::shared_ptr<AssetBundle> AssetBundle::loadFromMemory(std::string_view bytes, std::string name, std::string& error) {
    // Frees the archive on every return path, including the many error exits below.
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        error = std::string("not a bundle: ") + errorText(a.get());
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>();
    bundle->name_ = std::move(name);
    size_t total = 0;
    archive_entry* entry = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        const char* p = archive_entry_pathname(entry);
        std::string path = p ? p : "";
        // Directories and other special entries carry no asset; the next header call skips past
        // them.
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        // Refuses early on the declared size. That size may be absent, so the loop below also
        // checks the bytes actually unpacked.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxEntryBytes) {
            error = "entry too large: " + path;
            return nullptr;
        }
        std::string data;
        char buf[16384];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
            data.append(buf, size_t(n));
            // Counts each regular entry, even one that is later ignored for its path, since it is
            // unpacked before the path is looked at.
            total += size_t(n);
            if (la_int64_t(data.size()) > kMaxEntryBytes) {
                error = "entry too large: " + path;
                return nullptr;
            }
            if (total > kMaxTotalBytes) {
                error = "bundle too large at " + path;
                return nullptr;
            }
        }
        // Zero is the normal end of an entry; libarchive reports its errors and warnings as
        // negative values.
        if (n < 0) {
            error = "broken entry " + path + ": " + errorText(a.get());
            return nullptr;
        }
        if (path == kManifestEntry) {
            Json j = parseJsonOrDiscarded(data);
            // Both branches give an iterator of j, and the is_object test comes first in the
            // condition below, so a non-object is rejected before list matters.
            auto list = j.is_object() ? j.find("AssetBundles") : j.end();
            if (!j.is_object() || list == j.end() || !list->is_array()) {
                error = "unreadable manifest object";
                return nullptr;
            }
            std::vector<std::string> names;
            // Entries that aren't strings are skipped rather than failing the load.
            for (const auto& e : *list)
                if (e.is_string()) names.push_back(e.get<std::string>());
            bundle->manifest_ = std::move(names);
            continue;
        }
        // Entries outside assets/ are ignored, so they don't make a bundle unreadable.
        if (path.rfind(kAssetPrefix, 0) != 0) continue;
        std::string asset = path.substr(std::string(kAssetPrefix).size());
        std::optional<Json> tree;
        if (endsWith(asset, kPrefabSuffix)) {
            Json j = parseJsonOrDiscarded(data);
            if (!j.is_object()) {
                error = "unreadable object tree " + path;
                return nullptr;
            }
            // The asset is known by its bare name: assets/door.prefab becomes "door".
            asset.resize(asset.size() - std::string(kPrefabSuffix).size());
            tree = std::move(j);
            data.clear();
        }
        // The first entry of a name wins. assets/door.prefab and assets/door would both be "door",
        // and the later one is dropped, which keeps order_ free of duplicates.
        if (asset.empty() || bundle->assets_.count(asset)) continue;
        bundle->order_.push_back(asset);
        bundle->assets_[asset] = std::make_shared<BundleAsset>(asset, bundle->name_, std::move(tree), std::move(data));
    }
    // The loop ends on anything but ARCHIVE_OK, so only a clean end of archive counts as success;
    // a warning on a header also fails the load.
    if (r != ARCHIVE_EOF) {
        error = std::string("broken bundle: ") + errorText(a.get());
        return nullptr;
    }
    return bundle;
}

// unload leaves order_ filled, so the loaded_ test is what hides the names afterwards.
std::vector<std::string> AssetBundle::assetNames() const { return loaded_ ? order_ : std::vector<std::string>{}; }

bool AssetBundle::contains(const std::string& asset) const { return loaded_ && assets_.count(asset) > 0; }

std::shared_ptr<BundleAsset> AssetBundle::loadAsset(const std::string& asset) {
    if (!loaded_) return nullptr;
    auto it = assets_.find(asset);
    return it == assets_.end() ? nullptr : it->second;
}

std::optional<std::vector<std::string>> AssetBundle::allAssetBundles() const {
    return loaded_ ? manifest_ : std::nullopt;
}

void AssetBundle::unload(bool unloadAllLoadedObjects) {
    loaded_ = false;
    // Marking must come before the clear, because the map is the bundle's only route to the
    // assets. For the same reason a second unload can't mark handles that the first one left
    // usable.
    if (unloadAllLoadedObjects)
        for (auto& [name, a] : assets_) a->unloaded_ = true;
    assets_.clear();
}

std::shared_ptr<GameObject> instantiate(const BundleAsset& asset, GameObject* parent) {
    const Json* tree = asset.tree();
    // Null for a plain file as well as for an unloaded object asset.
    if (!tree) return nullptr;
    // The active scene is looked up only for a root object; under a parent, no scene is passed.
    Scene* scene = parent ? nullptr : Engine::current().scenes().activeScene();
    return SceneLoader::instantiate(*tree, parent, scene, "bundle " + asset.bundleName() + "/" + asset.name());
}

}  // namespace engine
