// The greeting by login frequency, the fall-down and the awakening, in the authored main scene
// against pibo-server: each greeting's motion, face and timing, and when the start-up goes on.
#include <cmath>

#include "app/character/AwakeningCtrl.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/SignInFrequency.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "tests/support/GrowthServer.h"
#include "tests/support/MotionRecorder.h"

namespace {

using engine::GameObject;
using pibo::SignInFreqState;
using pibo::SignInFrequency;

constexpr double kTick = 1.0 / 60;
constexpr const char* kC = "InitIE>>> C: the login-frequency record is in";
constexpr const char* kD = "InitIE>>> D: the greeting has finished";
constexpr long long kDay = 86400;

class GreetingTest : public GrowthFixture {
protected:
    pibo::test::MotionRecorder motions;

    void SetUp() override {
        GrowthFixture::SetUp();
        motions.attach(*eng);
    }
    void TearDown() override {
        pibo::test::MotionRecorder::detach(*eng);
        GrowthFixture::TearDown();
    }
    engine::Animator* animator(const std::string& path) { return componentAt<engine::Animator>(path); }
    bool played(const std::string& path, const std::string& state, double since = 0) const {
        return motions.played(path, state, since);
    }
    // Lines said since `since`: text and whether the reply frame showed it.
    std::vector<std::pair<std::string, bool>> said(double since = 0) const {
        std::vector<std::pair<std::string, bool>> out;
        for (auto& e : eng->events().ofKind("say"))
            if (e["t"].get<double>() >= since) out.emplace_back(e["text"].get<std::string>(), e["frame"].get<bool>());
        return out;
    }
    GameObject* popup() { return find("PopupCanvas/AwakeningView"); }
    // The child presses the awakening popup's button.
    void wake() {
        GameObject* btn = find("PopupCanvas/AwakeningView/btn_yes");
        ASSERT_NE(btn, nullptr) << "the awakening popup is not up";
        ASSERT_TRUE(btn->getComponent<engine::Button>()->click());
    }
    // The start-up with the demo child seeded; returns when the record has been acted on.
    double startWith(json state) {
        seed(std::move(state));
        startMainScene();
        return timeWhen([&] { return logged(kC); });
    }
};

// Each greeting type: its motion and face, the line, and the continuation after its own time.
TEST_F(GreetingTest, EachGreetingPlaysItsMotionAndHandsOverOnTime) {
    struct Case {
        int level;
        long long away;  // seconds since the last visit: under a day hearts, under three sleep, else angry
        double seconds;  // from the record to the start-up's next step
        std::string rig, motion, face, faceState;
        bool framed;  // the line shows in the reply frame (so does every line of the Youdao voice, from level 4)
    };
    const std::vector<Case> cases = {
        {1, 0, 3, "player1-5/P1/P1head/P1_happy", "Happy1", "", "", false},
        {5, 600, 3, "player1-5/P9/P9body", "Hand2", "", "", true},
        {3, 2 * kDay, 4.5, "player1-5/P4/P4head/P4_normal", "idle_separate", "player1-5/P4/P4head/P4_normal/P4_face",
         "blink", true},
        {1, 4 * kDay, 2, "player1-5/P1/P1head/P1_normal", "Angry2", "player1-5/P1/P1head/P1_normal/P1_face", "angry",
         false},
        {4, 4 * kDay, 2, "player1-5/P7/P7head/P7_normal", "Angry1", "player1-5/P7/P7head/P7_normal/P7_face", "angry",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", away " + std::to_string(c.away));
        TearDown();
        motions.clear();
        SetUp();
        const double tC = startWith({{"level", c.level}, {"hp", 100}, {"lastSeenAgo", c.away}});
        ASSERT_GE(tC, 0);
        const std::string line = engine::jsonText(pibo::PlayerInfo::Instance()->loginFreq["text"]);
        const double tD = timeWhen([&] { return logged(kD); });
        ASSERT_GE(tD, 0);
        EXPECT_NEAR(tD - tC, c.seconds, 2 * kTick);
        EXPECT_TRUE(played(c.rig, c.motion, tC)) << c.rig << " " << c.motion;
        if (!c.face.empty()) EXPECT_TRUE(played(c.face, c.faceState, tC)) << c.face;
        bool spoken = false;
        for (auto& [text, framed] : said(tC)) spoken |= text == line && framed == c.framed;
        EXPECT_TRUE(spoken) << line;
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(SignInFrequency::Instance()->state, SignInFreqState::END);
        // The experience period's request, then the growth summary's.
        EXPECT_TRUE(runUntil([&] { return requests("/apinew/UserGetUserFirst").size() == 2; }));
    }
}

// Hearts at level 5: the effect is turned and placed for the tallest model, then hidden.
TEST_F(GreetingTest, TheHeartsShowAtTheLevelsPlaceForThreeSeconds) {
    const double tC = startWith({{"level", 5}, {"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}});
    GameObject* hearts = find("HeartEffect");
    ASSERT_NE(hearts, nullptr);
    EXPECT_TRUE(hearts->activeSelf());
    EXPECT_FLOAT_EQ(hearts->transform.localPosition.y, 1.0f);
    EXPECT_FLOAT_EQ(hearts->transform.localPosition.z, 0.5f);
    EXPECT_FLOAT_EQ(hearts->transform.localEulerAngles.x, 9.0f);
    advanceReplied(3 - (eng->time() - tC) - 2 * kTick);
    EXPECT_TRUE(hearts->activeSelf());
    advanceReplied(3 * kTick);
    EXPECT_FALSE(hearts->activeSelf());
}

// Waking from sleep at level 3: fast blinks, the eyes close, two seconds of snoring, the line.
TEST_F(GreetingTest, TheSleepGreetingClosesTheEyesSnoresAndWakes) {
    const double tC = startWith({{"level", 3}, {"hp", 100}, {"lastSeenAgo", 2 * kDay}, {"signedInToday", false}});
    auto* face = animator("player1-5/P4/P4head/P4_normal/P4_face");
    GameObject* z = find("ZEffect");
    auto* snore = find("MusicManeger/Snore")->getComponent<engine::AudioSource>();
    ASSERT_NE(face, nullptr);
    auto at = [&](double s) { advanceReplied(tC + s - eng->time()); };
    EXPECT_FLOAT_EQ(face->speed(), 6.8f);
    at(0.5 + 2 * kTick);
    EXPECT_FLOAT_EQ(face->speed(), 0.2f);
    EXPECT_FALSE(z->activeSelf());
    at(1.5 + 2 * kTick);
    EXPECT_FLOAT_EQ(face->speed(), 0.0f);
    EXPECT_TRUE(z->activeSelf());
    EXPECT_FLOAT_EQ(z->transform.localPosition.y, 0.44f);
    EXPECT_TRUE(snore->isPlaying());
    EXPECT_TRUE(said(tC).empty());
    at(3.5 - 2 * kTick);
    EXPECT_TRUE(snore->isPlaying());
    at(3.5 + 2 * kTick);
    EXPECT_FLOAT_EQ(face->speed(), 1.0f);
    EXPECT_FALSE(z->activeSelf());
    EXPECT_FALSE(snore->isPlaying());
    ASSERT_EQ(said(tC).size(), 1u);
    EXPECT_TRUE(said(tC)[0].second);
    EXPECT_FALSE(logged(kD));
    EXPECT_EQ(SignInFrequency::Instance()->state, SignInFreqState::UNDERWAY);
}

// At level 5 the angry face always runs on the head model, even with the body showing.
TEST_F(GreetingTest, TheAngryGreetingAtLevelFiveRunsOnTheHead) {
    seed({{"level", 5}, {"hp", 100}, {"lastSeenAgo", 4 * kDay}});
    fault("/apinew/GetLoginFreq", "garbage", 1);  // the start-up stops short; the test acts itself
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> B: the experience period is known"); }));
    advanceReplied(0.5);
    find("player1-5/P9/P9body")->setActive(true);
    find("player1-5/P9/P9head")->setActive(false);
    const double t0 = eng->time();
    SignInFrequency::Instance()->act({{"type", 3}, {"text", "哼"}, {"hp", "100"}}, 5);
    EXPECT_TRUE(find("player1-5/P9/P9head")->activeSelf());
    EXPECT_FALSE(find("player1-5/P9/P9body")->activeSelf());
    advanceReplied(kTick);
    bool angry = false;
    for (int n = 1; n <= 3; ++n) angry |= played("player1-5/P9/P9head/P9_normal", "Angry" + std::to_string(n), t0);
    EXPECT_TRUE(angry);
    EXPECT_TRUE(played("player1-5/P9/P9head/P9_normal/P9_face", "angry", t0));
}

// Health is truncated: 100.7 stands, 99.5 falls; a standing record of an unknown type has no
// greeting and hands over at once instead of holding the start-up.
TEST_F(GreetingTest, HealthIsTruncatedAndAnUnknownTypeGoesOnAtOnce) {
    fault("/apinew/GetLoginFreq", "garbage", 1);
    startMainScene();
    ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> B: the experience period is known"); }));
    advanceReplied(0.5);
    auto* s = SignInFrequency::Instance();
    int done = 0;
    s->act({{"type", 1}, {"text", "嗨"}, {"hp", "100.7"}}, 1)->OnComplete([&] { ++done; });
    EXPECT_EQ(popup(), nullptr);
    advanceReplied(3 + 2 * kTick);
    EXPECT_EQ(done, 1);

    s->act({{"type", 7}, {"text", "?"}, {"hp", 100}}, 1)->OnComplete([&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(s->state, SignInFreqState::END);
    EXPECT_EQ(popup(), nullptr);

    s->act({{"type", 1}, {"text", "嗨"}, {"hp", "99.5"}}, 1)->OnComplete([&] { ++done; });
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->activeInHierarchy());
    advanceReplied(30);
    EXPECT_EQ(done, 2);  // lying until the child wakes Pibo
}

// The start-up with Pibo fallen: it lies, the popup asks, the start-up waits for the button;
// waking restores health 100 and the start-up goes on to the growth summary five seconds later.
TEST_F(GreetingTest, AFallenPiboWaitsForTheButtonAndTheStartUpGoesOn) {
    const double tC = startWith({{"level", 1}, {"hp", 99.5}, {"lastSeenAgo", 0}, {"signedInToday", false}});
    ASSERT_GE(tC, 0);
    auto* normal = animator("player1-5/P1/P1head/P1_normal");
    EXPECT_EQ(normal->currentState(), "SweepFall");
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_normal", "SweepFall", tC));
    ASSERT_NE(popup(), nullptr);
    const std::string ask = "哎呀，你的朋友小P需要重新唤醒，\n现在点击唤醒按钮来唤醒小P吧。";
    EXPECT_EQ(find("PopupCanvas/AwakeningView/Text")->getComponent<engine::Text>()->text(), ask);
    ASSERT_TRUE(runUntilReplied([&] { return !said(tC).empty(); }));  // once its synthesis is in
    EXPECT_EQ(said(tC).back(), std::make_pair(ask, false));

    const size_t summaries = requests("/apinew/UserGetUserFirst").size();  // the experience period asked once
    advanceReplied(60);
    EXPECT_FALSE(logged(kD));
    EXPECT_EQ(requests("/apinew/UserGetUserFirst").size(), summaries);

    const double tWake = eng->time();
    wake();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(find("Managers/AwakeningCtrl/AwakeningView")->activeSelf());
    EXPECT_TRUE(logged("onAwaken>>>>>"));
    ASSERT_TRUE(runUntil([&] { return requests("/api/UpdateAttr").size() == 1; }));
    EXPECT_EQ(field(requests("/api/UpdateAttr")[0], "hp"), "100");
    advanceReplied(kTick);
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_normal", "KipUp", tWake));
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_normal/P1_face", "blink", tWake));
    ASSERT_TRUE(runUntilReplied([&] { return !said(tWake).empty(); }));
    EXPECT_EQ(said(tWake).back(),
              std::make_pair(std::string("好的，我原谅你了，知错就改就是好孩子，我们以后还是好朋友哦"), true));
    const double tD = timeWhen([&] { return logged(kD); });
    EXPECT_NEAR(tD - tWake, 5, 2 * kTick);
    EXPECT_TRUE(runUntil([&] { return requests("/apinew/UserGetUserFirst").size() == summaries + 1; }));
    EXPECT_DOUBLE_EQ(account()["hp"].get<double>(), 100);
    EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->hp, "100");

    // A later press of the popup (another fall) no longer reaches the greeting's handler.
    pibo::AwakeningCtrl::Instance()->show();
    wake();
    advanceReplied(6);
    int awakenings = 0;
    for (auto& l : logs->lines()) awakenings += l.text == "onAwaken>>>>>";
    EXPECT_EQ(awakenings, 1);
}

// The health write of the awakening failing on the backend does not hold the start-up.
TEST_F(GreetingTest, TheStartUpGoesOnWhenTheHealthWriteFails) {
    for (std::string kind : {"garbage", "http500", "stall", "drop"}) {
        SCOPED_TRACE(kind);
        TearDown();
        motions.clear();
        SetUp();
        ASSERT_GE(startWith({{"level", 1}, {"hp", 40}, {"lastSeenAgo", 0}, {"signedInToday", false}}), 0);
        inject("/api/UpdateAttr", kind);
        stalledPath = kind == "stall" ? "/api/UpdateAttr" : "";
        const double tWake = eng->time();
        wake();
        const double tD = timeWhen([&] { return logged(kD); });
        EXPECT_NEAR(tD - tWake, 5, 2 * kTick);
        advanceReplied(2);
        // Without a readable reply the local record keeps its health.
        if (kind != "stall") EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->hp, "40");
        clearFaults();
    }
}

// A login-frequency reply that cannot be read stops the start-up quietly: no greeting, no popup.
TEST_F(GreetingTest, AnUnreadableLoginFrequencyReplyStartsNoGreeting) {
    for (std::string kind : {"garbage", "http500", "drop"}) {
        SCOPED_TRACE(kind);
        TearDown();
        motions.clear();
        SetUp();
        seed({{"level", 1}, {"hp", 40}, {"lastSeenAgo", 0}, {"signedInToday", false}});
        inject("/apinew/GetLoginFreq", kind);
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> B: the experience period is known"); }));
        advanceReplied(5);
        EXPECT_FALSE(logged(kC));
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(SignInFrequency::Instance()->state, SignInFreqState::WAIT_START);
        clearFaults();
    }
}

}  // namespace
