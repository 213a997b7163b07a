/*
 * Runs AssetsBundleManager against a real in-process server and checks what it downloads, keeps
 * and shows. Tests build bundles with BundleWriter, put them on the server through its admin
 * route, run UpdateAB and then look at four things: the local files, the copies under Canvas, the
 * server's request log and the app's log lines. The main bundle "Android" lists the other bundles
 * with their CRCs, and its local copy may advance only after theirs, since an unchanged main
 * bundle ends the check early. CustomSchoolTest adds a server restarted with its own school list.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/startup/AssetsBundleManager.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/SceneManager.h"
#include "engine/net/HttpClient.h"
#include "engine/store/SettingsStore.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/StartupFixture.h"

namespace {

namespace fs = std::filesystem;
using pibo::AssetsBundleManager;

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a failed
// comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A panel bundle like the shipped ones, whose root object shows `text`.
std::string panelBundle(const std::string& name, const std::string& text) {
    // Tests build the same bundle a second time and compare it with the stored file, so equal
    // arguments have to give equal bytes. The child is called Notice because shown() looks for
    // that name.
    engine::BundleWriter w;
    w.addObject(
        name,
        engine::Json{{"name", name},
                     {"children",
                      engine::Json::array({engine::Json{
                          {"name", "Notice"},
                          {"components", engine::Json::array({engine::Json{{"type", "Text"}, {"text", text}}})}}})}});
    std::string bytes, error;
    EXPECT_TRUE(w.finish(bytes, error)) << error;
    return bytes;
}

// names[i] belongs to bundles[i], so both lists need the same order and length. The CRC is taken
// from the very bytes that are served; a new text in one panel therefore changes the main bundle
// as well.
std::string mainBundle(const std::vector<std::string>& names, const std::vector<std::string>& bundles) {
    std::vector<uint32_t> crcs;
    for (const auto& b : bundles) crcs.push_back(engine::BundleManifest::crc32(b));
    engine::BundleWriter w;
    w.listBundles(names, crcs);
    std::string bytes, error;
    EXPECT_TRUE(w.finish(bytes, error)) << error;
    return bytes;
}

// Sets up an engine with a Canvas and a running manager on top of StartupFixture. Some tests call
// TearDown() and SetUp() themselves to act out an app restart on the same data directory; they end
// with SetUp(), so gtest's own TearDown() has something to take down.
class BundleTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // The school name is static and would carry over from an earlier test.
        AssetsBundleManager::curSchoolName.clear();
        eng->scenes().createScene("officalScene");
        canvas = engine::GameObject::create("Canvas");
        auto o = engine::GameObject::create("AssetsBundleManager");
        o->addComponent<AssetsBundleManager>();
        eng->tick(1.0 / 60);
        ASSERT_NE(mgr(), nullptr);
    }
    AssetsBundleManager* mgr() { return AssetsBundleManager::Instance(); }
    // Downloaded copies live in the bundles folder, apart from the app's own files, which
    // dataFile() reaches. For settings.db the two give data/bundles/settings.db and
    // data/settings.db.
    std::string local(const std::string& name) const { return dir.file("data") + "/bundles/" + name; }
    std::string dataFile(const std::string& name) const { return dir.file("data") + "/" + name; }

    int requestsTo(const std::string& path) {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get("/__admin/requests?limit=1000&path=" + path);
        EXPECT_TRUE(res && res->status == 200);
        // -1 stands for no reply, so that a failed query cannot pass for a count of zero.
        return res ? int(nlohmann::json::parse(res->body)["data"]["requests"].size()) : -1;
    }
    // Puts a bundle and its manifest in front of the built ones.
    void serve(const std::string& name, const std::string& bytes) {
        httplib::Client c("127.0.0.1", server->port());
        auto a = c.Post("/__admin/bundle?name=" + name, bytes, "application/octet-stream");
        ASSERT_TRUE(a && a->status == 200);
        // The manifest is computed from the same bytes, so its CRC fits even when the content
        // itself is bad; a mismatch has to come from a fault.
        auto b =
            c.Post("/__admin/bundle?name=" + name + ".manifest", engine::BundleManifest::write(bytes), "text/plain");
        ASSERT_TRUE(b && b->status == 200);
    }
    // The next version of the content: uipanel shows `text`, and the main bundle changes with it.
    void publishPanel(const std::string& text) {
        const std::string panel = panelBundle("uipanel", text);
        serve("uipanel", panel);
        // The main bundle carries the CRC of this panel. Without it the manager would see an
        // unchanged main bundle and not look at uipanel.
        serve("Android", mainBundle({"uipanel"}, {panel}));
    }
    // Runs UpdateAB to its end (its last step places the bundles under Canvas).
    void update() {
        // UpdateAB only starts the work; the downloads go on while the engine runs, so the end is
        // read from isUpdating().
        mgr()->UpdateAB();
        ASSERT_TRUE(runAnswered([&] { return !mgr()->isUpdating(); }));
        eng->runFor(0.1);  // deferred destruction of replaced copies
    }
    // The copies of bundle `name` under Canvas and the text the first one shows.
    std::pair<int, std::string> shown(const std::string& name) {
        int n = 0;
        std::string text;
        for (auto& c : canvas->children()) {
            // A replaced copy can stay among the children until its deferred destruction, so it is
            // not counted. With one destroyed and one live copy the result is 1 and the live one's
            // text; with none it is 0 and an empty text.
            if (c->isDestroyed() || c->name() != name) continue;
            if (n++ == 0)
                if (auto* t = c->find("Notice")) text = t->getComponent<engine::Text>()->text();
        }
        return {n, text};
    }
    bool logged(const std::string& fragment) const {
        // Looks through all collected lines, so a match may stem from an earlier step of the same
        // test.
        for (auto& l : logs->lines())
            if (l.text.find(fragment) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<engine::GameObject> canvas;
};

TEST_F(BundleTest, WithNoLocalFilesEverythingIsDownloadedAndEveryRootIsPlacedUnderCanvas) {
    update();
    for (const char* f : {"Android", "Android.manifest", "uipanel", "uipanel.manifest"})
        EXPECT_TRUE(fs::exists(local(f))) << f;
    // The .part name is used while a download is under way and must not outlive it.
    EXPECT_FALSE(fs::exists(local("uipanel.part")));
    EXPECT_TRUE(engine::BundleManifest::matches(readFile(local("uipanel.manifest")), readFile(local("uipanel"))));
    EXPECT_EQ(shown("uipanel"), std::make_pair(1, std::string("今天也要和Pibo一起加油哦!")));
    EXPECT_EQ(mgr()->abKeys, std::vector<std::string>{"uipanel"});
    EXPECT_EQ(mgr()->webRequest, nullptr) << "no finished download is held for the rest of the run";
    EXPECT_TRUE(logged("ab resources download is done"));
    EXPECT_TRUE(logged("分包:uipanel下载完成..."));
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), 1);
    // The school's bundle is not one of the main bundle's.
    EXPECT_EQ(requestsTo("/AssetBundles/Android/xingguang"), 0);
}

TEST_F(BundleTest, AMatchingCrcIsNotDownloadedAgainAndTheCopyOnScreenIsReplacedNotDuplicated) {
    update();
    // Baselines after the first run: the two further runs must add no request to either count.
    const int bundleGets = requestsTo("/AssetBundles/Android/uipanel");
    const int mainGets = requestsTo("/AssetBundles/Android/Android");
    update();
    update();
    EXPECT_TRUE(logged("主包版本相同无需更新"));
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), bundleGets);
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel.manifest"), 1) << "an unchanged main skips the secondary check";
    EXPECT_EQ(requestsTo("/AssetBundles/Android/Android"), mainGets);
    EXPECT_EQ(shown("uipanel").first, 1);

    // A new main bundle that also lists a bundle with the same CRC: only the new one comes.
    const std::string panel = readFile(local("uipanel"));
    // uipanel is listed with the bytes of the local copy, so its CRC equals the stored one, while
    // extra has no local copy at all.
    const std::string extra = panelBundle("extra", "新的");
    serve("extra", extra);
    serve("Android", mainBundle({"uipanel", "extra"}, {panel, extra}));
    update();
    EXPECT_TRUE(logged("正在从服务器下拉最新数据"));
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), bundleGets);
    EXPECT_EQ(requestsTo("/AssetBundles/Android/extra"), 1);
    EXPECT_EQ(shown("uipanel").first, 1);
    EXPECT_EQ(shown("extra"), std::make_pair(1, std::string("新的")));
}

TEST_F(BundleTest, ABundleWhoseCrcDiffersIsDownloadedAgain) {
    update();
    publishPanel("第二版");
    update();
    // One request from the first install and one for the second version.
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), 2);
    EXPECT_EQ(shown("uipanel"), std::make_pair(1, std::string("第二版")));
    EXPECT_EQ(readFile(local("uipanel")), panelBundle("uipanel", "第二版"));
    // A local manifest that is gone counts as changed.
    fs::remove(local("uipanel.manifest"));
    // A new version is published as well, because with an unchanged main bundle the manifest of
    // uipanel would not be checked.
    publishPanel("第三版");
    update();
    EXPECT_EQ(shown("uipanel").second, "第三版");
}

TEST_F(BundleTest, ADownloadThatFailsLeavesTheOldBundleInUseAndIsTriedAgainNextTime) {
    update();
    const std::string old = readFile(local("uipanel"));
    // If the main manifest moved on although a listed bundle had failed, the next check would find
    // the main bundle unchanged and the new uipanel would not be fetched.
    const std::string oldMain = readFile(local("Android.manifest"));
    struct Case {
        const char* path;
        const char* fault;
        int count = 1;
    };
    // The HTTP client tries a dropped keep-alive connection once more, so a drop takes two.
    const Case cases[] = {
        {"/AssetBundles/Android/uipanel", "drop", 2},
        {"/AssetBundles/Android/uipanel", "http500"},
        {"/AssetBundles/Android/uipanel", "garbage"},              // complete, but not what the manifest says
        {"/AssetBundles/Android/uipanel.manifest", "garbage", 2},  // the check and the download
        {"/AssetBundles/Android/uipanel.manifest", "http500", 2},
        {"/AssetBundles/Android/Android", "drop", 2},
        {"/AssetBundles/Android/Android", "garbage"},
        {"/AssetBundles/Android/Android.manifest", "http500"},
        {"/AssetBundles/Android/Android.manifest", "drop", 2},
        {"/AssetBundles/Android/Android.manifest", "garbage"},
    };
    int version = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault);
        // Each case gets a version of its own, so there is something new to download every time;
        // old stays the expected content because none of them gets through.
        publishPanel("版本" + std::to_string(++version));
        fault(c.path, c.fault, c.count);
        update();
        EXPECT_EQ(readFile(local("uipanel")), old);
        EXPECT_EQ(readFile(local("Android.manifest")), oldMain) << "the main bundle waits for its bundles";
        EXPECT_EQ(shown("uipanel"), std::make_pair(1, std::string("今天也要和Pibo一起加油哦!")));
        EXPECT_FALSE(fs::exists(local("uipanel.part")));
        // A case may not use up its fault count, for example when an earlier step already failed;
        // what is left would hit the next case.
        httplib::Client(("127.0.0.1"), server->port()).Post("/__admin/fault/clear", "{}", "application/json");
    }
    // Without the fault the next check brings the new version.
    update();
    // The ten cases published ten versions, so the text is 版本10: the skipped ones in between are
    // not fetched afterwards.
    EXPECT_EQ(shown("uipanel").second, "版本" + std::to_string(version));
}

TEST_F(BundleTest, ADownloadCutInTheMiddleLeavesTheOldBundleInUse) {
    update();
    const std::string old = readFile(local("uipanel"));
    publishPanel("断开");
    CuttingProxy proxy(server->port(), "/AssetBundles/Android/uipanel");
    const std::string direct = mgr()->aBUrl;
    // Only the manager goes through the proxy; the test's own requests still use the server's
    // port, and direct keeps the old address for the second half.
    mgr()->aBUrl = proxy.url() + "/AssetBundles/Android/";
    update();
    EXPECT_TRUE(logged("uipanel was not downloaded"));
    EXPECT_EQ(readFile(local("uipanel")), old);
    EXPECT_FALSE(fs::exists(local("uipanel.part")));
    EXPECT_EQ(shown("uipanel"), std::make_pair(1, std::string("今天也要和Pibo一起加油哦!")));
    // The main bundle was held back, so the next start checks again and gets it whole.
    mgr()->aBUrl = direct;
    update();
    EXPECT_EQ(shown("uipanel").second, "断开");
}

TEST_F(BundleTest, AStalledDownloadKeepsTheOldBundleUntilItHasArrived) {
    update();
    publishPanel("慢慢来");
    fault("/AssetBundles/Android/uipanel", "stall", 1, 1500);
    mgr()->UpdateAB();
    // Half a second in, the download is still stalled: the old text must be on screen and the new
    // bytes not yet under the final name.
    eng->runFor(0.5);
    EXPECT_EQ(shown("uipanel").second, "今天也要和Pibo一起加油哦!");
    EXPECT_NE(readFile(local("uipanel")), panelBundle("uipanel", "慢慢来"));
    // Waits for the text itself, since the placement under Canvas is what the late download has to
    // lead to.
    ASSERT_TRUE(runAnswered([&] { return shown("uipanel").second == "慢慢来"; }));
}

TEST_F(BundleTest, ABundleNameThatWouldLeaveTheDataDirectoryIsRefused) {
    for (const char* name : {"../x", "..", "/etc/passwd", "a/b", "a\\b", "", "x/../../y", "C:x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AssetsBundleManager::isSafeBundleName(name));
        bool called = false;
        // Starts as a real object, so that a null afterwards can only have come from the callback.
        std::shared_ptr<engine::BundleAsset> got = std::make_shared<engine::BundleAsset>("", "", std::nullopt, "");
        mgr()->UpdateAssetBundleByName(name, [&](std::shared_ptr<engine::BundleAsset> root) {
            called = true;
            got = root;
        });
        ASSERT_TRUE(runAnswered([&] { return called; }));
        EXPECT_EQ(got, nullptr);
        EXPECT_TRUE(logged(std::string("bundle name refused: ") + name));
    }
    // Dots, hyphens and non-ASCII letters are fine inside a name; ".." as a whole is what gets
    // refused above.
    for (const char* name : {"xingguang", "school-2.v1", "星光"})
        EXPECT_TRUE(AssetsBundleManager::isSafeBundleName(name));
    httplib::Client c("127.0.0.1", server->port());
    auto res = c.Get("/__admin/requests?limit=1000");
    ASSERT_TRUE(res);
    const auto log = nlohmann::json::parse(res->body);
    // Nothing in this test asks for a good bundle, so a single path under /AssetBundles/ would
    // mean that a refused name had reached the network.
    for (auto& r : log["data"]["requests"])
        EXPECT_EQ(r["path"].get<std::string>().find("/AssetBundles/"), std::string::npos) << r["path"];
    // From the data directory, "../x" would end up here, one level above it.
    EXPECT_FALSE(fs::exists(dir.file("x")));
}

TEST_F(BundleTest, NoBundleNameReachesTheAppsOwnFiles) {
    eng->settings().setString("kept", "before");
    const std::string panel = panelBundle("uipanel", "你好");
    // Named like the app's settings database, with valid content and a valid manifest, so that
    // only the separate folder keeps the two files apart.
    const std::string hostile = panelBundle("settings.db", "x");
    serve("uipanel", panel);
    serve("settings.db", hostile);
    serve("Android", mainBundle({"uipanel", "settings.db"}, {panel, hostile}));
    update();
    EXPECT_EQ(readFile(local("settings.db")), hostile) << "kept as a bundle like any other";
    // rfind with position 0 tests for a prefix; this is the text that every SQLite database file
    // begins with.
    EXPECT_EQ(readFile(dataFile("settings.db")).rfind("SQLite format 3", 0), 0u) << "the settings database stays";
    eng->settings().setString("after", "1");
    EXPECT_EQ(eng->settings().getString("kept"), "before");
    TearDown();
    // The restart opens the database from disk again, which shows that the values were really
    // stored and not just held in memory.
    SetUp();
    EXPECT_EQ(eng->settings().getString("kept"), "before");
    EXPECT_EQ(eng->settings().getString("after"), "1");
}

TEST_F(BundleTest, CopiesKeptBesideTheAppsFilesMoveToTheBundleFolderOnce) {
    update();
    const std::string panel = readFile(local("uipanel"));
    // The layout of before: every copy directly in the data directory.
    TearDown();
    // Done while the app is down, so the next SetUp() finds the old layout as a starting app
    // would.
    for (const char* f : {"Android", "Android.manifest", "uipanel", "uipanel.manifest"})
        fs::rename(local(f), dataFile(f));
    // Removes an empty folder only and throws otherwise, so the four files moved above must be all
    // there was.
    fs::remove(dir.file("data") + "/bundles");
    // With a manifest beside it, settings.db looks like an old bundle copy; it has to stay where
    // it is all the same.
    std::ofstream(dataFile("settings.db.manifest")) << "ManifestFileVersion: 0\nCRC: 1\n";
    SetUp();
    for (const char* f : {"Android", "Android.manifest", "uipanel", "uipanel.manifest"}) {
        EXPECT_TRUE(fs::exists(local(f))) << f;
        EXPECT_FALSE(fs::exists(dataFile(f))) << f;
    }
    EXPECT_TRUE(fs::exists(dataFile("settings.db"))) << "the app's own files stay";
    update();
    EXPECT_TRUE(logged("主包版本相同无需更新"));
    // The server started by SetUp() counts from zero, so the moved copy was accepted without a
    // download.
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), 0);
    EXPECT_EQ(readFile(local("uipanel")), panel);
    EXPECT_EQ(shown("uipanel").first, 1);
}

// A bundle that does not load (here an object tree nested 60,000 deep) is refused and logged; a
// local copy like it is dropped, and the app goes on and fetches a good one.
TEST_F(BundleTest, ABundleThatDoesNotLoadIsNeitherKeptNorUsed) {
    // Two levels would read {"children":[{"children":[{}]}]}. The result is well-formed JSON of
    // 900,002 bytes in which only the depth is out of the ordinary.
    std::string deepTree;
    for (int i = 0; i < 60000; ++i) deepTree += "{\"children\":[";
    deepTree += "{}";
    for (int i = 0; i < 60000; ++i) deepTree += "]}";
    engine::BundleWriter w;
    w.addFile("uipanel.prefab", deepTree);
    std::string deep, error;
    ASSERT_TRUE(w.finish(deep, error)) << error;

    update();
    const std::string good = readFile(local("uipanel"));
    // Such bytes already stored as the copy (as a client from before this check kept them).
    std::ofstream(local("uipanel"), std::ios::binary | std::ios::trunc) << deep;
    // The manifest fits the bad bytes, so the CRC comparison finds nothing and the failure has to
    // show when the bundle is loaded.
    std::ofstream(local("uipanel.manifest"), std::ios::trunc) << engine::BundleManifest::write(deep);
    // Without the entries in memory the manager has to load from the local file.
    mgr()->abDicts.clear();
    mgr()->abGOLists.clear();
    update();
    EXPECT_TRUE(logged("cannot load uipanel"));
    EXPECT_FALSE(fs::exists(local("uipanel")));
    EXPECT_EQ(mgr()->abDicts.count("uipanel"), 0u);
    // The next check fetches it again.
    update();
    EXPECT_EQ(readFile(local("uipanel")), good);
    // The first install and this one; the run that dropped the bad copy did not ask for the
    // bundle.
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), 2);

    // Served as a new version: refused, and the good copy stays in use.
    serve("uipanel", deep);
    // The main bundle lists the CRC of these bytes, so the download passes as complete and is
    // refused only because it cannot be read.
    serve("Android", mainBundle({"uipanel"}, {deep}));
    update();
    EXPECT_TRUE(logged("uipanel is not a readable bundle"));
    EXPECT_EQ(readFile(local("uipanel")), good);
    EXPECT_EQ(shown("uipanel"), std::make_pair(1, std::string("今天也要和Pibo一起加油哦!")));
}

TEST_F(BundleTest, OneBundleByNameIsFetchedOnceAndThenLoadedFromTheLocalCopy) {
    std::shared_ptr<engine::BundleAsset> root;
    int calls = 0;
    auto fetch = [&] {
        // Compared with calls below, so each fetch waits for its own callback and not for one that
        // came before.
        const int before = calls;
        mgr()->UpdateAssetBundleByName("xingguang", [&](std::shared_ptr<engine::BundleAsset> r) {
            root = r;
            ++calls;
        });
        ASSERT_TRUE(runAnswered([&] { return calls == before + 1; }));
    };
    fetch();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "xingguang");
    EXPECT_TRUE(fs::exists(local("xingguang")));
    fetch();
    EXPECT_TRUE(logged("缓存中已有资源,进行覆盖操作"));
    EXPECT_EQ(requestsTo("/AssetBundles/Android/xingguang"), 1);
    // The server's manifest is asked for each time and compared with the local one; only a
    // difference leads to the bundle itself, hence two against one.
    EXPECT_EQ(requestsTo("/AssetBundles/Android/xingguang.manifest"), 2);

    // A broken local manifest reads as an empty CRC: the bundle comes again.
    std::ofstream(local("xingguang.manifest"), std::ios::trunc) << "broken";
    fetch();
    EXPECT_TRUE(logged("本地manifest已损坏..."));
    EXPECT_EQ(requestsTo("/AssetBundles/Android/xingguang"), 2);
    ASSERT_TRUE(root);

    // A newer version cut in the middle: the old copy is what `done` gets.
    const std::string before = readFile(local("xingguang"));
    serve("xingguang", panelBundle("xingguang", "新校徽"));
    fault("/AssetBundles/Android/xingguang", "drop", 2);
    fetch();
    EXPECT_EQ(readFile(local("xingguang")), before);
    ASSERT_TRUE(root);
    // The failed download must not have released the copy that is handed out in its place.
    EXPECT_FALSE(root->unloaded());
}

// The custom-school check against a school list with names from the seed.
class CustomSchoolTest : public BundleTest {
protected:
    // Takes the project's seed, exchanges only the school list and restarts the server with it.
    // The address has to be set again after that, and aBUrl with it, because the manager keeps its
    // own copy of the bundle URL.
    void seedSchools(const nlohmann::json& schools) {
        auto seed = nlohmann::json::parse(readFile(std::string(PIBO_SOURCE_DIR) + "/config/server/seed.json"));
        seed["settings"]["customSchools"] = schools;
        std::ofstream(dir.file("seed.json")) << seed.dump();
        server.stop();
        auto so = pibo::test::InProcessServer::defaults();
        so.seedFile = dir.file("seed.json");
        const std::string serving = server.start(so);
        // start() returns an empty text on success and otherwise the reason.
        ASSERT_TRUE(serving.empty()) << serving;
        pibo::AppConfig::Instance()->setBackend(server->baseUrl());
        mgr()->aBUrl = pibo::AppConfig::Instance()->str("bundles", "url");
    }
    void check() {
        // Cleared first: a flag left true by an earlier check would end the wait before this one
        // had done anything.
        pibo::LoadSceneMgr::flags().isAndCon = false;
        mgr()->CheckCustomSchool();
        ASSERT_TRUE(runAnswered([] { return pibo::LoadSceneMgr::flags().isAndCon; }));
    }
};

TEST_F(CustomSchoolTest, TheChildsSchoolGetsItsBundleAndOtherSchoolsNone) {
    // The other school comes first in the list, so taking the first entry instead of the matching
    // one would fetch uipanel.
    seedSchools({{{"schoolname", "别的学校"}, {"suffixurl", "uipanel"}},
                 {{"schoolname", "星光实验小学"}, {"suffixurl", "xingguang"}}});
    AssetsBundleManager::curSchoolName = "星光实验小学";
    check();
    EXPECT_EQ(eng->settings().getInt("isCustomSchool", -1), 1);
    EXPECT_EQ(eng->settings().getString("CustomSchoolABName"), "xingguang");
    EXPECT_TRUE(fs::exists(local("xingguang")));
    EXPECT_EQ(requestsTo("/AssetBundles/Android/uipanel"), 0);

    AssetsBundleManager::curSchoolName = "Pibo小学";
    check();
    // This school is not in the list, so the 1 stored by the check before has to be taken back.
    // The default of -1 tells a stored 0 from no value.
    EXPECT_EQ(eng->settings().getInt("isCustomSchool", -1), 0);
}

TEST_F(CustomSchoolTest, ASuffixThatWouldLeaveTheDataDirectoryIsRefusedAndNoted) {
    seedSchools({{{"schoolname", "星光实验小学"}, {"suffixurl", "../x"}}});
    AssetsBundleManager::curSchoolName = "星光实验小学";
    // Starts at 1, so the 0 below proves that the refusal was written down.
    eng->settings().setInt("isCustomSchool", 1);
    check();
    EXPECT_TRUE(logged("CheckCustomSchool>>> bundle name refused: ../x"));
    EXPECT_EQ(eng->settings().getInt("isCustomSchool", -1), 0);
    EXPECT_EQ(eng->settings().getString("CustomSchoolABName"), "");
    EXPECT_FALSE(fs::exists(dir.file("x")));
    httplib::Client c("127.0.0.1", server->port());
    auto res = c.Get("/__admin/requests?limit=1000");
    ASSERT_TRUE(res);
    const auto log = nlohmann::json::parse(res->body);
    for (auto& r : log["data"]["requests"])
        EXPECT_EQ(r["path"].get<std::string>().find("/AssetBundles/"), std::string::npos) << r["path"];
}

TEST_F(CustomSchoolTest, AnUnreadableSchoolListKeepsWhatWasStored) {
    AssetsBundleManager::curSchoolName = "星光实验小学";
    // An unreadable list says nothing about the school, so the stored 1 stays; a readable list
    // without the school, or with a refused name, sets it to 0.
    eng->settings().setInt("isCustomSchool", 1);
    for (const char* f : {"garbage", "http500", "drop"}) {
        SCOPED_TRACE(f);
        fault("/api/Customschool", f);
        check();
        EXPECT_EQ(eng->settings().getInt("isCustomSchool", -1), 1);
        EXPECT_TRUE(logged("CheckCustomSchool>>> unreadable reply"));
    }
}

}  // namespace
