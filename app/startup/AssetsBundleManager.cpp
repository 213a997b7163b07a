/*
 * Keeps local copies of the asset bundles in step with the server and shows their root objects
 * under the scene's "Canvas". A check compares the CRC in the main manifest with the local one: if
 * equal, the local copies are loaded; if not, the main bundle is fetched, each bundle it lists is
 * compared and the changed ones are replaced. The main bundle is written last, so its manifest on
 * disk vouches for the rest. abDicts holds the loaded bundles and abGOLists their root objects,
 * which ShowBundles instantiates. A school's own bundle is updated by name in the same manner,
 * after the general check.
 */
#include "app/startup/AssetsBundleManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/frame/AppConfig.h"
#include "app/frame/BackendApi.h"
#include "app/frame/LoadUIManager.h"
#include "app/frame/SoDataManager.h"
#include "app/startup/LoadSceneMgr.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/store/SettingsStore.h"

namespace pibo {

namespace {

namespace fs = std::filesystem;
using engine::BundleManifest;

// The loading screen's text; without a LoadUIManager the message is dropped.
void tint(const std::string& text) {
    if (auto* ui = LoadUIManager::Instance()) ui->UpdateLoadTint(text);
}

// Null means the file could not be opened; an empty file gives an empty text. Binary mode keeps
// the bytes as they were stored.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside the target and renamed over it, so a copy in use is never half replaced.
bool replaceFile(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    {
        // The inner block closes the stream before the rename, so buffered bytes are written out
        // before the file takes the target's name.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    return !ec;
}

// A missing manifest and one without a readable CRC both give an empty text, which does not match
// a CRC the server states and so leads to a download.
std::string crcOf(const std::optional<std::string>& manifest) {
    return manifest ? BundleManifest::crcField(*manifest).value_or("") : "";
}

}  // namespace

// Bundle names come from the server's lists and become part of local paths, so anything that could
// lead out of the bundle folder is refused: separators, a colon, a lone dot and two dots in a row.
// "school_a" passes; "../x" and "a..b" do not.
bool AssetsBundleManager::isSafeBundleName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string::npos) return false;
    for (char ch : name) {
        // Where char is signed, bytes of UTF-8 text are negative: 0xE6 would be -26, fall below
        // 0x20 and be refused as a control character. The cast lets such names through.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

void AssetsBundleManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("progress", progress);
}

void AssetsBundleManager::awake() {
    MonoSington::awake();
    // File names are appended to this directly, so the configured value has to bring its own
    // trailing separator.
    aBUrl = AppConfig::Instance()->str("bundles", "url");
    const std::string dataDir = engine::Engine::current().device().dataDirectory();
    basePath = dataDir + "/" + bundleFolder + "/";
    prepareFolder(dataDir);
}

// Moves bundle copies that lie directly in the data directory into the bundle folder. This happens
// only when the folder does not exist yet; once it is there, the function returns at once.
void AssetsBundleManager::prepareFolder(const std::string& dataDir) {
    std::error_code ec;
    if (dataDir.empty() || fs::is_directory(basePath, ec)) return;
    if (!fs::create_directories(basePath, ec)) {
        engine::Log::error("AssetsBundleManager>>> cannot create ", basePath, ": ", ec.message());
        return;
    }
    // A copy is a file with its manifest beside it; the app's own files never go along.
    auto appsOwn = [](const std::string& n) {
        for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal", ".mp3", ".log"})
            if (n.ends_with(suffix)) return true;
        return false;
    };
    const std::string manifestSuffix = ".manifest";
    for (const auto& e : fs::directory_iterator(dataDir, ec)) {
        const std::string file = e.path().filename().string();
        if (!file.ends_with(manifestSuffix) || !e.is_regular_file(ec)) continue;
        const std::string name = file.substr(0, file.size() - manifestSuffix.size());
        // For "abc.manifest" the file "abc" must exist too. A pair such as "x.db" and
        // "x.db.manifest" stays where it is, because "x.db" belongs to the app.
        if (!isSafeBundleName(name) || appsOwn(name) || !fs::is_regular_file(dataDir + "/" + name, ec)) continue;
        // The bundle moves before its manifest. If the second move fails, the bundle is left
        // without a manifest and the next comparison downloads it again.
        fs::rename(dataDir + "/" + name, localPath(name), ec);
        if (!ec) fs::rename(e.path(), localPath(file), ec);
        if (ec) engine::Log::warning("AssetsBundleManager>>> cannot move the copy of ", name, ": ", ec.message());
    }
}

void AssetsBundleManager::update() {
    // Bundles checked in the loading scene appear once a scene with a "Canvas" is on screen.
    if (showPending_ && engine::Engine::current().scenes().find("Canvas")) ShowBundles();
}

void AssetsBundleManager::setProgress(float v) {
    if (auto* s = engine::alive(progress)) s->setValue(v);
}

void AssetsBundleManager::Init() { initTask_ = startTask(InitIE()); }

// The general bundles come first, then the school's own. Both steps also end normally after a
// failed request, so the flag is raised without a connection too.
engine::FrameTask AssetsBundleManager::InitIE() {
    co_await UpdateABIE();
    co_await CustomSchoolIE();
    tint("初始化成功,即将进入");
    LoadSceneMgr::flags().isAndCon = true;
}

void AssetsBundleManager::UpdateAB() { updateTask_ = startTask(UpdateABIE()); }

engine::FrameTask AssetsBundleManager::UpdateABIE() {
    co_await engine::nextFrame();
    std::error_code ec;
    // The main bundle's presence decides the route. Without it there is no list of names to
    // compare, so everything starts from a full download.
    if (fs::exists(localPath(mainABName), ec))
        co_await LocalCheckIE();
    else
        co_await FullDownloadIE();
}

// Follows a request frame by frame to move the progress bar. It ends for a failed request as well
// and then also sets the bar to full, so callers have to check succeeded themselves.
engine::FrameTask AssetsBundleManager::DownloadIE(std::shared_ptr<engine::HttpRequest> req, bool logProgress) {
    webRequest = req;
    while (!req->isDone()) {
        setProgress(req->downloadProgress());
        if (logProgress) engine::Log::log(req->downloadProgress());
        co_await engine::nextFrame();
    }
    setProgress(1.0f);
    // Only the running request is held: a finished download is its caller's to keep or drop.
    if (webRequest == req) webRequest.reset();
}

// Checks a download in three steps before it touches the disk: both requests succeeded, the bytes
// match the manifest's CRC, and the bundle can be opened. If a step fails, it returns false and
// the files on disk are as before.
bool AssetsBundleManager::storeVerified(const std::string& name, const engine::HttpRequest& bundle,
                                        const engine::HttpRequest& manifest) {
    if (!bundle.succeeded() || !manifest.succeeded()) {
        engine::Log::warning("AssetsBundleManager>>> ", name, " was not downloaded (",
                             bundle.succeeded() ? manifest.error() : bundle.error(), "); the local copy stays in use");
        return false;
    }
    if (!BundleManifest::matches(manifest.text(), bundle.bytes())) {
        engine::Log::warning("AssetsBundleManager>>> ", name,
                             " does not match the CRC of its manifest; the local copy stays in use");
        return false;
    }
    std::string error;
    // A trial load from memory; the result is dropped, and callers load the stored copy for use.
    if (!engine::AssetBundle::loadFromMemory(bundle.bytes(), name, error)) {
        engine::Log::warning("AssetsBundleManager>>> ", name, " is not a readable bundle (", error,
                             "); the local copy stays in use");
        return false;
    }
    // The manifest goes last: a bundle without its new manifest is fetched again next time.
    if (!replaceFile(localPath(name), bundle.bytes()) || !replaceFile(localPath(name + ".manifest"), manifest.text())) {
        engine::Log::error("AssetsBundleManager>>> cannot write ", localPath(name));
        return false;
    }
    return true;
}

// Returns null when there is no copy or it does not open. A copy that exists but does not open is
// deleted, so a later check sees it as missing.
std::shared_ptr<engine::AssetBundle> AssetsBundleManager::loadLocal(const std::string& name) {
    std::string error;
    auto ab = engine::AssetBundle::loadFromFile(localPath(name), error);
    if (!ab) engine::Log::warning("AssetsBundleManager>>> cannot load ", name, ": ", error);
    std::error_code ec;
    if (!ab && fs::exists(localPath(name), ec)) {
        // A copy that does not load is no copy. Without the main manifest either, the next check
        // compares every bundle and downloads this one afresh.
        fs::remove(localPath(name + ".manifest"), ec);
        fs::remove(localPath(name), ec);
        fs::remove(localPath(std::string(mainABName) + ".manifest"), ec);
    }
    return ab;
}

// Expects a loaded bundle. The root object carries the bundle's own name; without it the bundle is
// in abDicts but not in abGOLists, which useLocalCopies takes as a sign to load it again.
void AssetsBundleManager::recordBundle(const std::string& name, std::shared_ptr<engine::AssetBundle> ab) {
    abDicts[name] = ab;
    if (auto root = ab->loadAsset(name))
        abGOLists[name] = root;
    else
        engine::Log::warning("AssetsBundleManager>>> bundle ", name, " has no root object");
}

void AssetsBundleManager::loadMainFromLocal() {
    // A main bundle that is still loaded keeps its list. LocalCheckIE resets it before a full
    // download, so that a failed download comes back here and reads the copy on disk.
    if (mainAb && mainAb->isLoaded()) return;
    mainAb = loadLocal(mainABName);
    mainManifest = mainAb ? mainAb->allAssetBundles() : std::nullopt;
    if (mainAb && !mainManifest) engine::Log::warning("AssetsBundleManager>>> the main bundle lists no bundles");
    // Cleared before the check below, so without a readable main bundle no names from an earlier
    // list remain.
    abKeys.clear();
    if (!mainManifest) return;
    for (const auto& n : *mainManifest) {
        if (isSafeBundleName(n))
            abKeys.push_back(n);
        else
            engine::Log::warning("AssetsBundleManager>>> bundle name refused: ", n);
    }
}

// The route without downloads, taken when the CRCs agree or the server gives no usable answer.
// Bundles already loaded with their root are left alone, so repeated checks do not load them
// again.
void AssetsBundleManager::useLocalCopies() {
    loadMainFromLocal();
    for (const auto& name : abKeys) {
        if (abDicts.count(name) && abGOLists.count(name)) continue;
        // Recorded without its root object: load it afresh rather than twice.
        if (auto it = abDicts.find(name); it != abDicts.end()) {
            it->second->unload(true);
            abDicts.erase(it);
        }
        if (auto ab = loadLocal(name)) recordBundle(name, ab);
    }
    ShowBundles();
}

engine::FrameTask AssetsBundleManager::LocalCheckIE() {
    co_await engine::nextFrame();
    const std::string localCrc = crcOf(readText(localPath(std::string(mainABName) + ".manifest")));
    auto req = BackendApi::Get(aBUrl + mainABName + ".manifest");
    co_await engine::waitFor(req);
    std::optional<std::string> serverCrc;
    if (req->succeeded()) serverCrc = BundleManifest::crcField(req->text());
    if (!serverCrc) {
        // The server cannot tell what is current: what is here stays in use.
        engine::Log::warning("AssetsBundleManager>>> no readable main manifest from the server (",
                             req->succeeded() ? "unreadable" : req->error(), "); the local copies stay in use");
        useLocalCopies();
        co_return;
    }
    // Says only that something changed, not what: FullDownloadIE then finds the bundles concerned.
    // A missing or damaged local manifest ends up here as well.
    if (*serverCrc != localCrc) {
        if (mainAb) mainAb->unload(true);
        mainAb.reset();
        mainManifest.reset();
        engine::Log::log("正在从服务器下拉最新数据");
        co_await FullDownloadIE();
        co_return;
    }
    engine::Log::log("主包版本相同无需更新");
    useLocalCopies();
}

engine::FrameTask AssetsBundleManager::FullDownloadIE() {
    // Both files are needed before anything is judged, since the manifest holds the CRC the bundle
    // is checked against.
    auto bundleReq = BackendApi::Get(aBUrl + mainABName, engine::ReplyKind::Bundle);
    co_await DownloadIE(bundleReq, false);
    engine::Log::log("ab resources download is done");
    auto manifestReq = BackendApi::Get(aBUrl + mainABName + ".manifest");
    co_await engine::waitFor(manifestReq);

    std::shared_ptr<engine::AssetBundle> fresh;
    if (bundleReq->succeeded() && manifestReq->succeeded() &&
        BundleManifest::matches(manifestReq->text(), bundleReq->bytes())) {
        std::string error;
        fresh = engine::AssetBundle::loadFromMemory(bundleReq->bytes(), mainABName, error);
    }
    // Nothing has been replaced in memory or on disk at this point, so a failure can still turn to
    // the local copies.
    if (!fresh || !fresh->allAssetBundles()) {
        std::string why = !bundleReq->succeeded()     ? bundleReq->error()
                          : !manifestReq->succeeded() ? manifestReq->error()
                                                      : "it does not match its manifest";
        engine::Log::warning("AssetsBundleManager>>> the main bundle did not arrive whole (", why,
                             "); the local copies stay in use");
        useLocalCopies();
        co_return;
    }
    // From here the new list is used for this session, even if the main bundle is not stored
    // later.
    mainAb = fresh;
    mainManifest = fresh->allAssetBundles();
    abKeys.clear();
    for (const auto& n : *mainManifest) {
        if (isSafeBundleName(n))
            abKeys.push_back(n);
        else
            engine::Log::warning("AssetsBundleManager>>> bundle name refused: ", n);
    }

    auto changed = std::make_shared<std::vector<std::string>>();
    // One flag for the check and the downloads: either can clear it and neither sets it again. It
    // is shared so that the coroutines can report through it.
    auto allStored = std::make_shared<bool>(true);
    co_await SecondaryCheckIE(changed, allStored);
    engine::Log::log("需要更新的分包数量:", changed->size());
    co_await SecondaryDownloadIE(*changed, allStored);
    // The main bundle is stored only once every bundle it names has arrived, so a cut download
    // is checked again at the next start.
    if (*allStored) storeVerified(mainABName, *bundleReq, *manifestReq);

    for (const auto& name : abKeys) {
        // Each listed bundle is unloaded and loaded again from disk, changed or not. One whose
        // download failed comes from its older copy, if there is one.
        if (auto it = abDicts.find(name); it != abDicts.end()) {
            it->second->unload(true);
            abDicts.erase(it);
            abGOLists.erase(name);
        }
        if (auto ab = loadLocal(name)) recordBundle(name, ab);
    }
    ShowBundles();
}

engine::FrameTask AssetsBundleManager::SecondaryCheckIE(std::shared_ptr<std::vector<std::string>> changed,
                                                        std::shared_ptr<bool> allChecked) {
    for (const auto& name : abKeys) {
        engine::Log::log(name);
        auto local = readText(localPath(name + ".manifest"));
        std::error_code ec;
        // A bundle without its manifest, or a manifest without its bundle, counts as changed
        // without asking the server.
        if (!local || !fs::exists(localPath(name), ec)) {
            changed->push_back(name);
            continue;
        }
        auto req = BackendApi::Get(aBUrl + name + ".manifest");
        co_await engine::waitFor(req);
        if (!req->succeeded()) {
            // Unknown whether it changed: the main bundle stays as it was, so it is checked again.
            engine::Log::warning("AssetsBundleManager>>> no manifest of ", name, " (", req->error(), ")");
            *allChecked = false;
            continue;
        }
        // The optional values are compared as they are, so a CRC that can be read on one side only
        // also counts as changed.
        if (BundleManifest::crcField(req->text()) != BundleManifest::crcField(*local)) changed->push_back(name);
    }
}

// Takes its list by value, because the coroutine goes on using it across waits. One failed bundle
// does not stop the others; it only keeps the main bundle from being stored, so the next check
// takes the full route again.
engine::FrameTask AssetsBundleManager::SecondaryDownloadIE(std::vector<std::string> names,
                                                           std::shared_ptr<bool> allStored) {
    for (const auto& name : names) {
        engine::Log::log(aBUrl + name);
        auto bundleReq = BackendApi::Get(aBUrl + name, engine::ReplyKind::Bundle);
        co_await DownloadIE(bundleReq, false);
        auto manifestReq = BackendApi::Get(aBUrl + name + ".manifest");
        co_await engine::waitFor(manifestReq);
        if (storeVerified(name, *bundleReq, *manifestReq))
            engine::Log::log("分包:", name, "下载完成...");
        else
            *allStored = false;
    }
}

// Without a "Canvas" the request is only noted, and update repeats the call once one is found.
// With it, each root object is instantiated again and takes the place of the object of the same
// name.
void AssetsBundleManager::ShowBundles() {
    auto& scenes = engine::Engine::current().scenes();
    engine::GameObject* canvas = scenes.find("Canvas");
    if (!canvas) {
        showPending_ = true;
        return;
    }
    showPending_ = false;
    for (const auto& [name, root] : abGOLists) {
        if (auto* old = canvas->find(name)) {
            // Renamed before it is destroyed, so that a lookup by the bundle's name no longer
            // meets the outgoing object.
            old->setName(name + " (replaced)");
            old->destroy();
        }
        // An object of that name may also stand outside the canvas; it would otherwise remain
        // beside the new one.
        if (auto* old = scenes.find(name)) old->destroy();
        if (auto copy = engine::instantiate(*root, canvas)) {
            // Later calls find the object to replace by this name, so it has to be the plain
            // bundle name.
            copy->setName(name);
            engine::Log::log("AssetsBundleManager>>> ", name, " is shown under Canvas");
        } else
            engine::Log::warning("AssetsBundleManager>>> the root object of ", name, " is gone");
    }
}

// Loads from disk only and does not ask the server. Null means the name was refused, the copy does
// not load or the bundle has no root object.
std::shared_ptr<engine::BundleAsset> AssetsBundleManager::LoadCustomSchoolAsset_Local(const std::string& name) {
    if (!isSafeBundleName(name)) {
        engine::Log::warning("AssetsBundleManager>>> bundle name refused: ", name);
        return nullptr;
    }
    auto ab = loadLocal(name);
    if (!ab) {
        engine::Log::log("请在loadscene更新本地资源");
        return nullptr;
    }
    abDicts[name] = ab;
    auto root = ab->loadAsset(name);
    if (!root) {
        engine::Log::warning("AssetsBundleManager>>> bundle ", name, " has no root object");
        return nullptr;
    }
    abGOLists[name] = root;
    return root;
}

void AssetsBundleManager::UpdateAssetBundleByName(std::string name, Done done) {
    startTask(UpdateByNameIE(std::move(name), std::move(done)));
}

// Brings one bundle up to date and hands its root object to done, or null if there is none to
// give. Each return path calls finish once, which CustomSchoolIE relies on to let the start go on.
engine::FrameTask AssetsBundleManager::UpdateByNameIE(std::string name, Done done) {
    // The reference stays valid across the waits because done lives in the coroutine's own frame.
    auto finish = [&done](std::shared_ptr<engine::BundleAsset> root) {
        if (done) done(std::move(root));
    };
    if (!isSafeBundleName(name)) {
        engine::Log::warning("UpdateAssetBundleByName>>> bundle name refused: ", name);
        finish(nullptr);
        co_return;
    }
    if (temAssetBundle) temAssetBundle->unload(true);
    temAssetBundle.reset();
    // The loaded bundle and its root are given up before the server is asked, so the paths below
    // load from disk or download.
    if (auto it = abDicts.find(name); it != abDicts.end()) {
        it->second->unload(true);
        abDicts.erase(it);
        abGOLists.erase(name);
        engine::Log::log("缓存中已有资源,进行覆盖操作");
    }
    const bool haveLocal = fs::exists(localPath(name + ".manifest"));
    if (haveLocal) {
        auto localText = readText(localPath(name + ".manifest"));
        auto localCrc = localText ? BundleManifest::crcField(*localText) : std::nullopt;
        if (!localCrc) engine::Log::log("本地manifest已损坏...");
        auto req = BackendApi::Get(aBUrl + name + ".manifest");
        co_await engine::waitFor(req);
        std::optional<std::string> serverCrc;
        if (req->succeeded()) serverCrc = BundleManifest::crcField(req->text());
        // With CRC 12 on both sides the local copy is used; with 13 on the server, or an
        // unreadable local manifest, the download follows. If the server gives no CRC, the local
        // copy is used without a comparison.
        if (!serverCrc || *serverCrc == localCrc.value_or("")) {
            if (!serverCrc)
                engine::Log::warning("UpdateAssetBundleByName>>> no readable manifest of ", name,
                                     " from the server; the local copy stays in use");
            if (auto root = LoadCustomSchoolAsset_Local(name)) {
                finish(root);
                co_return;
            }
            // Reached when the local copy did not load. If the server did state a CRC, it is
            // reachable and the code goes on to download; otherwise there is nothing left to try.
            if (!serverCrc) {
                finish(nullptr);
                co_return;
            }
        }
    }
    if (auto* s = engine::alive(progress)) s->gameObject()->setActive(true);
    auto bundleReq = BackendApi::Get(aBUrl + name, engine::ReplyKind::Bundle);
    co_await DownloadIE(bundleReq, true);
    auto manifestReq = BackendApi::Get(aBUrl + name + ".manifest");
    co_await DownloadIE(manifestReq, true);
    if (!storeVerified(name, *bundleReq, *manifestReq)) {
        // The older copy serves when the download is refused, but only if a manifest was here at
        // the start.
        finish(haveLocal ? LoadCustomSchoolAsset_Local(name) : nullptr);
        co_return;
    }
    auto ab = loadLocal(name);
    if (!ab) {
        finish(nullptr);
        co_return;
    }
    // The same bundle is also entered in abDicts, so unloading it through one of the two affects
    // the other.
    temAssetBundle = ab;
    recordBundle(name, ab);
    auto it = abGOLists.find(name);
    finish(it == abGOLists.end() ? nullptr : it->second);
}

void AssetsBundleManager::CheckCustomSchool() { startTask(CustomSchoolIE()); }

// Looks up the current school in the server's list and updates its bundle if it has one. The flag
// isAndCon is raised on each path, by the callback in the last case.
engine::FrameTask AssetsBundleManager::CustomSchoolIE() {
    auto req = BackendApi::Get(SoDataManager::Url(UrlKey::Customschool));
    co_await engine::waitFor(req);
    engine::Log::log("curSchoolName:", curSchoolName);
    auto reply = engine::parseJson(req->text());
    const engine::Json* list = nullptr;
    // The pointer leads into reply, which has to stay alive as long as the list is read.
    if (reply && reply->is_object())
        if (auto it = reply->find("customschool"); it != reply->end() && it->is_array()) list = &*it;
    if (!list) {
        // What the child's school is stays as it was stored.
        engine::Log::warning("CheckCustomSchool>>> unreadable reply: ", req->succeeded() ? req->text() : req->error());
        LoadSceneMgr::flags().isAndCon = true;
        co_return;
    }
    std::optional<std::string> suffix;
    for (const auto& e : *list) {
        // The first entry with the current school's name decides. An empty current name matches
        // nothing, even an entry that has no "schoolname".
        if (e.is_object() && e.value("schoolname", std::string()) == curSchoolName && !curSchoolName.empty()) {
            suffix = e.value("suffixurl", std::string());
            break;
        }
    }
    auto& settings = engine::Engine::current().settings();
    // A refused name is treated like no entry at all, so the setting below goes to 0 and nothing
    // is downloaded.
    if (suffix && !isSafeBundleName(*suffix)) {
        engine::Log::warning("CheckCustomSchool>>> bundle name refused: ", *suffix);
        suffix.reset();
    }
    if (!suffix) {
        // Only the switch is cleared; a bundle name stored earlier stays in the settings.
        settings.setInt("isCustomSchool", 0);
        LoadSceneMgr::flags().isAndCon = true;
        co_return;
    }
    std::string name = *suffix;
    // Runs when the update has ended, whatever its result, so a failed download does not hold up
    // the start. The name is captured by value because the callback is moved into another
    // coroutine.
    Done whenDone = [this, name](std::shared_ptr<engine::BundleAsset>) {
        tint("正在更新资源...");
        if (temAssetBundle) temAssetBundle->unload(true);
        tint("无可更新资源");
        auto& s = engine::Engine::current().settings();
        s.setInt("isCustomSchool", 1);
        s.setString("CustomSchoolABName", name);
        tint("即将进入");
        LoadSceneMgr::flags().isAndCon = true;
    };
    co_await UpdateByNameIE(name, std::move(whenDone));
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::AssetsBundleManager)
ENGINE_HANDLER(pibo::AssetsBundleManager, UpdateAB)
ENGINE_HANDLER(pibo::AssetsBundleManager, CheckCustomSchool)
