// The player's start-up on Android brings the content bundles up to date and offers a new
// version: what the event log shows of the downloads, the settings and the installer.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/json/Json.h"
#include "support/Process.h"
#include "support/Scratch.h"

using engine::Json;

namespace {

// One finished run of the player: the process result, the parsed event log and its raw text, which
// the tests print when a check fails.
struct PlayerRun {
    ProcessResult proc;
    std::vector<Json> events;
    std::string raw;

    std::vector<Json> ofKind(const std::string& kind) const {
        std::vector<Json> out;
        for (auto& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    // GETs whose address ends with `suffix`.
    int gets(const std::string& suffix) const {
        int n = 0;
        for (auto& h : ofKind("http")) {
            std::string url = h.value("url", "");
            // The whole ending must match, so "/Android/Android" doesn't count a request for
            // "/Android/Android.manifest". The size test comes first to keep the subtraction from
            // wrapping; the bool adds 0 or 1.
            n += url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        return n;
    }
    // The text must be equal as a whole; a longer text that contains it does not count.
    bool shown(const std::string& text) const {
        for (auto& t : ofKind("text"))
            if (t.value("text", "") == text) return true;
        return false;
    }
    // The last write of a key wins and a key never written gives "". Values that are not strings
    // are dumped, so the number 1 and the string "1" both compare equal to "1".
    std::string setting(const std::string& key) const {
        std::string v;
        for (auto& s : ofKind("setting"))
            if (s.value("key", "") == key)
                v = s["value"].is_string() ? s["value"].get<std::string>() : s["value"].dump();
        return v;
    }
};

class UpdateTest : public ::testing::Test {
protected:
    // The exit code is left for the test to assert. The data directory is the same for each call
    // within a test, so a second call behaves as the next start of an installed player.
    PlayerRun play(const std::string& script, std::vector<std::string> extra) {
        std::vector<std::string> argv = {PIBO_PLAYER_PATH, "--virtual-clock",
                                         "--local-time",   "14:00",
                                         "--script",       dir.write("script.txt", script),
                                         "--events",       dir.file("events.jsonl"),
                                         "--data-dir",     dir.file("data")};
        // The extra options come last, after the ones common to all runs.
        argv.insert(argv.end(), extra.begin(), extra.end());
        PlayerRun r;
        r.proc = runProcess(argv, dir.path(), 60);
        r.raw = dir.read("events.jsonl");
        std::istringstream lines(r.raw);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) r.events.push_back(Json::parse(line));
        return r;
    }
    Scratch dir;
};

TEST_F(UpdateTest, BundlesAreDownloadedAtTheFirstStartAndOnlyCheckedAtTheNext) {
    PlayerRun first = play("wait 4\n", {"--token", "pibo-school-token"});
    ASSERT_EQ(first.proc.exitCode, 0) << first.proc.err;
    EXPECT_TRUE(first.shown("正在校验资源是否需要更新")) << first.raw;
    EXPECT_TRUE(first.shown("初始化成功,即将进入"));
    // Exactly one fetch each: two would mean that a bundle was loaded again within the same start.
    EXPECT_EQ(first.gets("/AssetBundles/Android/Android"), 1);
    EXPECT_EQ(first.gets("/AssetBundles/Android/uipanel"), 1);
    EXPECT_EQ(first.gets("/AssetBundles/Android/xingguang"), 1);
    EXPECT_EQ(first.setting("isCustomSchool"), "1");
    EXPECT_EQ(first.setting("CustomSchoolABName"), "xingguang");
    // The files must be on disk under the data directory, since the second start compares against
    // what is stored there.
    for (const char* f :
         {"Android", "Android.manifest", "uipanel", "uipanel.manifest", "xingguang", "xingguang.manifest"})
        EXPECT_TRUE(std::filesystem::exists(dir.file("data/bundles/") + f)) << f;
    // The panel's root object is on the main scene's canvas.
    bool placed = false;
    for (auto& l : first.ofKind("log"))
        placed |= l.value("line", "") == "AssetsBundleManager>>> uipanel is shown under Canvas";
    EXPECT_TRUE(placed) << first.raw;

    PlayerRun second = play("wait 4\n", {"--token", "pibo-school-token"});
    ASSERT_EQ(second.proc.exitCode, 0) << second.proc.err;
    // The second start still asks for the manifests, which carry the CRCs to compare, and leaves
    // the bundles themselves alone.
    EXPECT_EQ(second.gets("/AssetBundles/Android/Android.manifest"), 1);
    EXPECT_EQ(second.gets("/AssetBundles/Android/Android"), 0) << "the CRCs match: nothing comes again";
    EXPECT_EQ(second.gets("/AssetBundles/Android/uipanel"), 0);
    EXPECT_EQ(second.gets("/AssetBundles/Android/xingguang"), 0);
    EXPECT_EQ(second.gets("/AssetBundles/Android/xingguang.manifest"), 1);
}

TEST_F(UpdateTest, OnADesktopNoBundleIsFetched) {
    const std::string config = dir.file("app.json");
    {
        // The shipped configuration is taken over with one value changed, so the platform alone
        // accounts for the different start-up.
        Json j = Json::parse(dir.read(std::string(PIBO_SOURCE_DIR) + "/config/app.json"));
        j["platform"] = "desktop";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the player reads it.
        std::ofstream(config) << j.dump();
    }
    PlayerRun r = play("wait 3\n", {"--config", config});
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err;
    EXPECT_TRUE(r.shown("初始化成功,即将进入"));
    EXPECT_FALSE(r.shown("正在校验资源是否需要更新"));
    // Counts are never negative, so a sum of 0 means that neither address was asked for.
    EXPECT_EQ(r.gets("/AssetBundles/Android/Android.manifest") + r.gets("/AssetBundles/Android/Android"), 0);
}

TEST_F(UpdateTest, ANewVersionHoldsTheStartUpAndYesHandsThePackageToTheHost) {
    // This test needs a backend because the new version is announced there; it has to be posted
    // before the player starts and asks.
    ServerProcess server(PIBO_SERVER_PATH, dir.file("server.db"));
    {
        const std::string url = server.url();
        httplib::Client c(url);
        auto res = c.Post("/__admin/version", R"({"adrVersion": "2"})", "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    // The first wait gives the update dialog time to appear, as the click needs its button. The
    // second leaves time for the download and the hand-over.
    PlayerRun r = play("wait 3\nclick UpdateVersionMgr/UpdateFrame/Yes\nwait 3\n", {"--backend", server.url()});
    ASSERT_EQ(r.proc.exitCode, 0) << r.proc.err << r.raw;
    EXPECT_TRUE(r.shown("下载完成,即将安装")) << r.raw;
    EXPECT_EQ(r.gets("/download/Pibo.apk"), 1);
    std::vector<Json> installs;
    for (auto& c : r.ofKind("host_call"))
        if (c.value("method", "") == "installApk") installs.push_back(c);
    // The host must be asked to install once, with the full path of the package that was just
    // saved.
    ASSERT_EQ(installs.size(), 1u) << r.raw;
    EXPECT_EQ(installs[0]["args"][0], dir.file("data") + "/Pibo.apk");
    EXPECT_TRUE(std::filesystem::exists(dir.file("data/Pibo.apk")));
    // Other scene events are allowed; just the activation of this one scene would mean that the
    // start-up went on past the dialog.
    for (auto& s : r.ofKind("scene"))
        EXPECT_FALSE(s.value("scene", "") == "officalScene" && s.value("what", "") == "activated")
            << "the start-up waits for the installer";
}

}  // namespace
