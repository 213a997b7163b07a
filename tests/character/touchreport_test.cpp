// Touches on Pibo in the authored main scene against pibo-server: what the touch report sends,
// the welcome toast, and how the report window behaves when the backend fails.

#include "app/character/BodyPartCollider.h"
#include "app/character/Utils.h"
#include "engine/anim/Camera.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "tests/support/StartupFixture.h"

namespace {

using engine::Vec2;
using engine::Vec3;

const char* kWelcome = "今天和Pibo玩得真开心!";

class TouchReportTest : public StartupFixture {
protected:
    void startMainScene() {
        eng->scenes().loadScene("LoadScene");
        sendToken();
        ASSERT_TRUE(runUntil([&] { return logs->contains("InitIE>>> D: the greeting has finished"); }));
    }
    // Where the main camera shows a body part of the model on show.
    Vec2 part(const std::string& name) {
        engine::GameObject* model = pibo::Utils::Instance()->GetNowPlayer();
        EXPECT_NE(model, nullptr);
        Vec3 world;
        std::vector<pibo::BodyPartCollider*> colliders;
        if (model) model->getComponentsInChildren(colliders);
        for (auto* c : colliders)
            if (c->part == name) world = c->gameObject()->worldPosition();
        const Vec3 p = engine::Camera::main()->worldToScreen(world);
        return {p.x, p.y};
    }
    // Taps one after the other, each after the triple-tap window of the one before.
    void tapTimes(const std::string& name, int n) {
        engine::SimulatedFinger finger(eng->input());
        const double queued = eng->input().lastQueuedTime();
        double t = std::max(eng->time() + 0.1, queued + 0.41);
        for (int i = 0; i < n; ++i) t = finger.tap(part(name), t) + 0.41;
    }
    int logged(const std::string& prefix) const {
        int n = 0;
        for (auto& l : logs->lines()) n += l.text.rfind(prefix, 0) == 0;
        return n;
    }
    // The app logs every reply it gets, and every failure.
    int replies() const { return logged("TouchManager>>> touch report ") - failures(); }
    int failures() const { return logged("TouchManager>>> touch report failed"); }
    // The touch reports the server received: the (name, value) pairs of each, in order.
    std::vector<std::vector<std::pair<std::string, std::string>>> reports() {
        httplib::Client c("127.0.0.1", server->port());
        auto res = c.Get("/__admin/requests?path=/apinew/Touched");
        std::vector<std::vector<std::pair<std::string, std::string>>> out;
        if (!res || res->status != 200) return out;
        const nlohmann::json body = nlohmann::json::parse(res->body);
        for (auto& r : body["data"]["requests"]) {
            std::vector<std::pair<std::string, std::string>> fields;
            for (auto& f : r["fields"]) fields.emplace_back(f["name"].get<std::string>(), f.value("value", ""));
            out.push_back(fields);
        }
        return out;
    }
};

TEST_F(TouchReportTest, ReportsNameThePartAndCountTheTouchesAndTheTwentiethTouchOfTheDayIsWelcomed) {
    startMainScene();
    ASSERT_FALSE(eng->input().captures(part("head"))) << "nothing of the UI lies over Pibo's head";
    tapTimes("head", 1);
    ASSERT_TRUE(runUntil([&] { return replies() == 1; }));
    auto r = reports();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 3u);
    EXPECT_EQ(r[0][0], (std::pair<std::string, std::string>{"bodyId", "head"}));
    EXPECT_EQ(r[0][1], (std::pair<std::string, std::string>{"num", "1"}));
    EXPECT_EQ(r[0][2].first, "token");
    eng->runFor(1);

    // Fifteen touches in one window, the last on a hand; with four more the day has twenty.
    tapTimes("body", 14);
    tapTimes("hand", 1);
    ASSERT_TRUE(runUntil([&] { return replies() == 2; }));
    r = reports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1][1].second, "15");
    EXPECT_TRUE(r[1][0].second.rfind("hand", 0) == 0) << r[1][0].second;
    eng->runFor(1);
    EXPECT_FALSE(sawText(kWelcome));
    tapTimes("foot", 4);
    ASSERT_TRUE(runUntil([&] { return replies() == 3; }));
    EXPECT_EQ(reports().size(), 3u);
    EXPECT_TRUE(sawText(kWelcome));
}

struct FaultCase {
    const char* fault;
    bool reportingGoesOn;
};

class TouchReportFaultTest : public TouchReportTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TouchReportFaultTest, AFailedReportLeavesReportingOffWhileAReplyOfAnyTextClosesTheWindow) {
    const FaultCase c = GetParam();
    startMainScene();
    fault("/apinew/Touched", c.fault, 1);
    tapTimes("head", 1);
    ASSERT_TRUE(runUntil([&] { return replies() + failures() == 1; }));
    eng->runFor(1);
    const size_t sent = reports().size();
    EXPECT_EQ(sent, 1u) << "a report is sent once, even when its connection dies";
    EXPECT_EQ(failures(), c.reportingGoesOn ? 0 : 1);
    EXPECT_FALSE(sawText(kWelcome));
    // The backend answers again: a new touch opens a window only if the last one closed.
    httplib::Client(("127.0.0.1"), server->port()).Post("/__admin/fault/clear", "", "application/json");
    tapTimes("body", 1);
    if (c.reportingGoesOn) {
        EXPECT_TRUE(runUntil([&] { return replies() == 2; }));
    } else
        eng->runFor(9);
    EXPECT_EQ(reports().size(), sent + (c.reportingGoesOn ? 1 : 0));
    int taps = 0;
    for (auto& l : logs->lines()) taps += l.text.rfind("TouchManager>>>advancedInput NOTHING", 0) == 0;
    EXPECT_EQ(taps, 2) << "Pibo gets every tap all the same";
}

INSTANTIATE_TEST_SUITE_P(Faults, TouchReportFaultTest,
                         ::testing::Values(FaultCase{"http500", false}, FaultCase{"drop", false},
                                           FaultCase{"garbage", true}, FaultCase{"invalid_token", true}),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.fault); });

}  // namespace
