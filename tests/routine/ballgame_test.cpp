// The ball game in the authored main scene against pibo-server on loopback: the coin, the throws
// and their rhythm by level, catching with real taps, the scoring to a win or to the time-out,
// the score report, and what the backend's faults leave of it.
#include <set>

#include "app/character/GesturesMgr.h"
#include "app/character/Player_Body_Collider_Controller.h"
#include "app/character/Utils.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/BallCtrl.h"
#include "app/routine/ReceiveBallGame.h"
#include "app/routine/WaitInteractCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Camera.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/input/TapGestureRecognizer.h"
#include "engine/log/EventLog.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/GrowthServer.h"

namespace {

using engine::GameObject;
using pibo::ReceiveBallGame;

// Scene paths without a trailing slash: the tests append child names such as "/Text", "/win",
// "/btn_yes" and "/prompt" to them.
const char* kInquiry = "PopupCanvas/PlayBallInquiryUI";
const char* kEnd = "PopupCanvas/PlayBallEndUI";

// Drives the game as a child would. start() brings up the main scene for a level with idle
// interaction disarmed, play() pays the coin and notes the time, and catchBall() and missBall()
// then each wait for one ball's fate. The three lists are filled by hooks that start() installs,
// so a test reads what was said, moved or sounded without polling for it.
class BallGameTest : public GrowthFixture {
protected:
    // Engine time and text of each spoken line. start() empties the list after the greeting, and a
    // test clears it again when only later lines matter.
    std::vector<std::pair<double, std::string>> said;
    // Each entry is the animated object's path, a space and the state name, so a test can look for
    // the rig at the front and the motion behind it.
    std::vector<std::string> motions;
    std::vector<std::pair<double, std::string>> sounds;  // one-shots
    // Engine time at which play() saw the game running, -1 before that. The throw rhythm and the
    // time-out are measured from here, not from the press on yes.
    double playingSince = -1;

    // The motion hook captures this fixture, so it is taken off before the fixture goes; otherwise
    // a later motion would call into a dead object.
    void TearDown() override {
        engine::AnimationSystem::current().onPlay = nullptr;
        GrowthFixture::TearDown();
    }
    // Tests call this once per table row, so every wait in it has to recognise this start and not
    // be satisfied by the one before. Its assertions leave only this helper when they fail; the
    // failure is recorded but the caller runs on.
    void start(int level, int pcoin = 5) {
        seed({{"level", level}, {"pcoin", pcoin}, {"hp", 100}, {"signedInToday", true}, {"guide", {{"main", "1"}}}});
        // Hooked up before the scene starts. The default in value() lets records without a "kind"
        // or "text" pass through without an exception.
        eng->events().onRecord = [this](const engine::Json& rec) {
            if (rec.value("kind", "") == "say") said.emplace_back(eng->time(), rec.value("text", ""));
        };
        engine::AnimationSystem::current().onPlay = [this](const engine::MotionEvent& m) {
            motions.push_back(m.path + " " + m.state);
        };
        engine::AudioSystem::of(*eng).onPlay = [this](const engine::AudioPlayEvent& e) {
            if (e.oneShot) sounds.emplace_back(eng->time(), e.clip);
        };
        // Requests already made by an earlier start() in the same test are counted first. The wait
        // below wants one more than that, and no reply outstanding, so an old request cannot end
        // it.
        const size_t firsts = requests("/apinew/UserGetUserFirst").size();
        startMainScene();
        ASSERT_TRUE(runUntilReplied([&] { return logged("InitIE>>> D: the greeting has finished"); }));
        ASSERT_TRUE(runUntilReplied(
            [&] { return requests("/apinew/UserGetUserFirst").size() > firsts && eng->http().inFlight() == 0; }));
        // The instance may be absent, or still hold the level of the previous row, so both its
        // presence and the seeded level are required.
        ASSERT_TRUE(runUntilReplied(
            [&] { return pibo::UserFirstInfo::Instance() && pibo::UserFirstInfo::Instance()->level == level; }));
        advanceReplied(1);
        // Left armed, idle interaction could ask the server and begin something of its own in the
        // middle of a test. Disarming it also makes idleArmed() false at the start, so a later
        // true means the game armed it.
        idle().cancelWaitInteractFun();
        // Emptied last, so that the greeting and the second of settling before this leave nothing
        // in the lists.
        said.clear();
        motions.clear();
        sounds.clear();
    }
    pibo::WaitInteractMgr& idle() { return *pibo::WaitInteractMgr::Instance(); }
    // The idle timer or the request delay after it is pending.
    bool idleArmed() { return idle().isInvoking("waitInteract") || idle().ctrl()->isInvoking("reqData"); }
    ReceiveBallGame& game() { return *idle().ballGame(); }
    GameObject* obj(const std::string& path) { return eng->scenes().find(path); }
    // Hidden by a parent counts as not shown, and so does an object that does not exist.
    bool shown(const std::string& path) {
        auto* o = obj(path);
        return o && o->activeInHierarchy();
    }
    std::string text(const std::string& path) {
        auto* o = obj(path);
        auto* t = o ? o->getComponent<engine::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    // Calls the handler by name with an empty argument; no touch is involved, so it works whether
    // or not the button could be reached on the screen.
    void press(const std::string& handler) { ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({handler, ""})); }
    // Compares the whole line, punctuation included, among those said since the list was last
    // cleared.
    bool saidLine(const std::string& line) {
        for (auto& s : said)
            if (s.second == line) return true;
        return false;
    }
    // Pibo asks, the child says yes and pays: the game is on.
    void play() {
        game().work();
        ASSERT_TRUE(shown(kInquiry));
        press("ReceiveBallGame.onInquiryYes");
        // The game does not start on the press itself: the coin has to be spent at the backend
        // first, so this waits for the reply.
        ASSERT_TRUE(runUntilReplied([&] { return game().playing(); }));
        playingSince = eng->time();
    }
    GameObject* container() { return obj("BallContainer"); }
    // Null when there is no live ball, for instance once a caught one has been destroyed; callers
    // check for it.
    GameObject* ball() { return engine::alive(game().curBall); }
    // A ball still in the hand hangs under the rig's holder and moves to the container when it is
    // thrown, so the parent tells held from thrown. The active jump tells a ball in the air from
    // one lying on the floor.
    bool flying(GameObject* b) {
        auto* c = b ? b->getComponent<pibo::BallCtrl>() : nullptr;
        return c && b->parent() == container() && c->jumpSeq.isActive();
    }
    // The balls lying where they landed.
    int landed() {
        int n = 0;
        // A landed ball is recognised by its switched-off collider. Caught balls waiting to be
        // destroyed are left out, so only misses are counted.
        for (auto& c : container()->children())
            if (auto* s = c->getComponent<engine::SphereCollider>(); s && !s->enabled() && !c->isMarkedForDestroy())
                ++n;
        return n;
    }
    // Projects the centre of the collider and not the object's origin, because the collider is
    // what a tap has to hit.
    engine::Vec2 screenOf(GameObject* b) {
        const engine::Vec3 p =
            engine::Camera::main()->worldToScreen(b->getComponent<engine::SphereCollider>()->worldCenter());
        return {p.x, p.y};
    }
    // Where the child can touch the ball: on the screen and not under a control.
    bool touchable(GameObject* b) {
        const engine::Vec2 p = screenOf(b), size = engine::Canvas::screenSize();
        return p.x > 0 && p.y > 0 && p.x < size.x && p.y < size.y && !eng->input().captures(p);
    }
    // A real tap on the ball in flight, once it is well on its way; true when it was caught.
    bool catchBall() {
        // The score is the only proof of a catch: it is read before the tap and must have risen
        // within the half second after it.
        const int before = game().score;
        if (!runUntilReplied([&] {
                auto* b = ball();
                // A fifth of the flight has to be over first: 0.5 s of a 2.5 s flight, 0.3 s once
                // the balls take 1.5 s. A ball that is not touchable then is waited for until it
                // is, or until the next one comes.
                return flying(b) && b->getComponent<pibo::BallCtrl>()->jumpSeq.elapsed() >= 0.2 * game().ballAnimDur &&
                       touchable(b);
            })) {
            ADD_FAILURE() << "no ball to touch at " << eng->time() - playingSince << " s into the game";
            return false;
        }
        // The tap aims at where the ball is now and is scheduled one frame ahead, so the ball
        // moves on a little before the finger comes down.
        engine::SimulatedFinger(eng->input()).tap(screenOf(ball()), eng->time() + 1.0 / 60, 0.05);
        const double until = eng->time() + 0.5;
        // The result of this wait is dropped on purpose: it is also true when the half second has
        // passed without a catch, so the score is compared again below.
        runUntilReplied([&] { return game().score > before || eng->time() >= until; });
        return game().score > before;
    }
    // Lets a ball go by. Landed balls stay on the floor, so one more of them than before means
    // exactly that this play was missed.
    bool missBall() {
        const int before = landed();
        return runUntilReplied([&] { return landed() > before; });
    }
    std::vector<json> gameReports() { return requests("/apinew/RecordGame"); }
    // The clock time when `pred` first holds, the clock standing still while a reply is on the wire.
    double timeWhen(const std::function<bool()>& pred) { return runUntilReplied(pred) ? eng->time() : -1; }
};

TEST_F(BallGameTest, ScoringByCatchesAndMisses) {
    struct Row {
        const char* name;
        std::string plays;  // c: catch, m: miss
        // Catches only. The winning row has eleven plays, ten caught and one missed, and so shows
        // that a miss in between does not reset the score.
        int score;
        double ballAnimDur;
        bool won;
    } rows[] = {
        {"seven catches keep the slow balls", "ccccccc", 7, 2.5, false},
        {"the eighth catch speeds the balls up", "cccccccc", 8, 1.5, false},
        {"the ninth catch is praised, not hurried again", "ccccccccc", 9, 1.5, false},
        {"misses score nothing and stay on the floor", "mcmcm", 2, 2.5, false},
        {"ten catches win", "cccmccccccc", 10, 1.5, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        start(2);
        play();
        // The inquiry's own lines are dropped, leaving only what is said during the plays.
        said.clear();
        // Stops at the first play that goes wrong, since each later one counts on the score and
        // the number of balls on the floor so far.
        for (char p : r.plays) ASSERT_TRUE(p == 'c' ? catchBall() : missBall()) << "at play " << p;
        advanceReplied(0.1);  // the last line's clip has started
        EXPECT_EQ(game().score, r.score);
        EXPECT_EQ(text("MainCanvas/playball/score"), "接住" + std::to_string(r.score) + "次");
        EXPECT_EQ(game().ballAnimDur, r.ballAnimDur);
        // Counted instead of merely looked up: the rows with nine and ten catches must still have
        // heard the line just once.
        const auto hurried =
            std::count_if(said.begin(), said.end(), [](auto& s) { return s.second == "快完成了，加油！加速了哦!"; });
        EXPECT_EQ(hurried, r.score >= 8 ? 1 : 0) << "said at the eighth catch only";
        const int misses = int(std::count(r.plays.begin(), r.plays.end(), 'm'));
        EXPECT_EQ(landed(), misses) << "a missed ball stays where it landed";
        if (!r.won) {
            EXPECT_FALSE(shown(kEnd));
            continue;
        }
        // Won: the end dialog, the report, and no more balls nor a time-out afterwards.
        EXPECT_TRUE(saidLine("耶！恭喜你赢了！很有趣，对吧~"));
        ASSERT_TRUE(shown(kEnd));
        EXPECT_EQ(text(std::string(kEnd) + "/Text"), "耶！恭喜你赢了！很有趣，对吧");
        EXPECT_TRUE(shown(std::string(kEnd) + "/win"));
        EXPECT_FALSE(game().playing());
        // A total of one is enough here, because the winning row is the only one in the table
        // whose game comes to an end.
        ASSERT_TRUE(runUntilReplied([&] { return gameReports().size() == 1; }));
        EXPECT_EQ(field(gameReports()[0], "type"), "1");
        EXPECT_EQ(field(gameReports()[0], "data"), "score=10");
        EXPECT_TRUE(runUntilReplied([&] { return logged("recordGame接口返回:"); }));
        const size_t balls = container()->childCount();
        // Moves to two seconds past the moment the time would have run out, whatever the plays
        // took: after a win 40 s in, this advances kGameSeconds - 38.
        advanceReplied(playingSince + ReceiveBallGame::kGameSeconds + 2 - eng->time());
        EXPECT_FALSE(saidLine("很遗憾，你输了，下次继续努力~"));
        EXPECT_EQ(container()->childCount(), balls) << "no throw after the win";
        EXPECT_EQ(gameReports().size(), 1u);
    }
}

TEST_F(BallGameTest, TheTimeRunsOutAfterAHundredSecondsAndTheEndDialogRestoresTheScene) {
    start(3);
    play();
    // Both are looked up while the game is on and kept, so the same floor and body can be checked
    // again after the end dialog has restored them.
    auto* floor = obj("SceneryFloor");
    auto* rb = obj("player1-5")->getComponent<engine::Rigidbody>();
    EXPECT_FALSE(floor->activeSelf());
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_FALSE(shown("MainCanvas/HUD/EnergonCtrl"));
    EXPECT_EQ(text("MainCanvas/statedisplay/Text"), "玩接球游戏中");
    EXPECT_EQ(text("MainCanvas/playball/score"), "接住0次");
    // A single catch, so that the report after the time-out has to carry the real score and not
    // just zero.
    ASSERT_TRUE(catchBall());

    // Stops six ticks short of the end to show that the line does not come early; the wait after
    // it then finds the tick on which it does.
    advanceReplied(playingSince + ReceiveBallGame::kGameSeconds - 0.1 - eng->time());
    EXPECT_FALSE(saidLine("很遗憾，你输了，下次继续努力~"));
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("很遗憾，你输了，下次继续努力~"); }));
    EXPECT_NEAR(said.back().first - playingSince, ReceiveBallGame::kGameSeconds, 2.0 / 60);
    ASSERT_TRUE(shown(kEnd));
    EXPECT_EQ(text(std::string(kEnd) + "/Text"), "很遗憾，你输了，下次继续努力~");
    EXPECT_FALSE(shown(std::string(kEnd) + "/win"));
    ASSERT_TRUE(runUntilReplied([&] { return gameReports().size() == 1; }));
    EXPECT_EQ(field(gameReports()[0], "data"), "score=1");
    // Everything stands still: the ball in the air and the next throw.
    GameObject* b = ball();
    // A ball in the hand is not a child of the container and is added separately: two on the floor
    // and one in the hand make three. Releasing the held ball would not change the sum, only a new
    // throw would.
    const size_t balls = container()->childCount() + (b && b->parent() != container());
    const engine::Vec3 at = b ? b->worldPosition() : engine::Vec3{};
    // Longer than a whole throw in the rhythm checked for levels 2 and 5: 1.0 s to the launch, 2.5
    // s in the air and 0.5 s of pause make 4 s, so a game still running would show.
    advanceReplied(5);
    EXPECT_EQ(container()->childCount() + (ball() && ball()->parent() != container()), balls);
    // The time can run out between two balls; then there is no position to compare.
    if (b) {
        EXPECT_EQ(b->worldPosition().y, at.y);
    }

    press("ReceiveBallGame.onEndYes");
    // Destroyed objects are first only marked, so a few ticks pass before the container is
    // expected to be empty.
    advanceReplied(0.1);
    EXPECT_FALSE(shown(kEnd));
    EXPECT_FALSE(game().running);
    EXPECT_TRUE(floor->activeSelf());
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_TRUE(shown("MainCanvas/HUD/EnergonCtrl"));
    EXPECT_FALSE(shown("MainCanvas/statedisplay"));
    EXPECT_FALSE(shown("MainCanvas/playball"));
    EXPECT_EQ(container()->childCount(), 0u);
    EXPECT_TRUE(idleArmed()) << "idle interaction goes on";
}

TEST_F(BallGameTest, EachLevelThrowsFromItsHolderWithItsMotionAndRhythm) {
    struct Row {
        int level;
        const char* holder;
        const char* rig;  // the rig that holds the ball and throws it
        const char* motion;
        double launch;     // seconds from the throw until the ball leaves
        // For "Throwing" the figures fit a 5.567 s motion played at double speed: the launch 2 s
        // into it comes after 1.0 s, and the other 3.567 s take 1.7835 s. For "hello" 0.937 s are
        // left of 1.867 s at normal speed.
        double remaining;  // the throw motion still to run then
    } rows[] = {
        {1, "player1-5/P1/P1head/P1_normal/P1_headContent", "player1-5/P1/P1head", "hello", 0.93, 1.867 - 0.93},
        {2, "player1-5/P3/P3body/P3_rHandContent", "player1-5/P3/P3body", "Throwing", 1.0, (5.567 - 2) / 2},
        {5, "player1-5/P9/P9body/P9_rHandContent", "player1-5/P9/P9body", "Throwing", 1.0, (5.567 - 2) / 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        start(r.level);
        play();
        GameObject* b = ball();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parent(), obj(r.holder));
        bool thrown = false;
        // The rig must be the start of the recorded path, while the motion name may stand anywhere
        // in the entry. Other motions are allowed beside it.
        for (auto& m : motions) thrown |= m.find(r.rig) == 0 && m.find(r.motion) != std::string::npos;
        EXPECT_TRUE(thrown) << ::testing::PrintToString(motions);
        if (r.level == 1) {
            EXPECT_NEAR(b->transform.localPosition.x, -0.955f, 1e-4) << "the ball comes from behind the head";
            // Just before the launch at 0.93 s, so the ball is still on the head and its local
            // position is still relative to the holder.
            advanceReplied(0.9);
            EXPECT_NEAR(b->transform.localPosition.x, -0.49f, 1e-3);
        }
        // The change of parent from holder to container is the moment of launch.
        const double launchedAt = timeWhen([&] { return b->parent() == container(); });
        EXPECT_NEAR(launchedAt - playingSince, r.launch, 2.0 / 60);
        EXPECT_NEAR(b->getComponent<pibo::BallCtrl>()->playerMotionRemainingTime, r.remaining, 1e-3);

        // A miss: the next throw 0.5 s after the landing.
        const double landedAt = timeWhen([&] { return landed() == 1; });
        EXPECT_NEAR(landedAt - launchedAt, ReceiveBallGame::kBallAnimDur, 2.0 / 60);
        // Comparing pointers works here because the missed ball stays on the floor, so the next
        // one cannot take its address.
        const double nextAt = timeWhen([&] { return ball() != b; });
        EXPECT_NEAR(nextAt - landedAt, ReceiveBallGame::kMotionInterval, 2.0 / 60);
        // A catch: the next throw once the throw motion is over, and 0.5 s after that.
        b = ball();
        const double secondLaunch = timeWhen([&] { return b->parent() == container(); });
        // By name: the caught ball is destroyed, and the next one may be made at its address.
        const std::string caught = b->name();
        ASSERT_TRUE(catchBall());
        const double caughtAt = eng->time();
        const double again = timeWhen([&] { return ball() != nullptr && ball()->name() != caught; });
        // Caught 0.6 s after a level 2 launch, 1.7835 - 0.6 = 1.1835 s of motion are left and the
        // next throw comes 1.68 s after the catch. At level 1 a catch after 1.2 s finds the motion
        // already over, so only the 0.5 s pause remains.
        const double motionLeft = std::max(0.0, r.remaining - (caughtAt - secondLaunch));
        // Three moments enter into this, the launch, the catch and the next throw, and each is
        // seen up to a tick late; hence three ticks of tolerance.
        EXPECT_NEAR(again - caughtAt, motionLeft + ReceiveBallGame::kMotionInterval, 3.0 / 60);
    }
}

TEST_F(BallGameTest, DuringTheGameEveryTouchGoesToTheGameOnly) {
    start(2);
    play();
    // Right after a landing no ball is near the head.
    ASSERT_TRUE(missBall());
    said.clear();
    // A head tap: no greeting, no re-arming of idle interaction, no catch.
    auto* head = eng->scenes().find("player1-5/P3/P3_colliders/head");
    // Kept for the end of the test, where the same point is tapped once the game is closed and has
    // to get a greeting.
    const engine::Vec3 p = engine::Camera::main()->worldToScreen(head->worldPosition());
    engine::SimulatedFinger(eng->input()).tap({p.x, p.y}, eng->time() + 1.0 / 60, 0.05);
    advanceReplied(0.6);
    // Shows that the tap did get as far as the touch handling, so the silence checked below is not
    // that of a tap that went nowhere.
    EXPECT_TRUE(logged("TouchManager>>>advancedInput NOTHING")) << "the tap reached the touch reactions";
    EXPECT_FALSE(saidLine("我在呢"));
    EXPECT_FALSE(saidLine("你好啊!"));
    EXPECT_FALSE(idleArmed());
    EXPECT_EQ(game().score, 0);
    EXPECT_EQ(pibo::Player_Body_Collider_Controller::Instance()->count, 0) << "no head-tap series";
    // A tap on empty sky changes nothing either.
    engine::SimulatedFinger(eng->input()).tap({20, 20}, eng->time() + 1.0 / 60, 0.05);
    advanceReplied(0.3);
    EXPECT_EQ(game().score, 0);
    EXPECT_TRUE(said.empty());
    EXPECT_FALSE(eng->input().has(pibo::GesturesMgr::Instance()->tripleTapGesture)) << "no triple taps in the game";
    // The ignored taps have not disturbed the game: a ball can still be caught after them.
    EXPECT_TRUE(catchBall());
    press("ReceiveBallGame.onCloseBtn");
    advanceReplied(0.1);
    EXPECT_FALSE(game().running);
    EXPECT_TRUE(idleArmed());
    // Closing has just re-armed idle interaction; it is disarmed again so that it does not act or
    // speak during the long wait that follows.
    idle().cancelWaitInteractFun();
    // Closed: no time-out later, and a head tap is Pibo's again.
    advanceReplied(playingSince + ReceiveBallGame::kGameSeconds + 1 - eng->time());
    EXPECT_FALSE(saidLine("很遗憾，你输了，下次继续努力~"));
    EXPECT_TRUE(gameReports().empty());
    EXPECT_TRUE(eng->input().has(pibo::GesturesMgr::Instance()->tripleTapGesture));
    engine::SimulatedFinger(eng->input()).tap({p.x, p.y}, eng->time() + 1.0 / 60, 0.05);
    // Either greeting will do; what matters is that the head reacts again.
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("我在呢") || saidLine("你好啊!"); }));
}

TEST_F(BallGameTest, IdleInteractionOffersTheGameAndNoEndsIt) {
    start(2);
    httplib::Client c("127.0.0.1", server->port());
    // Tells the server what to offer this account, so that the game comes up through the ordinary
    // idle request and not through a direct call to work().
    auto res =
        c.Post("/__admin/interact", json{{"mobile", kMobile}, {"type", 4}, {"details", {{"condition", "4_1"}}}}.dump(),
               "application/json");
    ASSERT_TRUE(res && res->status == 200);
    // Even with delay 0 the question is not asked at once, hence the limit of 20 on the wait.
    idle().askToInvokeWaitInteract(0);
    ASSERT_TRUE(runUntilReplied([&] { return shown(kInquiry); }, 20));
    EXPECT_TRUE(game().running);
    EXPECT_TRUE(runUntilReplied([&] { return saidLine("你是在等我跟你玩游戏吗？"); }));
    EXPECT_NEAR(obj(kInquiry)->getComponent<engine::RectTransform>()->anchoredPosition().y, 340, 1e-3);
    EXPECT_FALSE(idleArmed()) << "idle interaction waits for the game";
    press("ReceiveBallGame.onInquiryNo");
    EXPECT_FALSE(shown(kInquiry));
    EXPECT_FALSE(game().running);
    EXPECT_TRUE(idleArmed());
    EXPECT_EQ(account()["pcoin"], 5) << "no coin spent";
}

TEST_F(BallGameTest, ACoinThatCannotBeSpentShowsThePromptAndKeepsTheDialog) {
    start(2, 0);  // no coin: the backend refuses
    for (const char* kind : {"refused", "garbage", "http500", "drop", "invalid_token"}) {
        SCOPED_TRACE(kind);
        clearFaults();
        // The refusal comes from an empty purse and needs no fault. The other kinds get five
        // coins, so that the injected fault alone can be what stops the game.
        if (std::string(kind) == "refused")
            seed({{"pcoin", 0}});
        else {
            seed({{"pcoin", 5}});
            inject("/api/UpdatePcoin", kind);
        }
        logs->clear();
        game().work();
        press("ReceiveBallGame.onInquiryYes");
        auto* yes = obj(std::string(kInquiry) + "/btn_yes")->getComponent<engine::Button>();
        // Read straight after the press with no tick in between, so the reply cannot have been
        // handled yet.
        EXPECT_FALSE(yes->interactable()) << "held while the coin is on its way";
        ASSERT_TRUE(runUntilReplied([&] { return shown(std::string(kInquiry) + "/prompt"); }, 20));
        EXPECT_TRUE(yes->interactable());
        EXPECT_TRUE(shown(kInquiry)) << "the dialog stays open";
        EXPECT_FALSE(game().playing());
        press("ReceiveBallGame.onPromptClose");
        EXPECT_FALSE(shown(std::string(kInquiry) + "/prompt"));
        press("ReceiveBallGame.onInquiryNo");
    }
    // A slow answer holds the button until it comes, then the game starts.
    clearFaults();
    seed({{"pcoin", 5}});
    fault("/api/UpdatePcoin", "stall", 1, 1500);
    game().work();
    press("ReceiveBallGame.onInquiryYes");
    auto* yes = obj(std::string(kInquiry) + "/btn_yes")->getComponent<engine::Button>();
    // Plain ticks keep the clock moving while the answer is still out; here half a second goes by
    // with the button held and no game begun.
    for (int i = 0; i < 30; ++i) eng->tick(1.0 / 60);
    EXPECT_FALSE(yes->interactable());
    EXPECT_FALSE(game().playing());
    ASSERT_TRUE(runUntilReplied([&] { return game().playing(); }, 20));
    EXPECT_TRUE(yes->interactable());
    EXPECT_FALSE(shown(kInquiry));
    EXPECT_FALSE(shown(std::string(kInquiry) + "/prompt"));
    // One coin for this game, 5 to 4; the failed attempts above do not matter because the purse
    // was filled again. The second game below takes it to 3.
    EXPECT_EQ(account()["pcoin"], 4);
    press("ReceiveBallGame.onCloseBtn");
    // With the coin there, the next yes plays and the coin is gone.
    play();
    EXPECT_EQ(account()["pcoin"], 3);
    EXPECT_EQ(text("MainCanvas/HUD/PcoinCtrl/View/Text"), "3");
}

TEST_F(BallGameTest, AFailedScoreReportIsOnlyLogged) {
    for (const char* kind : {"http500", "drop"}) {
        SCOPED_TRACE(kind);
        start(2);
        play();
        // Set before the time runs out, since the report is sent at the end of the game.
        inject("/apinew/RecordGame", kind);
        advanceReplied(playingSince + ReceiveBallGame::kGameSeconds + 0.1 - eng->time());
        ASSERT_TRUE(shown(kEnd));
        EXPECT_TRUE(runUntilReplied([&] { return logged("recordGame接口返回:"); }));
        bool errorLogged = false;
        for (auto& l : logs->lines())
            errorLogged |= l.text.rfind("recordGame接口返回:", 0) == 0 && l.text.find("\"code\"") == std::string::npos;
        EXPECT_TRUE(errorLogged);
        // The dialog closes the game as usual, whatever became of the report.
        press("ReceiveBallGame.onEndYes");
        EXPECT_FALSE(game().running);
        // Cleared here so that the next kind starts its scene without the fault of this one.
        clearFaults();
    }
}

}  // namespace
