#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/net/HttpRequest.h"
#include "engine/ui/Slider.h"

namespace pibo {

// Keeps a local copy of every content bundle in the data directory, brings the copies up to date
// with the bundle server by the CRC of their manifests, loads them and places their root objects
// under "Canvas".
class AssetsBundleManager : public MonoSington<AssetsBundleManager> {
public:
    using Done = std::function<void(std::shared_ptr<engine::BundleAsset>)>;

    static constexpr const char* mainABName = "Android";
    // The local copies live in this folder of the data directory, so no bundle name can reach
    // one of the app's own files there (the settings database, the audio cache).
    static constexpr const char* bundleFolder = "bundles";
    std::string aBUrl;
    std::string basePath;

    std::shared_ptr<engine::AssetBundle> mainAb;
    std::optional<std::vector<std::string>> mainManifest;
    std::weak_ptr<engine::Slider> progress;
    std::shared_ptr<engine::HttpRequest> webRequest;
    std::map<std::string, std::shared_ptr<engine::AssetBundle>> abDicts;
    std::vector<std::string> abKeys;
    static inline std::string curSchoolName;
    std::map<std::string, std::shared_ptr<engine::BundleAsset>> abGOLists;
    std::shared_ptr<engine::AssetBundle> temAssetBundle;

    void serialize(engine::FieldBinder& b) override;
    void awake() override;
    void update() override;

    // At start-up on Android: brings the bundles up to date, runs the custom-school check, then
    // lets the main scene open.
    void Init();
    void UpdateAB();
    // True while the start-up's check (Init) or an update started by UpdateAB runs.
    bool isUpdating() const { return updateTask_.isRunning() || initTask_.isRunning(); }
    void UpdateAssetBundleByName(std::string name, Done done);
    std::shared_ptr<engine::BundleAsset> LoadCustomSchoolAsset_Local(const std::string& name);
    void CheckCustomSchool();

    // A bundle name from the server is a plain file name in the bundle folder.
    static bool isSafeBundleName(const std::string& name);

private:
    engine::FrameTask InitIE();
    engine::FrameTask UpdateABIE();
    engine::FrameTask LocalCheckIE();
    engine::FrameTask FullDownloadIE();
    engine::FrameTask SecondaryCheckIE(std::shared_ptr<std::vector<std::string>> changed,
                                       std::shared_ptr<bool> allChecked);
    engine::FrameTask SecondaryDownloadIE(std::vector<std::string> names, std::shared_ptr<bool> allStored);
    engine::FrameTask UpdateByNameIE(std::string name, Done done);
    engine::FrameTask CustomSchoolIE();
    // GETs `url`, moving the slider each frame (and logging the progress when asked).
    engine::FrameTask DownloadIE(std::shared_ptr<engine::HttpRequest> req, bool logProgress);

    // Stores a bundle and its manifest when the bundle is complete and its CRC is the manifest's.
    bool storeVerified(const std::string& name, const engine::HttpRequest& bundle, const engine::HttpRequest& manifest);
    std::shared_ptr<engine::AssetBundle> loadLocal(const std::string& name);
    void recordBundle(const std::string& name, std::shared_ptr<engine::AssetBundle> ab);
    void loadMainFromLocal();
    void useLocalCopies();
    void ShowBundles();
    void setProgress(float v);
    // Creates the bundle folder; the first time, moves the copies kept beside the app's files there.
    void prepareFolder(const std::string& dataDir);
    std::string localPath(const std::string& name) const { return basePath + name; }

    bool showPending_ = false;
    engine::TaskHandle updateTask_;
    engine::TaskHandle initTask_;
};

}  // namespace pibo
