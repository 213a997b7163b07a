/*
 * Checks the simulated device: permissions and the answers a test sets for requests, sensor and
 * screen values, vibration, the unique id, and the private data directory. The state under test
 * lives in the Device object, so each test builds its own and starts from the defaults.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "engine/device/Device.h"
#include "engine/device/Uuid.h"

using namespace engine;

TEST(Device, PermissionRequestsTakeTheConfiguredAnswer) {
    Device d;
    EXPECT_TRUE(d.hasMicrophonePermission());
    d.setPermission(Device::kMicrophone, false);
    EXPECT_FALSE(d.hasMicrophonePermission());

    // Answered at once: denied, then granted.
    std::vector<bool> results;
    d.setRequestAnswer(Device::kMicrophone, false);
    d.requestPermission(Device::kMicrophone, [&](bool g) { results.push_back(g); });
    EXPECT_FALSE(d.hasMicrophonePermission());
    d.setRequestAnswer(Device::kMicrophone, true);
    d.requestPermission(Device::kMicrophone, [&](bool g) { results.push_back(g); });
    EXPECT_TRUE(d.hasMicrophonePermission());
    EXPECT_EQ(results, (std::vector<bool>{false, true}));

    // Left open until the user answers.
    d.setPermission(Device::kMicrophone, false);
    // With no answer set, the request is kept and its callback waits, so results stays at two
    // until answerPendingRequests settles it.
    d.setRequestAnswer(Device::kMicrophone, std::nullopt);
    d.requestPermission(Device::kMicrophone, [&](bool g) { results.push_back(g); });
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(d.answerPendingRequests(Device::kMicrophone, true), 1u);
    EXPECT_TRUE(d.hasMicrophonePermission());
    EXPECT_EQ(results.back(), true);
    // Answering removes the requests from the waiting list, so a second answer finds none. The
    // total of three below counts requests made, whether answered at once or later.
    EXPECT_EQ(d.answerPendingRequests(Device::kMicrophone, true), 0u);
    EXPECT_EQ(d.requestCount(Device::kMicrophone), 3);

    // Permissions nobody granted are denied.
    EXPECT_FALSE(d.hasPermission("android.permission.CAMERA"));
}

TEST(Device, SensorsScreenAndVibrationAreSettable) {
    Device d;
    EXPECT_EQ(d.screenWidth(), 1080);
    EXPECT_EQ(d.screenHeight(), 1920);
    d.setScreenSize(720, 1280);
    // The call is dropped as a whole: the height of 5 is not taken either, and 1280 stays.
    d.setScreenSize(0, 5);  // not a screen: ignored
    EXPECT_EQ(d.screenWidth(), 720);
    EXPECT_EQ(d.screenHeight(), 1280);

    d.setAcceleration(0.1f, 1.6f, -0.2f);
    EXPECT_EQ(d.acceleration(), (Vec3{0.1f, 1.6f, -0.2f}));

    int seen = 0;
    d.onVibrate = [&] { ++seen; };
    d.vibrate();
    d.vibrate();
    EXPECT_EQ(d.vibrationCount(), 2);
    EXPECT_EQ(seen, 2);
}

TEST(Device, UniqueIdIsAStableRandomUuidUntilSet) {
    // The 4 and the [89ab] are the version and variant digits of a random UUID.
    const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    Device a, b;
    EXPECT_TRUE(std::regex_match(a.uniqueId(), uuid)) << a.uniqueId();
    EXPECT_EQ(a.uniqueId(), a.uniqueId());
    EXPECT_NE(a.uniqueId(), b.uniqueId());
    a.setUniqueId("0123456789abcdef-device");
    EXPECT_EQ(a.uniqueId(), "0123456789abcdef-device");

    std::set<std::string> many;
    for (int i = 0; i < 1000; ++i) {
        auto u = Uuid::random();
        ASSERT_TRUE(std::regex_match(u, uuid)) << u;
        many.insert(u);
    }
    EXPECT_EQ(many.size(), 1000u);
}

TEST(Device, DataDirectoryIsCreatedPrivate) {
    auto dir = std::filesystem::temp_directory_path() / ("pibo_device_" + std::to_string(::getpid())) / "data";
    // Process ids are reused, so a directory left by an earlier run is cleared first.
    std::filesystem::remove_all(dir.parent_path());
    Device d(dir.string());
    EXPECT_EQ(d.dataDirectory(), dir.string());
    ASSERT_TRUE(d.ensureDataDirectory());
    ASSERT_TRUE(d.ensureDataDirectory());  // already there
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // 0077 selects the group and other bits; for a directory of mode 0700 the result is 0.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    std::filesystem::remove_all(dir.parent_path());

    Device none;
    EXPECT_FALSE(none.ensureDataDirectory());
}
