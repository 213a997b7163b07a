/*
 * Drives the loading scene against a server whose version text the test chooses, and checks which
 * way the start-up goes: on to the main scene, into a dialog, or through a download to the
 * installer. The checkUpdate flag is the gate: the main scene opens once it is true, which an
 * equal version, a refusal or a failed download brings about. A version or a version fault is set
 * up before the scene loads, because the check runs during start-up.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/startup/UpdateVersionMgr.h"
#include "engine/core/SceneManager.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/StartupFixture.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they lie on disk; a missing file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps what lay at the path handed to installApk at the moment of the call.
class InstallingHost : public RecordingHost {
public:
    std::vector<std::string> handed;  // the package bytes, one per call
    std::string path;
    engine::HostValue call(const engine::HostObject& obj, const std::string& method,
                           const engine::HostArgs& a) override {
        if (method == "installApk") {
            path = a.at(0).asString();
            // Read during the call, so a later change to the file cannot alter what the tests
            // compare.
            handed.push_back(readFile(path));
        }
        return RecordingHost::call(obj, method, a);
    }
};

class VersionTest : public StartupFixture {
protected:
    // The same object as the fixture's host, kept under its own type so that tests can read handed
    // and path.
    std::shared_ptr<InstallingHost> installer = std::make_shared<InstallingHost>();
    void SetUp() override {
        // Must come before the base SetUp, which installs host in the engine; set later, the
        // engine would keep the plain RecordingHost.
        host = installer;
        StartupFixture::SetUp();
    }
    // Lies in the engine's data directory. The fixture's TearDown leaves that directory in place,
    // so files outlast a round of a looping test.
    std::string package() const { return dir.file("data") + "/Pibo.apk"; }
    // With an empty url the request leaves adrUrl out. The ASSERT ends just this helper, not the
    // calling test.
    void publish(const std::string& version, const std::string& url = "") {
        httplib::Client c("127.0.0.1", server->port());
        nlohmann::json body{{"adrVersion", version}};
        if (!url.empty()) body["adrUrl"] = url;
        auto res = c.Post("/__admin/version", body.dump(), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    std::string servedPackage() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get("/download/Pibo.apk");
        return res ? res->body : std::string();
    }
    engine::GameObject* dialog() { return eng->scenes().find("UpdateVersionMgr/UpdateFrame"); }
    std::string dialogText() {
        return eng->scenes().find("UpdateVersionMgr/UpdateFrame/Panel/Text")->getComponent<engine::Text>()->text();
    }
    // Matches part of a line. SetUp makes a new log sink, so lines from an earlier round do not
    // count.
    bool logged(const std::string& fragment) const {
        for (auto& l : logs->lines())
            if (l.text.find(fragment) != std::string::npos) return true;
        return false;
    }
    // Starts up with the host's token until the version check has answered.
    void startUp() {
        ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
        sendToken();
        // An idle network alone could hold before the first request goes out, so the version line
        // and the login text are awaited as well.
        ASSERT_TRUE(
            runUntil([&] { return logged("当前版本为:") && sawText("登录成功") && eng->http().inFlight() == 0; }));
    }
    void click(const char* button) {
        ASSERT_TRUE(eng->scenes()
                        .find(std::string("UpdateVersionMgr/UpdateFrame/") + button)
                        ->getComponent<engine::Button>()
                        ->click());
    }
};

TEST_F(VersionTest, AnyDifferenceInTheVersionTextOffersTheUpdateAndHoldsTheStartUp) {
    struct Case {
        const char* published;
        bool leftover;  // a package from an earlier download lies in the data directory
        bool offered;
    };
    // The host reports version "1", and the texts are compared as they stand: "0.9" is offered
    // although it is lower, and "1 " because of its trailing space.
    const Case cases[] = {
        {"2", false, true},   {"0.9", false, true}, {"1 ", true, true},
        {"1.0", false, true}, {"1", false, false},  {"1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.published + "\" leftover " + std::to_string(c.leftover));
        // gtest has already run SetUp, so a round first tears that down and then builds a fresh
        // server and engine; gtest tears down the last one.
        TearDown();
        installer = std::make_shared<InstallingHost>();
        // SetUp does not empty texts, so a message from the round before would satisfy sawText.
        texts.clear();
        SetUp();
        publish(c.published);
        // Clears what an earlier round left behind, so that leftover alone decides whether a
        // package exists.
        fs::remove(package());
        if (c.leftover) std::ofstream(package()) << "PIBO-PACKAGE\nold\n";
        startUp();
        if (c.offered) {
            // Three more seconds on the app's clock give a start-up that is not held the chance to
            // leave the loading scene.
            eng->runFor(3);
            EXPECT_EQ(activeScene(), "LoadScene");
        } else {
            EXPECT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
        }
        EXPECT_EQ(pibo::LoadSceneMgr::flags().checkUpdate, !c.offered);
        if (c.offered) {
            EXPECT_TRUE(dialog()->activeSelf());
            EXPECT_TRUE(logged("即将进行更新操作"));
            // A leftover package turns the question from updating into installing: "1 " with a
            // leftover asks to install, "2" without one asks to update.
            EXPECT_EQ(dialogText(), c.leftover ? "是否安装?" : "发现新版本,是否更新?");
        } else {
            EXPECT_TRUE(logged("版本相同,无需进行更新操作"));
            EXPECT_TRUE(sawText("当前已是最新版,无需更新"));
            EXPECT_FALSE(fs::exists(package())) << "a leftover package is removed";
            // The loading scene's status stays behind: nothing of it shows over the main scene.
            for (const char* part : {"UpdateVersionMgr/Text", "UpdateVersionMgr/Progress"})
                EXPECT_FALSE(eng->scenes().find(part)->activeInHierarchy()) << part;
        }
    }
}

TEST_F(VersionTest, NoOpensTheMainSceneWithTheInstalledVersion) {
    publish("2");
    startUp();
    click("No");
    // No tick lies between the click and this check, so the click itself must release the gate.
    EXPECT_TRUE(pibo::LoadSceneMgr::flags().checkUpdate);
    EXPECT_FALSE(dialog()->activeSelf());
    ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    EXPECT_TRUE(installer->handed.empty());
}

TEST_F(VersionTest, YesHandsTheWholePackageToTheInstallerAndKeepsTheLoadingSceneWaiting) {
    publish("2");
    // These bytes differ from the served package, so the comparison below fails if the old file is
    // handed over instead of a new download.
    std::ofstream(package()) << "stale";
    startUp();
    click("Yes");
    EXPECT_FALSE(dialog()->activeSelf());
    ASSERT_TRUE(runUntil([&] { return !installer->handed.empty(); }));
    EXPECT_EQ(installer->path, package());
    EXPECT_EQ(installer->handed.front(), servedPackage());
    EXPECT_TRUE(sawText("下载完成,即将安装"));
    EXPECT_FALSE(fs::exists(package() + ".part"));
    eng->runFor(3);
    EXPECT_FALSE(pibo::LoadSceneMgr::flags().checkUpdate);
    EXPECT_EQ(activeScene(), "LoadScene") << "the host installs and restarts the app";
}

TEST_F(VersionTest, ABrokenPackageIsNeverHandedToTheInstaller) {
    for (const char* f : {"cut", "http500"}) {
        SCOPED_TRACE(f);
        TearDown();
        installer = std::make_shared<InstallingHost>();
        texts.clear();
        SetUp();
        // Needs the port of the server just started, so it is built after SetUp; it goes out of
        // scope before the next round's TearDown.
        CuttingProxy proxy(server->port(), "/download/Pibo.apk");
        if (std::string(f) == "cut") {
            publish("2", proxy.url() + "/download/Pibo.apk");
        } else {
            publish("2");
            fault("/download/Pibo.apk", f);
        }
        startUp();
        click("Yes");
        // A failed download opens the gate, unlike a successful one, which leaves it shut.
        ASSERT_TRUE(runUntil([&] { return pibo::LoadSceneMgr::flags().checkUpdate; }));
        EXPECT_TRUE(logged("error:"));
        EXPECT_FALSE(sawText("下载完成,即将安装")) << "a failed download is no success";
        EXPECT_TRUE(sawText(pibo::UpdateVersionMgr::kDownloadFailed));
        EXPECT_TRUE(installer->handed.empty());
        // The fixture's host names the current activity "activity", hence the prefix of the
        // recorded call.
        EXPECT_FALSE(installer->called("activity.installApk"));
        EXPECT_FALSE(fs::exists(package()));
        EXPECT_FALSE(fs::exists(package() + ".part"));
        // The app goes on with the installed version.
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    }
}

TEST_F(VersionTest, AStalledPackageIsHandedOverOnlyOnceItHasArrived) {
    publish("2");
    startUp();
    fault("/download/Pibo.apk", "stall", 1, 1200);
    click("Yes");
    // The stall is set to 1200 ms, so after half a second nothing may have been handed over or lie
    // at the final path.
    eng->runFor(0.5);
    EXPECT_TRUE(installer->handed.empty());
    EXPECT_FALSE(fs::exists(package()));
    ASSERT_TRUE(runUntil([&] { return !installer->handed.empty(); }));
    EXPECT_EQ(installer->handed.front(), servedPackage());
}

TEST_F(VersionTest, AVersionReplyThatIsNotCode200LeavesTheLoadingSceneWaiting) {
    for (const char* f : {"garbage", "http500", "drop", "invalid_token"}) {
        SCOPED_TRACE(f);
        TearDown();
        installer = std::make_shared<InstallingHost>();
        texts.clear();
        SetUp();
        fault("/api.php/Index/version", f);
        ASSERT_TRUE(eng->scenes().loadScene("LoadScene"));
        sendToken();
        // startUp() also waits for the version line in the log, so this test waits just for the
        // login and an idle network.
        ASSERT_TRUE(runUntil([&] { return sawText("登录成功") && eng->http().inFlight() == 0; }));
        eng->runFor(11);
        EXPECT_FALSE(pibo::LoadSceneMgr::flags().checkUpdate);
        EXPECT_FALSE(dialog()->activeSelf());
        EXPECT_EQ(activeScene(), "LoadScene");
        EXPECT_TRUE(eng->scenes().find("LoadUI/ReloadTint")->activeSelf()) << "the reload hint is the way out";
    }
}

}  // namespace
