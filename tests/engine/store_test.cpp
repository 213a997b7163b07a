/*
 * Exercises the settings store against a real file in a private scratch folder, chiefly by opening
 * a second store on the same path and checking what it reads back. That second store may come
 * after a clean close, run beside the first one, or follow a child process that was killed. Other
 * tests cover typed reads with fallbacks, the hook called on each set, file permissions, and the
 * in-memory mode used when the path cannot be opened.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/store/SettingsStore.h"

using namespace std::string_literals;

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name both go into the path, so test processes running side
        // by side do not share a file.
        dir = fs::temp_directory_path() / ("pibo_store_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The "data" folder is not created here, so a store that reports itself persistent has
        // also made the missing parent folders.
        file = (dir / "data" / "settings.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string file;
};

}  // namespace

TEST_F(SettingsStoreTest, ValuesSurviveClosingAndReopening) {
    {
        SettingsStore s(file);
        ASSERT_TRUE(s.persistent()) << s.lastError();
        s.setString("token", "tk-1");
        s.setInt("isCustomSchool", 1);
        s.setFloat("volume", 0.164f);
        s.setString("CustomSchoolABName", "");
        s.setString("token", "tk-2");  // overwritten
    }
    // The inner scope has closed the first store by now, so these values come from the file and
    // not from its memory.
    SettingsStore s(file);
    EXPECT_EQ(s.getString("token"), "tk-2");
    EXPECT_EQ(s.getInt("isCustomSchool"), 1);
    EXPECT_FLOAT_EQ(s.getFloat("volume"), 0.164f);
    // An empty string is a stored value: the key exists, and the read below returns "" rather than
    // the fallback.
    EXPECT_TRUE(s.has("CustomSchoolABName"));
    EXPECT_EQ(s.getString("CustomSchoolABName", "fallback"), "");
}

TEST_F(SettingsStoreTest, ASetIsSeenAtOnceByAnotherStoreOnTheFile) {
    SettingsStore writer(file);
    SettingsStore reader(file);
    EXPECT_EQ(reader.getString("token", "none"), "none");
    writer.setString("token", "abc");
    EXPECT_EQ(reader.getString("token"), "abc");
    writer.setString("token", "def");
    EXPECT_EQ(reader.getString("token"), "def");
    writer.deleteKey("token");
    EXPECT_FALSE(reader.has("token"));
}

TEST_F(SettingsStoreTest, ASetSurvivesAProcessKilledRightAfterIt) {
    { SettingsStore create(file); }
    // The store that created the file is already closed, so the child does not inherit an open one
    // across the fork.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child sets and dies without closing anything.
        auto* s = new SettingsStore(file);
        s->setString("token", "from-child");
        s->setInt("IsExpTime", 7);
        ::raise(SIGKILL);
        // Reached if the signal somehow did not end the child; _exit keeps it from running the
        // rest of the test program, and status 1 then fails the WIFSIGNALED check.
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    SettingsStore s(file);
    EXPECT_EQ(s.getString("token"), "from-child");
    EXPECT_EQ(s.getInt("IsExpTime"), 7);
}

TEST_F(SettingsStoreTest, KindsKeysAndFallbacks) {
    SettingsStore s(file);
    s.setInt("n", 5);
    s.setString("t", "5");
    // A key holds one kind; reading another kind gives the fallback.
    EXPECT_EQ(s.getString("n", "fb"), "fb");
    EXPECT_FLOAT_EQ(s.getFloat("n", -1.0f), -1.0f);
    EXPECT_EQ(s.getInt("t", -1), -1);
    EXPECT_EQ(s.getInt("missing", 42), 42);
    EXPECT_FALSE(s.has("missing"));
    // Setting another kind replaces the old one.
    s.setFloat("n", 2.5f);
    EXPECT_EQ(s.getInt("n", -1), -1);
    EXPECT_FLOAT_EQ(s.getFloat("n"), 2.5f);
    // Keys and values are data, never SQL.
    const std::string odd = "a'); DROP TABLE settings; --";
    // The s suffix keeps the zero byte, so this value is three characters long and would come back
    // as "v" if it were handled as a C string.
    s.setString(odd, "v\0w"s);
    EXPECT_EQ(s.getString(odd), "v\0w"s);
    EXPECT_EQ(s.getInt("n", -1), -1);
    s.deleteKey("n");
    EXPECT_FALSE(s.has("n"));
    s.deleteAll();
    EXPECT_FALSE(s.has(odd));
    EXPECT_TRUE(s.lastError().empty()) << s.lastError();
}

TEST_F(SettingsStoreTest, ObserverSeesEverySet) {
    SettingsStore s(file);
    std::vector<std::pair<std::string, SettingValue>> seen;
    s.onSet = [&](const std::string& k, const SettingValue& v) { seen.emplace_back(k, v); };
    s.setString("SkyBoxMaterial", "sky2");
    s.setInt("BgImgType", 3);
    s.setFloat("f", 0.5f);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "SkyBoxMaterial");
    EXPECT_EQ(std::get<std::string>(seen[0].second), "sky2");
    EXPECT_EQ(std::get<int>(seen[1].second), 3);
    EXPECT_FLOAT_EQ(std::get<float>(seen[2].second), 0.5f);
}

TEST_F(SettingsStoreTest, FileIsPrivateToItsOwner) {
    SettingsStore s(file);
    s.setString("token", "secret-token");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 0077 picks the group and other permission bits; mode 0600 gives 0, while 0644 would
    // give 044 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(SettingsStoreTest, UnusableFileFallsBackToMemory) {
    fs::create_directories(dir / "data" / "settings.db");  // a directory where the file should be
    SettingsStore s(file);
    EXPECT_FALSE(s.persistent());
    EXPECT_FALSE(s.lastError().empty());
    s.setInt("a", 1);
    EXPECT_EQ(s.getInt("a"), 1);
}
