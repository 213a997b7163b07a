// The parent's daily time limit in the main scene, against pibo-server on loopback with a frozen
// service clock: the app asks at start and every few minutes, stops when the day's time is used up
// and goes on when the limit is lifted; a failed reply never stops the child.
#include <regex>

#include "app/conversation/BaiduWakeUp.h"
#include "app/routine/TimeLimitCtrl.h"
#include "engine/log/EventLog.h"
#include "tests/support/StartupFixture.h"

using namespace pibo;
using nlohmann::json;

namespace {

const char* kDemo = "13800000000";
const char* kToken = "pibo-demo-token";

class TimeLimitTest : public StartupFixture {
protected:
    std::vector<std::string> said;
    long long t0 = pibo::test::pinnedServiceTime();

    void SetUp() override {
        StartupFixture::SetUp();
        httplib::Client c("127.0.0.1", server->port());
        ASSERT_TRUE(pibo::test::pinServerDay(c, true).empty());
        eng->events().onRecord = [this](const engine::Json& rec) {
            if (rec.value("kind", "") == "say") said.push_back(rec.value("text", ""));
        };
        // The parent signs in and keeps the session for the limit.
        auto r =
            post("/parent/setup", {{"mobile", kDemo}, {"child_password", "pibo1234"}, {"new_password", "parent-pw"}});
        ASSERT_TRUE(r && r->status == 303);
        std::smatch m;
        std::string set = r->get_header_value("Set-Cookie");
        ASSERT_TRUE(std::regex_search(set, m, std::regex("pibo_parent=([0-9a-f]+)")));
        cookie = m[1];
        auto page = client().Get("/parent", {{"Cookie", "pibo_parent=" + cookie}});
        ASSERT_TRUE(page && std::regex_search(page->body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")));
        csrf = m[1];
    }
    httplib::Client client() { return httplib::Client("127.0.0.1", server->port()); }
    httplib::Result post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
        std::string body;
        for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + k + "=" + v;
        httplib::Headers h = {{"Origin", "http://127.0.0.1:" + std::to_string(server->port())}};
        if (!cookie.empty()) h.emplace("Cookie", "pibo_parent=" + cookie);
        return client().Post(path, h, body, "application/x-www-form-urlencoded");
    }
    void setLimit(int minutes) {
        auto r = post("/parent/limit", {{"csrf", csrf}, {"minutes", std::to_string(minutes)}});
        ASSERT_TRUE(r && r->status == 303);
    }
    void clockAt(long long t) {
        client().Post("/__admin/clock", json{{"time", t}, {"frozen", true}}.dump(), "application/json");
    }
    // The child was with Pibo for `seconds` before the app starts.
    void playedBefore(long long seconds) {
        client().Post("/apinew/TimeLeft", "token=" + std::string(kToken), "application/x-www-form-urlencoded");
        clockAt(t0 + seconds);
        client().Post("/apinew/TimeLeft", "token=" + std::string(kToken), "application/x-www-form-urlencoded");
    }
    size_t requests(const std::string& path) {
        auto res = client().Get("/__admin/requests?path=" + path);
        return res ? json::parse(res->body)["data"]["requests"].size() : 0;
    }
    void startMainScene() {
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return activeScene() == "officalScene"; }));
    }
    bool saidGoodNight() const { return std::find(said.begin(), said.end(), TimeLimitCtrl::kGoodNight) != said.end(); }
    // Tries to switch voice mode on as the toggle does; tells whether it is on.
    bool voiceOn() {
        auto* voice = BaiduWakeUp::Instance();
        voice->OnToggleValueChange(true);
        return voice->isOpen();
    }
    std::string cookie, csrf;
};

}  // namespace

TEST_F(TimeLimitTest, UsedUpAtStartStopsThePlayUntilTheLimitIsLifted) {
    playedBefore(300);
    setLimit(5);
    startMainScene();
    ASSERT_TRUE(runUntilReplied([&] { return saidGoodNight(); }));
    EXPECT_TRUE(sawText(TimeLimitCtrl::kNotice));
    EXPECT_FALSE(voiceOn());
    size_t idleAsked = requests("/apinew/WaitInteract");
    advanceReplied(60);
    EXPECT_EQ(requests("/apinew/WaitInteract"), idleAsked);  // idle interaction stays off

    setLimit(0);
    advanceReplied(TimeLimitCtrl::kAskEverySeconds);
    EXPECT_FALSE(TimeLimitCtrl::Instance()->reached);
    EXPECT_GT(requests("/apinew/WaitInteract"), idleAsked);
    EXPECT_TRUE(voiceOn());
}

TEST_F(TimeLimitTest, ReachedWhilePlayingEndsVoiceModeAtTheNextQuestion) {
    playedBefore(300);
    setLimit(10);
    startMainScene();
    ASSERT_TRUE(runUntilReplied([&] { return requests("/apinew/TimeLeft") >= 3; }));
    ASSERT_TRUE(voiceOn());
    advanceReplied(10);
    EXPECT_FALSE(saidGoodNight());
    clockAt(t0 + 600);  // five more minutes with Pibo
    advanceReplied(TimeLimitCtrl::kAskEverySeconds);
    EXPECT_TRUE(saidGoodNight());
    EXPECT_FALSE(BaiduWakeUp::Instance()->isOpen());
}

TEST_F(TimeLimitTest, AFailedReplyNeverStopsTheChild) {
    playedBefore(300);
    setLimit(5);
    fault("/apinew/TimeLeft", "http500", 100);
    startMainScene();
    ASSERT_TRUE(runUntilReplied([&] { return requests("/apinew/TimeLeft") >= 3; }));
    advanceReplied(TimeLimitCtrl::kAskEverySeconds + 10);
    EXPECT_FALSE(saidGoodNight());
    EXPECT_FALSE(TimeLimitCtrl::Instance()->reached);
    EXPECT_TRUE(voiceOn());
}
