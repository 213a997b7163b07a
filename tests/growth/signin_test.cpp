// The daily sign-in with a mood, in the authored main scene against pibo-server: the timed
// opening, the face sent, the awards shown and added to the balances, once a day, and what each
// fault of the sign-in route leaves behind.
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/SignInCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/log/EventLog.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/GrowthServer.h"
#include "tests/support/MotionRecorder.h"

namespace {

using engine::GameObject;

constexpr double kTick = 1.0 / 60;
constexpr const char* kView = "PopupCanvas/SignInView";

class SignInTest : public GrowthFixture {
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
    bool played(const std::string& path, const std::string& state, double since) const {
        return motions.played(path, state, since);
    }
    double playedAt(const std::string& path, const std::string& state, double since) const {
        return motions.playedAt(path, state, since);
    }
    std::vector<std::string> said(double since) const {
        std::vector<std::string> out;
        for (auto& e : eng->events().ofKind("say"))
            if (e["t"].get<double>() >= since) out.push_back(e["text"].get<std::string>());
        return out;
    }
    bool saidLine(const std::string& line, double since) const {
        auto s = said(since);
        return std::find(s.begin(), s.end(), line) != s.end();
    }
    // The start-up up to the sign-in opening; returns the time it opened.
    double openSignIn(json state, const std::string& mobile = kMobile, const std::string& token = "pibo-demo-token") {
        seed(std::move(state), mobile);
        startMainScene(token);
        return timeWhen([&] {
            GameObject* v = find("Managers/SignInCtrl/SignInView");
            return v && v->activeSelf();
        });
    }
    void tapFace(int i) {
        GameObject* face = find(std::string(kView) + "/content/bqcontainer/bq" + std::to_string(i));
        ASSERT_NE(face, nullptr) << "the mood faces are not up";
        ASSERT_TRUE(face->getComponent<engine::Button>()->click());
    }
    std::vector<std::string> childTexts(const std::string& container) {
        std::vector<std::string> out;
        if (GameObject* c = find(container))
            for (auto& ch : c->children())
                if (GameObject* t = ch->find("Text")) out.push_back(t->getComponent<engine::Text>()->text());
        return out;
    }
};

// The opening: greeting after 1 s, the panel after 2 s, the question after 3 s, typed in parts.
TEST_F(SignInTest, TheSignInOpensInItsTimedSteps) {
    const double t0 = openSignIn({{"level", 1}, {"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}});
    ASSERT_GE(t0, 0);
    auto at = [&](double s) { advanceReplied(t0 + s - eng->time()); };
    at(1 - 2 * kTick);
    EXPECT_FALSE(saidLine("嗨!", t0));
    at(1 + 2 * kTick);
    EXPECT_TRUE(saidLine("嗨!", t0));
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_happy", "hello", t0));
    EXPECT_EQ(find(kView), nullptr);
    at(2 + 2 * kTick);
    GameObject* view = find(kView);
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->transform.localPosition.y, -300);
    GameObject* content = find(std::string(kView) + "/content");
    EXPECT_LT(content->transform.localScale.x, 0.5f);
    at(3 - 2 * kTick);
    EXPECT_GT(content->getComponent<engine::CanvasGroup>()->alpha(), 0.9f);
    EXPECT_FALSE(saidLine("今天的心情怎么样呢？请从下面的表情中选择一个来代表你今天的心情吧。", t0));
    at(3 + 0.5 + 2 * kTick);
    EXPECT_TRUE(saidLine("今天的心情怎么样呢？请从下面的表情中选择一个来代表你今天的心情吧。", t0));
    EXPECT_EQ(text(std::string(kView) + "/content/Text"), "你今天的心情怎么样呢？");
    at(3 + 5.5 + 2 * kTick);
    EXPECT_EQ(text(std::string(kView) + "/content/Text"), "选择一个来代表你今天的心情吧。");
    EXPECT_TRUE(requests("/apinew/SignIn").empty());
}

// A happy face: the face id sent, the congratulations, tiles and lines of the reply's awards,
// both balances raised on the widgets, the gift motion, and the close after four seconds.
TEST_F(SignInTest, AHappyFaceSignsInWithItsAwardsAndRaisesTheBalances) {
    const double t0 = openSignIn(
        {{"level", 1}, {"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}, {"pcoin", 20}, {"power", 3}});
    ASSERT_GE(t0, 0);
    advanceReplied(4);
    const double tap = eng->time();
    tapFace(4);
    ASSERT_TRUE(runUntil([&] { return requests("/apinew/SignIn").size() == 1; }));
    EXPECT_EQ(field(requests("/apinew/SignIn")[0], "faceId"), "5");
    advanceReplied(tap + 1 + 2 * kTick - eng->time());
    EXPECT_FALSE(find(std::string(kView) + "/content")->activeSelf());
    EXPECT_FLOAT_EQ(find(kView)->transform.localPosition.y, 400);
    EXPECT_TRUE(find(std::string(kView) + "/content_award/panel/congrats")->activeSelf());
    EXPECT_FALSE(find(std::string(kView) + "/content_award/panel/present")->activeSelf());
    EXPECT_TRUE(childTexts(std::string(kView) + "/content_award/panel/award_container").empty());

    advanceReplied(tap + 2 + 2 * kTick - eng->time());
    EXPECT_TRUE(saidLine("恭喜你获得这些礼物!", tap));
    EXPECT_EQ(childTexts(std::string(kView) + "/content_award/panel/award_container"),
              (std::vector<std::string>{"x5", "x2"}));
    GameObject* tiles = find(std::string(kView) + "/content_award/panel/award_container");
    EXPECT_EQ(tiles->child(0)->find("icon")->getComponent<engine::Image>()->sprite(), "Textures/SignIn/pcoin");
    EXPECT_EQ(tiles->child(1)->find("icon")->getComponent<engine::Image>()->sprite(), "Textures/SignIn/energon");
    EXPECT_TRUE(played("player1-5/P1/P1head/P1_happy", "Happy1", tap + 1.5));
    auto* first = pibo::UserFirstInfo::Instance();
    EXPECT_FLOAT_EQ(first->pcoin, 25);
    EXPECT_EQ(first->energon, 5);
    EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->pcoin, "25");
    EXPECT_EQ(text("MainCanvas/HUD/PcoinCtrl/View/Text"), "25");

    advanceReplied(0.8);  // the lines have flown in
    GameObject* lines = find(std::string(kView) + "/content_award/award_desc_container");
    EXPECT_EQ(childTexts(std::string(kView) + "/content_award/award_desc_container"),
              (std::vector<std::string>{"你获得了5个P币", "你获得了2个能量块"}));
    EXPECT_FLOAT_EQ(lines->child(0)->transform.localPosition.y, -228);
    EXPECT_FLOAT_EQ(lines->child(1)->transform.localPosition.y, -367);
    EXPECT_FLOAT_EQ(lines->child(1)->getComponent<engine::CanvasGroup>()->alpha(), 1);

    advanceReplied(tap + 4 - 2 * kTick - eng->time());
    EXPECT_NE(find(kView), nullptr);
    EXPECT_FALSE(logged("签到完成>>>"));
    advanceReplied(4 * kTick);
    EXPECT_EQ(find(kView), nullptr);
    EXPECT_TRUE(logged("签到完成>>>"));
    EXPECT_EQ(account()["pcoin"], 25);

    // The backend counts one sign-in a day: the next start does not offer it again.
    eng->scenes().loadScene("officalScene");
    ASSERT_TRUE(runUntil([&] { return requests("/apinew/UserGetUserFirst").size() == 2; }));
    advanceReplied(10);
    GameObject* v = find("Managers/SignInCtrl/SignInView");
    EXPECT_TRUE(v && !v->activeSelf());
    // Offered anyway, the backend refuses: no awards shown, balances as they were.
    const double again = eng->time();
    pibo::SignInCtrl::Instance()->showup(1);
    advanceReplied(4);
    tapFace(0);
    advanceReplied(2.5);
    EXPECT_TRUE(childTexts(std::string(kView) + "/content_award/panel/award_container").empty());
    EXPECT_TRUE(find(std::string(kView) + "/content_award/panel/present")->activeSelf());
    EXPECT_FLOAT_EQ(pibo::UserFirstInfo::Instance()->pcoin, 25);
    EXPECT_EQ(account()["pcoin"], 25);
    EXPECT_EQ(requests("/apinew/SignIn").size(), 2u);
    EXPECT_TRUE(saidLine("这是Pibo送你的礼物，请收好！愿你放宽心，更顺心，总舒心。", again));
}

// The face decides the id sent, the panel and the gift motion, by level.
TEST_F(SignInTest, TheFaceAndLevelChooseThePanelAndTheGiftMotion) {
    struct Case {
        int level, face;
        std::string faceId, shown, rig, motion;
        double hold;  // seconds until the rig returns to "idle" (0: not checked)
    };
    const std::vector<Case> cases = {
        {1, 2, "3", "present", "player1-5/P1/P1head/P1_normal", "Thankful", 0},
        {4, 4, "5", "congrats", "player1-5/P7/P7body", "Body3", 3},
        {2, 0, "1", "present", "player1-5/P3/P3body", "Thankful", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", face " + std::to_string(c.face));
        TearDown();
        motions.clear();
        SetUp();
        ASSERT_GE(openSignIn({{"level", c.level}, {"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}}), 0);
        advanceReplied(4);
        const double tap = eng->time();
        tapFace(c.face);
        advanceReplied(1 + 2 * kTick);
        EXPECT_TRUE(find(std::string(kView) + "/content_award/panel/" + c.shown)->activeSelf());
        advanceReplied(1.1);
        EXPECT_EQ(field(requests("/apinew/SignIn").at(0), "faceId"), c.faceId);
        const double start = playedAt(c.rig, c.motion, tap);
        ASSERT_GE(start, 0) << c.rig << " " << c.motion;
        EXPECT_NEAR(start, tap + 2, 2 * kTick);
        if (c.hold > 0) {
            advanceReplied(c.hold + 0.2);
            EXPECT_NEAR(playedAt(c.rig, "idle", start + kTick), start + c.hold, 2 * kTick);
        }
    }
}

// A reply that is garbage, an error, late or cut off shows no awards and adds nothing; the
// sign-in still closes and hands over to idle interaction.
TEST_F(SignInTest, AFailedSignInShowsNoAwardsAndStillCloses) {
    for (std::string kind : {"garbage", "http500", "stall", "drop"}) {
        SCOPED_TRACE(kind);
        TearDown();
        motions.clear();
        SetUp();
        ASSERT_GE(
            openSignIn(
                {{"level", 1}, {"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}, {"pcoin", 20}, {"power", 3}}),
            0);
        stalledPath = kind == "stall" ? "/apinew/SignIn" : "";
        if (kind == "stall")
            fault("/apinew/SignIn", "stall", 1, 3000);
        else
            inject("/apinew/SignIn", kind);
        advanceReplied(4);
        tapFace(3);
        advanceReplied(4.2);
        EXPECT_TRUE(logged("签到完成>>>"));
        EXPECT_EQ(find(kView), nullptr);
        EXPECT_TRUE(childTexts("Managers/SignInCtrl/SignInView/content_award/panel/award_container").empty());
        EXPECT_FLOAT_EQ(pibo::UserFirstInfo::Instance()->pcoin, 20);
        EXPECT_EQ(pibo::UserFirstInfo::Instance()->energon, 3);
        EXPECT_EQ(text("MainCanvas/HUD/PcoinCtrl/View/Text"), "20");
        if (kind == "stall") {
            // The late reply still carries the day's awards: the widgets show what the backend holds.
            stalledPath.clear();
            ASSERT_TRUE(runUntil([&] { return logged("signIn>>>"); }));
            const json a = account();
            ASSERT_GT(a["pcoin"].get<int>(), 20);
            EXPECT_TRUE(runUntilReplied(
                [&] { return text("MainCanvas/HUD/PcoinCtrl/View/Text") == std::to_string(a["pcoin"].get<int>()); }));
            EXPECT_EQ(text("MainCanvas/HUD/EnergonCtrl/View/num/Text"), std::to_string(a["power"].get<int>()));
            EXPECT_EQ(pibo::PlayerInfo::Instance()->playerData()->pcoin, std::to_string(a["pcoin"].get<int>()));
        }
        clearFaults();
    }
}

// A face index that names no face of the view is refused: nothing is sent, the faces stay usable.
TEST_F(SignInTest, AnIndexThatNamesNoFaceIsRefused) {
    for (int bad : {-1, 5, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(bad);
        TearDown();
        motions.clear();
        SetUp();
        ASSERT_GE(openSignIn({{"level", 1}, {"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}}), 0);
        advanceReplied(4);
        pibo::SignInCtrl::Instance()->onBqClick(bad);
        advanceReplied(1.2);
        EXPECT_TRUE(requests("/apinew/SignIn").empty());
        EXPECT_TRUE(find(std::string(kView) + "/content")->activeSelf());
        EXPECT_TRUE(
            find(std::string(kView) + "/content/bqcontainer/bq4")->getComponent<engine::Button>()->interactable());
    }
}

// The note about the final form goes with the first sign-in of the experience period only.
TEST_F(SignInTest, TheFinalFormNoteIsSaidOncePerDevice) {
    const std::string note = "当前是Pibo最终形态,体验后会变回第一阶段喔,记得喂Pibo能量块,让Pibo成长吧!";
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "a new device, no key" : "the key at 0");
        TearDown();
        SetUp();
        if (!fresh) eng->settings().setInt("IsExpTime", 0);
        // The child in the experience period of the final form.
        ASSERT_GE(
            openSignIn({{"hp", 100}, {"lastSeenAgo", 0}, {"signedInToday", false}}, "13800000001", "pibo-exp-token"),
            0);
        ASSERT_NE(pibo::ExpTimeMgr::Instance(), nullptr);
        advanceReplied(4);
        const double tap = eng->time();
        tapFace(4);
        advanceReplied(2.2);
        EXPECT_TRUE(saidLine(note, tap));
        EXPECT_EQ(eng->settings().getInt("IsExpTime", -1), 1);
        advanceReplied(2);
        const double again = eng->time();
        pibo::SignInCtrl::Instance()->showup(5);
        advanceReplied(4);
        tapFace(4);
        advanceReplied(4.2);
        EXPECT_FALSE(saidLine(note, again));
    }
}

}  // namespace
