#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/Json.h"

namespace engine {

class GameObject;

// One asset of a bundle: an object tree (authored like a prefab) or plain bytes (texts, images,
// audio). Once its bundle is unloaded with its objects the asset is gone: `unloaded()` turns
// true and it can no longer be instantiated.
class BundleAsset {
public:
    BundleAsset(std::string name, std::string bundle, std::optional<Json> tree, std::string bytes)
        : name_(std::move(name)), bundle_(std::move(bundle)), tree_(std::move(tree)), bytes_(std::move(bytes)) {}
    const std::string& name() const { return name_; }
    const std::string& bundleName() const { return bundle_; }
    bool isObject() const { return tree_.has_value(); }
    const Json* tree() const { return unloaded_ || !tree_ ? nullptr : &*tree_; }
    const std::string& bytes() const { return bytes_; }
    bool unloaded() const { return unloaded_; }

private:
    friend class AssetBundle;
    std::string name_;
    std::string bundle_;
    std::optional<Json> tree_;
    std::string bytes_;
    bool unloaded_ = false;
};

// An asset bundle file: a zip archive whose entries are
//   assets/NAME.prefab      an object tree (the JSON format of scenes and prefabs), asset NAME
//   assets/FILE             any other resource, asset FILE
//   AssetBundleManifest     (main bundle only) JSON {"AssetBundles": ["name", ...]}, the other bundles
// The whole archive is read when the bundle loads; nothing is unpacked to disk.
class AssetBundle {
public:
    static std::shared_ptr<AssetBundle> loadFromFile(const std::string& path, std::string& error);
    static std::shared_ptr<AssetBundle> loadFromMemory(std::string_view bytes, std::string name, std::string& error);

    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    std::vector<std::string> assetNames() const;
    bool contains(const std::string& asset) const;
    // The asset (the same object on every call), or null when the bundle has none of that name
    // or is unloaded.
    std::shared_ptr<BundleAsset> loadAsset(const std::string& asset);
    // The bundle names listed by a main bundle's manifest object, in order; null when it has none.
    std::optional<std::vector<std::string>> allAssetBundles() const;
    // Releases the bundle; with `unloadAllLoadedObjects` its assets go too.
    void unload(bool unloadAllLoadedObjects);

private:
    std::string name_;
    bool loaded_ = true;
    std::map<std::string, std::shared_ptr<BundleAsset>> assets_;
    std::vector<std::string> order_;
    std::optional<std::vector<std::string>> manifest_;
};

// Places a copy of an object asset under `parent` (null: a root of the active scene).
std::shared_ptr<GameObject> instantiate(const BundleAsset& asset, GameObject* parent);

}  // namespace engine
