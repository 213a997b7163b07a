// The question stars of the main scene against pibo-server on loopback: the quiz timer, the
// spawn areas, the question panel, a wrong and a right answer, the star pulse, and the request
// failures the backend can give.
#include "app/conversation/AIController.h"
#include "app/conversation/AIUIManager.h"
#include "app/routine/QuestionStarCtrl.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/Material.h"
#include "engine/anim/MaterialLibrary.h"
#include "engine/anim/Renderer.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/EventLog.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "tests/support/StartupFixture.h"

#include <set>

using namespace pibo;
using nlohmann::json;

namespace {

// Parent of the star objects. SetUp clears its direct children, stars() counts them and
// buildStar() looks among them for the newcomer, so a star placed elsewhere would be missed by all
// three.
const char* kContainer = "MainCanvas/AIQuestMgr/QuestionContainer";

// The bank of pibo-server's content: odd ids are answered right with A, even ones with B.
const char* kTitles[] = {"",
                         "太阳从哪边升起?",
                         "小蝌蚪长大后变成什么?",
                         "一年有几个季节?",
                         "过马路要看什么灯?",
                         "熊猫最爱吃什么?",
                         "彩虹有几种颜色?",
                         "吃饭前要做什么?",
                         "哪种动物会飞?"};
// A star's name is its question id in decimal, which is also the key into AIQuestData. std::stoi
// throws on a name that is not a number.
int idOf(const engine::GameObject* star) { return std::stoi(star->name()); }
// The "yes" button submits label A and "no" submits B, so parity picks the button: id 3 is
// answered right with "yes", id 4 with "no".
const char* rightButton(int id) { return id % 2 ? "yes" : "no"; }
const char* wrongButton(int id) { return id % 2 ? "no" : "yes"; }

// Starts the main scene and records what the app does through engine hooks: requests into `sent`,
// spoken lines into `said`, toasts into `toasts`. Times are on the engine's virtual clock, so the
// cases can compare them with eng->time() to within a frame or two.
class QuizTest : public StartupFixture {
protected:
    struct Sent {
        double t;
        std::string url;
    };
    std::vector<Sent> sent;
    std::vector<std::pair<double, std::string>> said;
    std::vector<std::string> toasts;
    // Virtual time at which the main scene was first activated, or -1 before that. The quiz timer
    // is measured from here.
    double activatedAt = -1;

    void SetUp() override {
        StartupFixture::SetUp();
        eng->http().onSend = [this](const engine::HttpRequest& r) { sent.push_back({eng->time(), r.url()}); };
        eng->events().onRecord = [this](const engine::Json& rec) {
            const std::string kind = rec.value("kind", "");
            if (kind == "say") said.emplace_back(rec.value("t", 0.0), rec.value("text", ""));
            if (kind == "toast") toasts.push_back(rec.value("text", ""));
        };
        // The handler already in place is copied and called first, so whatever relied on it keeps
        // working after this one takes its slot.
        auto scenes = eng->scenes().onSceneEvent;
        eng->scenes().onSceneEvent = [this, scenes](const std::string& s, const std::string& what) {
            if (scenes) scenes(s, what);
            if (s == "officalScene" && what == "activated" && activatedAt < 0) activatedAt = eng->time();
        };
        // The quiz panel arms idle interaction again when it closes.
        ASSERT_NO_FATAL_FAILURE(startWithoutIdle());
        // Called from SetUp, after construction, so the override of a derived fixture is the one
        // that answers.
        if (!keepQuizTimer()) {
            // The cases place their own stars.
            AIUIManager::Instance()->cancelInvoke("BuildAIQuest");
            // A question the timer asked just before lands first, so no star comes after the clearing.
            advanceReplied(0.1);
            for (auto& c : container()->children()) engine::destroy(c.get());
            advance(0.1);
        }
        // Lines and toasts of the start are dropped, but `sent` is kept because the timer case
        // needs the requests made since the scene was activated.
        said.clear();
        toasts.clear();
    }
    // A fixture that returns true keeps the repeating BuildAIQuest timer and the stars it has
    // placed; otherwise a case starts with an empty container.
    virtual bool keepQuizTimer() const { return false; }

    // Clears what is left of earlier faults first, so that their remaining count cannot hit a
    // later request. A drop is set for eight requests, so that resends by the HTTP library meet it
    // too; the other kinds are set for one.
    void failNext(const std::string& path, const std::string& kind) {
        httplib::Client c("127.0.0.1", server->port());
        c.Post("/__admin/fault/clear", "{}", "application/json");
        fault(path, kind, kind == std::string("drop") ? 8 : 1);
    }
    // Runs a whole number of 1/60 s frames; adding 0.5 rounds to the nearest, so 0.45 s is 27
    // frames. It does not wait for replies, which makes it fit for animations but not for steps
    // that depend on the server.
    void advance(double seconds) {
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) eng->tick(1.0 / 60);
    }
    // Like advance(), but through runUntilReplied, for stretches in which a reply has to arrive.
    // The 1e-9 absorbs the rounding of many added 1/60 steps, which could otherwise cost one frame
    // more.
    void advanceReplied(double seconds) {
        const double end = eng->time() + seconds;
        runUntilReplied([&] { return eng->time() >= end - 1e-9; }, 30);
    }
    // Send times, in order, of the requests whose URL contains `part`. The size of the result
    // doubles as the number of such requests.
    std::vector<double> sendTimes(const std::string& part) const {
        std::vector<double> v;
        for (auto& s : sent)
            if (s.url.find(part) != std::string::npos) v.push_back(s.t);
        return v;
    }
    WaitInteractMgr& idle() { return *WaitInteractMgr::Instance(); }
    AIController& ai() { return *AIController::Instance(); }
    engine::GameObject* container() const { return eng->scenes().find(kContainer); }
    // Taken from the manager and not by scene path, because the panel moves from MainCanvas to
    // PopupCanvas while a question is open.
    engine::GameObject* panel() const { return engine::alive(AIUIManager::Instance()->AIQuestMgr); }
    engine::GameObject* qa() const { return panel()->find("AIQ&A"); }
    // `path` is relative to the panel and must exist. The text comes from a Text component at or
    // below that object, and is empty if there is none.
    std::string label(const char* path) const {
        auto* t = panel()->find(path)->getComponentInChildren<engine::Text>(true);
        return t ? t->text() : "";
    }
    // Children already destroyed or marked for it can still be listed, so they are left out.
    // Hidden stars do count: a tapped star is included until it is removed.
    int stars() const {
        int n = 0;
        for (auto& c : container()->children()) n += !c->isDestroyed() && !c->isMarkedForDestroy();
        return n;
    }
    // One more star from the bank, placed once its question is in.
    engine::GameObject* buildStar() {
        // The new star is told from the old ones by address, since its question, and so its name,
        // is not known beforehand. If none arrives, the expectation fails and null is returned.
        std::set<const engine::GameObject*> before;
        for (auto& c : container()->children()) before.insert(c.get());
        AIUIManager::Instance()->BuildAIQuest();
        engine::GameObject* fresh = nullptr;
        EXPECT_TRUE(runUntilReplied([&] {
            for (auto& c : container()->children())
                if (!before.count(c.get()) && !c->isMarkedForDestroy()) fresh = c.get();
            return fresh != nullptr;
        }));
        return fresh;
    }
    // Arming has two stages: the manager's own delay, then the controller's delay before the
    // request. Looking at one alone would report a timer in the other stage as idle.
    bool idleArmed() { return idle().isInvoking("waitInteract") || idle().ctrl()->isInvoking("reqData"); }
    // click() reports whether the button took the input, so a panel that is not interactable fails
    // here. The assertion leaves only this helper; the calling case goes on.
    void answer(const char* button) {
        auto* b = qa()->find(button)->getComponent<engine::Button>();
        ASSERT_TRUE(b->click()) << button << " takes no input";
    }
};

// Leaves the timer and its stars alone, so the case sees the schedule from the activation of the
// scene.
class QuizTimerTest : public QuizTest {
protected:
    bool keepQuizTimer() const override { return true; }
};

TEST_F(QuizTimerTest, StarsComeFiveSecondsAfterStartThenEveryTwoMinutesUpToFive) {
    ASSERT_GE(activatedAt, 0);
    auto* ui = AIUIManager::Instance();
    EXPECT_TRUE(ui->isInvoking("BuildAIQuest"));
    // Runs to 610 s after activation. Ticks fall at about 5, 125, 245, 365, 485 and 605 s, so the
    // sixth, which must add nothing, is included.
    advanceReplied(120 * 5 + 10 - (eng->time() - activatedAt));
    auto t = sendTimes("/apinew/QuestionSearch");
    ASSERT_EQ(t.size(), 5u) << "the sixth tick finds five stars and adds none";
    EXPECT_GE(t[0] - activatedAt, 5 - 1.0 / 60);
    EXPECT_LE(t[0] - activatedAt, 5.5);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 120, 2.0 / 60);
    EXPECT_EQ(stars(), 5);

    // Each star is named by its question id and stands in one of the three areas, at depth -4.
    for (auto& c : container()->children()) {
        SCOPED_TRACE(c->name());
        EXPECT_TRUE(ai().AIQuestData.count(c->name()));
        const auto p = c->transform.localPosition;
        EXPECT_FLOAT_EQ(p.z, -4);
        const bool right = p.x >= 1.16f && p.x <= 1.75f && p.y >= 0.78f && p.y <= 3.35f;
        const bool left = p.x >= -1.75f && p.x <= -1.17f && p.y >= 0.78f && p.y <= 3.35f;
        // The top area has no height, so its y is compared for equality with the same float
        // literal and not with a range.
        const bool top = p.x >= -0.34f && p.x <= 0.5f && p.y == 3.35f;
        EXPECT_TRUE(right || left || top) << p.x << ", " << p.y;
    }
    // The fetch carries the token (masked in the server's log), then the bank's category and school.
    json r = requests("/apinew/QuestionSearch");
    ASSERT_FALSE(r.empty());
    ASSERT_EQ(r[0]["fields"].size(), 3u);
    EXPECT_EQ(r[0]["fields"][0]["name"], "token");
    EXPECT_EQ(r[0]["fields"][1], json::parse(R"({"name": "cate", "value": "2"})"));
    EXPECT_EQ(r[0]["fields"][2], json::parse(R"({"name": "school_id", "value": "1"})"));

    // A tapped star goes at the next tick, and a new one takes its place.
    ai().onQuestionClick(container()->child(0)->name());
    answer("no");
    advanceReplied(125);
    EXPECT_EQ(sendTimes("/apinew/QuestionSearch").size(), 6u);
    EXPECT_EQ(stars(), 5);
    for (auto& c : container()->children()) EXPECT_TRUE(c->activeSelf());
}

TEST_F(QuizTest, TheThreeAreasAndTheTopOneAlwaysAtItsHeight) {
    buildStar();
    const auto& areas = ai().quesAreaInfos;
    ASSERT_EQ(areas.size(), 3u) << "the areas are built on first use";
    // Each row is least x, greatest x, least y, greatest y. In the third row both y values are
    // 3.35, so a draw that varied in height would fail.
    const float bounds[3][4] = {
        {1.16f, 1.75f, 0.78f, 3.35f}, {-1.75f, -1.17f, 0.78f, 3.35f}, {-0.34f, 0.5f, 3.35f, 3.35f}};
    for (int i = 0; i < 3; ++i)
        for (int n = 0; n < 200; ++n) {
            // Positions are drawn at random, so each area is sampled 200 times to make a stray
            // outside the bounds likely to show.
            const auto p = areas[size_t(i)].getPos();
            ASSERT_TRUE(p.x >= bounds[i][0] && p.x <= bounds[i][1] && p.y >= bounds[i][2] && p.y <= bounds[i][3])
                << "area " << i + 1 << ": " << p.x << ", " << p.y;
            ASSERT_FLOAT_EQ(p.z, -4);
        }
}

TEST_F(QuizTest, AWrongAnswerAndARightOne) {
    auto* first = buildStar();
    const int id = idOf(first);
    // The id indexes kTitles, whose entry 0 is only a filler, so it has to be 1 to 8 before the
    // title is looked up.
    ASSERT_TRUE(id >= 1 && id <= 8);
    const double before = eng->time();
    sent.clear();
    ai().onQuestionClick(first->name());
    // The star goes, the panel opens over everything and Pibo reads the question out.
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(engine::alive(AIUIManager::Instance()->temQuestGO), first);
    EXPECT_EQ(ai().questId, id);
    EXPECT_TRUE(qa()->activeSelf());
    EXPECT_EQ(panel()->parent()->name(), "PopupCanvas");
    EXPECT_EQ(label("AIQ&A/Quest"), kTitles[id]);
    const json& rec = ai().AIQuestData[first->name()];
    EXPECT_EQ(label("AIQ&A/yes"), rec["answer"][0]["title"]);
    EXPECT_EQ(label("AIQ&A/no"), rec["answer"][1]["title"]);
    auto* group = qa()->getComponent<engine::CanvasGroup>();
    EXPECT_TRUE(group->interactable());
    EXPECT_TRUE(group->blocksRaycasts());
    EXPECT_TRUE(idle().block);
    EXPECT_FALSE(idleArmed());
    // Half way through the 1 s fade alpha must lie strictly between the ends; the next 0.6 s bring
    // the total to 1.1 s, past its end.
    advance(0.5);
    EXPECT_GT(group->alpha(), 0.1f);
    EXPECT_LT(group->alpha(), 1.0f) << "it fades in over 1 s";
    advanceReplied(0.6);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().second, kTitles[id]);
    EXPECT_GE(said.back().first, before);

    // The wrong answer: sent, the panel goes after 0.5 s, the thanks come after 2 s, no toast.
    said.clear();
    const double answeredAt = eng->time();
    answer(wrongButton(id));
    const std::string wrong = id % 2 ? "B" : "A";
    EXPECT_EQ(ai().questResult, wrong);
    EXPECT_FALSE(group->interactable());
    EXPECT_TRUE(engine::alive(AIUIManager::Instance()->AIQuestEffect)->activeSelf());
    // The checks bracket the 0.5 s delay: at 0.45 s the panel is still open, at 0.55 s it is
    // closed, back under MainCanvas and idle interaction is released.
    advanceReplied(0.45);
    EXPECT_TRUE(qa()->activeSelf());
    advanceReplied(0.1);
    EXPECT_FALSE(qa()->activeSelf());
    EXPECT_EQ(panel()->parent()->name(), "MainCanvas");
    EXPECT_FALSE(idle().block);
    EXPECT_TRUE(idleArmed()) << "idle interaction is armed again";
    // Closing the panel armed the idle timer. Left running, it could bring a line of its own into
    // `said` among the ones checked below.
    idle().cancelWaitInteractFun();
    json submits = requests("/apinew/QuestionSubmit");
    ASSERT_EQ(submits.size(), 1u);
    ASSERT_EQ(submits[0]["fields"].size(), 3u);
    EXPECT_EQ(submits[0]["fields"][0], json({{"name", "id"}, {"value", std::to_string(id)}}));
    EXPECT_EQ(submits[0]["fields"][1], json({{"name", "label"}, {"value", wrong}}));
    EXPECT_EQ(submits[0]["fields"][2]["name"], "token");
    // Together with the 0.45 and 0.1 s above this is 1.85 s after the answer, just short of the 2
    // s at which the thanks are due.
    advanceReplied(1.3);
    EXPECT_TRUE(said.empty());
    ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
    EXPECT_EQ(said[0].second, "Pibo收到你的回复啦!");
    EXPECT_GE(said[0].first - answeredAt, 2 - 1.0 / 60);
    EXPECT_FALSE(engine::alive(AIUIManager::Instance()->AIQuestEffect)->activeSelf());
    EXPECT_TRUE(toasts.empty()) << "a wrong answer is not welcomed";

    // The right one to the next question.
    auto* second = buildStar();
    idle().cancelWaitInteractFun();
    ai().onQuestionClick(second->name());
    EXPECT_EQ(label("AIQ&A/Quest"), kTitles[idOf(second)]);
    advanceReplied(1);
    answer(rightButton(idOf(second)));
    // The praise depends on the server's verdict on the submitted label, so the case waits for the
    // reply and not for a fixed time.
    ASSERT_TRUE(runUntilReplied([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0], "答对啦，真棒!");
    EXPECT_EQ(requests("/apinew/QuestionSubmit").size(), 2u);
}

TEST_F(QuizTest, TwoTapsInARowAnswerTheSecondQuestion) {
    auto* a = buildStar();
    auto* b = buildStar();
    ai().onQuestionClick(a->name());
    ai().onQuestionClick(b->name());
    EXPECT_EQ(ai().questId, idOf(b));
    EXPECT_EQ(label("AIQ&A/Quest"), kTitles[idOf(b)]);
    advanceReplied(1);
    // "yes" sends label A whether or not that is right for the question; only the id and the
    // number of submits matter here.
    answer("yes");
    advanceReplied(0.6);
    json submits = requests("/apinew/QuestionSubmit");
    ASSERT_EQ(submits.size(), 1u) << "each button sends one answer, however often the listeners were rebuilt";
    EXPECT_EQ(submits[0]["fields"][0]["value"], b->name());
    EXPECT_EQ(submits[0]["fields"][1]["value"], "A");
}

TEST_F(QuizTest, TheStarPulsesOnItsOwnCopyOfTheMaterialEveryTwoSeconds) {
    auto* star = buildStar();
    auto* ctrl = star->getComponent<QuestionStarCtrl>();
    ASSERT_NE(ctrl, nullptr);
    ASSERT_TRUE(runUntil([&] { return ctrl->tBright > 0; }));
    ASSERT_TRUE(ctrl->mat);
    auto shared = star->getComponent<engine::Renderer>()->sharedMaterial();
    EXPECT_NE(ctrl->mat, shared);
    // Peak of the red channel. The expected values are fractions of it, so the case follows a
    // change of the star's colour.
    const float bright = QuestionStarCtrl::kBright.r;
    auto emission = [&] { return ctrl->mat->getColor("_EmissionColor"); };
    // Frames since the pulse began.
    auto frame = [&] { return int(std::lround(ctrl->tBright * 60)); };
    // The second condition ends the loop once the rise is over, since tBright then no longer tells
    // how far the pulse has come.
    auto to = [&](int k) {
        while (frame() < k && ctrl->tBright <= 1) eng->tick(1.0 / 60);
    };
    to(30);
    EXPECT_NEAR(emission().r, bright * 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(emission().a, 1);
    to(60);
    EXPECT_NEAR(emission().r, bright, 0.02f);
    // Falling: 30 frames past the peak it is half bright again.
    for (int i = 0; i < 30; ++i) eng->tick(1.0 / 60);
    EXPECT_NEAR(ctrl->tDark, 0.5, 0.02);
    EXPECT_NEAR(emission().r, bright * 0.5f, 0.02f);
    // About 2 s after it began the pulse starts over from rest.
    while (ctrl->tDark < 1) eng->tick(1.0 / 60);
    EXPECT_NEAR(emission().r, 0, 1e-6) << "the frame it ends on is at rest";
    EXPECT_DOUBLE_EQ(ctrl->tBright, 0);
    for (int i = 0; i < 30; ++i) eng->tick(1.0 / 60);
    EXPECT_NEAR(emission().r, bright * 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(shared->getColor("_EmissionColor").r, 0) << "the shared material never glows";
}

TEST_F(QuizTest, FailedRequests) {
    // The bank's refusals and failures place no star; the next tick tries again.
    for (const char* kind : {"invalid_token", "garbage", "http500", "drop"}) {
        SCOPED_TRACE(kind);
        // Logs are cleared for each kind, so a message found below belongs to this round.
        logs->clear();
        failNext("/apinew/QuestionSearch", kind);
        AIUIManager::Instance()->BuildAIQuest();
        advanceReplied(1);
        EXPECT_EQ(stars(), 0);
        if (std::string(kind) == "invalid_token") {
            EXPECT_TRUE(logs->contains("QuestionSearch 接口有问题"));
        }
    }
    // The last kind armed its fault for eight requests. What remains of it has to go before
    // buildStar(), which needs the bank to answer.
    httplib::Client(("127.0.0.1"), server->port()).Post("/__admin/fault/clear", "{}", "application/json");
    auto* star = buildStar();

    // A failed submit: nothing shown, not sent again, and the panel still closes with the thanks.
    for (const char* kind : {"http500", "garbage"}) {
        SCOPED_TRACE(kind);
        const size_t before = requests("/apinew/QuestionSubmit").size();
        failNext("/apinew/QuestionSubmit", kind);
        said.clear();
        // The previous tap hid the star, and the same one serves both rounds, so it is shown again
        // before it is tapped.
        star->setActive(true);
        ai().onQuestionClick(star->name());
        advanceReplied(1);
        // The question has been read out by now; without this the wait below would end at once on
        // that line and not on the thanks.
        said.clear();
        answer("yes");  // the right answer: a working backend would welcome it
        ASSERT_TRUE(runUntilReplied([&] { return !said.empty(); }));
        advanceReplied(1);
        EXPECT_EQ(said.back().second, "Pibo收到你的回复啦!");
        EXPECT_FALSE(qa()->activeSelf());
        EXPECT_FALSE(idle().block);
        EXPECT_TRUE(toasts.empty());
        // Compared with the count taken before the fault, so a second attempt after the failure
        // would show up as one too many.
        EXPECT_EQ(requests("/apinew/QuestionSubmit").size(), before + 1);
        idle().cancelWaitInteractFun();
    }
}

TEST_F(QuizTest, ALineSaidWhileThePanelClosesDoesNotLeaveItOpen) {
    auto* star = buildStar();
    ai().onQuestionClick(star->name());
    advanceReplied(1);
    answer("yes");
    // 0.1 s after the answer the panel's closing, due at 0.5 s, is still pending. If it were among
    // the tasks that the next line stops, the panel would stay open and idle interaction blocked;
    // 0.7 s in all is enough to see that it still closes.
    advance(0.1);
    // Another line stops the conversation screen's tasks.
    AIController::Instance()->TuLinWTV("我在呢");
    advanceReplied(0.6);
    EXPECT_FALSE(qa()->activeSelf());
    EXPECT_FALSE(idle().block);
}

}  // namespace
