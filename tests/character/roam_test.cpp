// Roaming the play area in the authored main scene against pibo-server: the sticks walk and turn
// the character on the physics step, stamina is spent and recovered, the roaming energy drains to
// the notice and the coin exchange, the centre zones are noted, and each fault of the routes
// leaves what it should.
#include <cmath>

#include "app/character/PlayerMoveController.h"
#include "app/growth/EPPanel.h"
#include "app/growth/ExchangeEPPanel.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/TaskInfoExtra.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/DragArea.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "tests/support/GrowthServer.h"

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

constexpr const char* kLeft = "CharacterPrefab/Canvas/Sticks/LeftController";
constexpr const char* kRight = "CharacterPrefab/Canvas/Sticks/RightController";
constexpr const char* kNotice = "CharacterPrefab/Canvas/EPDepletingView";
constexpr const char* kExchange = "CharacterPrefab/Canvas/ExchangeEPPanel";
// The character stands here when roaming begins and must be back here when it ends. The tests
// compare it exactly, so it has to equal the position the controller puts the character at, not
// merely lie near it.
const Vec3 kHome{-18.64f, -4, -96.57f};

// The helpers look objects up afresh on each call, because two tests run TearDown and SetUp inside
// a loop and a pointer kept from before that would refer to the old scene.
class RoamTest : public GrowthFixture {
protected:
    pibo::PlayerMoveController* mover() { return pibo::PlayerMoveController::Instance(); }
    GameObject* character() { return find("CharacterPrefab/Controller"); }
    engine::Button* button(const std::string& path) { return find(path)->getComponent<engine::Button>(); }

    // The keys of `state` are the account's attributes, the same ones account() reads back. The
    // half second afterwards lets the scene settle before a test touches it.
    void start(json state) {
        ASSERT_NO_FATAL_FAILURE(startGreeted(std::move(state)));
        eng->runFor(0.5);
    }
    // A click flips the toggle, so it is made only when the toggle stands the other way; asking
    // for the present state changes nothing. The controller has to follow within the click itself,
    // as no engine time passes before the check.
    void roam(bool on) {
        auto* t = find("MainCanvas/RoamToggle")->getComponent<engine::Toggle>();
        if (t->isOn() != on) ASSERT_TRUE(t->click());
        ASSERT_EQ(mover()->roaming(), on);
    }
    // The child's finger on a stick where it reads `n` (normalized in its area), for `seconds`.
    void hold(const char* stick, Vec2 n, double seconds) {
        // Both events are queued ahead with their own times and nothing moves until the caller
        // runs the engine. Deflection is twice the distance from the middle: {0.5, 1} is x 0, y 1,
        // and {0.625, 0.5} is x 0.25, y 0.
        auto* area = find(stick)->getComponent<engine::DragArea>();
        const Vec2 p = area->screenPointOf(n);
        // A millisecond ahead, so the press is still to come when the next tick handles input.
        const double t0 = eng->time() + 0.001;
        eng->input().queue({engine::PointerEvent::Phase::Down, 0, p, t0});
        eng->input().queue({engine::PointerEvent::Phase::Up, 0, p, t0 + seconds});
    }
    // Attribute writes that change `key` (not "-1"), in the order sent.
    std::vector<std::string> writes(const std::string& key) {
        // One request to this route can carry several attributes, with "-1" for those to be left
        // alone. Filtering them out makes the size of the result the number of real changes, which
        // the tests wait on to count periods.
        std::vector<std::string> out;
        for (auto& r : requests("/api/UpdateAttr"))
            if (std::string v = field(r, key); !v.empty() && v != "-1") out.push_back(v);
        return out;
    }
    // Measures the straight line between start and end, so it gives a speed only while the
    // character keeps one direction.
    double distanceOver(double seconds) {
        const Vec3 a = character()->transform.localPosition;
        eng->runFor(seconds);
        return (character()->transform.localPosition - a).length();
    }
};

TEST_F(RoamTest, RoamingShowsItsViewsHoldsIdleInteractionAndGoesHomeWhenSwitchedOff) {
    start({{"mp", 100}, {"ep", 100}, {"hp", 100}, {"level", 2}});
    EXPECT_FALSE(find("CharacterPrefab/Canvas/Sticks")->activeSelf());
    EXPECT_FALSE(find("Canvas/MiniPlayerInfoPanel")->activeSelf());
    roam(true);
    for (const char* v :
         {"CharacterPrefab/Canvas/Sticks", "CharacterPrefab/Canvas/EPPanel", "Canvas/MiniPlayerInfoPanel"})
        EXPECT_TRUE(find(v)->activeInHierarchy()) << v;
    EXPECT_FLOAT_EQ(find("Canvas/MiniPlayerInfoPanel/hp")->getComponent<engine::Slider>()->value(), 1);
    EXPECT_TRUE(pibo::WaitInteractMgr::Instance()->block);
    // One second at 5 units a second covers about 5 units; the check for more than 4 leaves room
    // for the first and last physics steps.
    hold(kLeft, {0.5f, 1}, 1);  // straight forward
    eng->runFor(1.2);
    EXPECT_GT((character()->transform.localPosition - kHome).length(), 4);
    roam(false);
    EXPECT_EQ(character()->transform.localPosition, kHome);
    EXPECT_FALSE(find("CharacterPrefab/Canvas/Sticks")->activeSelf());
    EXPECT_FALSE(find("Canvas/MiniPlayerInfoPanel")->activeSelf());
    EXPECT_FALSE(pibo::WaitInteractMgr::Instance()->block);
}

// Stamina is settled in periods of 5 seconds, each ending in one write of "mp". The speed follows
// the answered write, not the moment the stamina would reach 0.
TEST_F(RoamTest, WalkingSpendsStaminaAndWithNoneLeftPiboWalksAtThreeTenthsOfItsSpeed) {
    start({{"mp", 3}, {"ep", 100}});
    roam(true);
    // The finger must stay down through both speed measurements: 0.5 + 4 s at full speed, the rest
    // of the first period, then 0.2 + 4 s at the low speed, a little over 9 s in all. It also has
    // to lift early enough to leave most of the third period for standing.
    hold(kLeft, {0.5f, 1}, 11);
    eng->runFor(0.5);
    const double full = distanceOver(4) / 4;
    EXPECT_NEAR(full, 5, 0.05) << "full stick: 5 units a second";
    ASSERT_TRUE(runUntil([&] { return writes("mp").size() == 1; }));
    EXPECT_EQ(writes("mp")[0], "0") << "3 - 5 s of walking, no lower than 0";
    // The request is seen before its answer has been handled, so the slower speed needs its own
    // wait.
    ASSERT_TRUE(runUntil([&] { return mover()->dir < 1; }));
    EXPECT_FLOAT_EQ(mover()->dir, 0.3f);
    // Lets some physics steps pass at the new factor, so the measurement holds none at the old
    // one. 5 units a second times 0.3 gives the 1.5 expected next.
    eng->runFor(0.2);
    EXPECT_NEAR(distanceOver(4) / 4, 1.5, 0.05);
    // Released: standing 5 seconds gives 15 back and the next write restores full speed.
    ASSERT_TRUE(runUntil([&] { return !find(kLeft)->getComponent<engine::DragArea>()->isPressed(); }));
    // The second period is still all walking and writes 0 again. The third holds about 1 s of
    // walking and 4 s of standing, so roughly 12 - 1 = 11 is written.
    ASSERT_TRUE(runUntil([&] { return writes("mp").size() == 3; }, 30));
    EXPECT_GT(std::stof(writes("mp")[2]), 0) << "mostly standing";
    ASSERT_TRUE(runUntil([&] { return mover()->dir == 1; }));
    // The fourth period has no walking in it, so it adds exactly 5 s times 3. Comparing two writes
    // avoids having to know when in the third period the finger was lifted.
    ASSERT_TRUE(runUntil([&] { return writes("mp").size() == 4; }, 30));
    EXPECT_NEAR(std::stof(writes("mp")[3]) - std::stof(writes("mp")[2]), 15, 0.1) << "a whole period standing";
    eng->runFor(0.2);
    // The bar shows stamina as a part of 100, so a written 26 would read 0.26.
    EXPECT_FLOAT_EQ(find("Canvas/MiniPlayerInfoPanel/mp")->getComponent<engine::Slider>()->value(),
                    std::stof(writes("mp")[3]) / 100);
}

// nextMp adds standing, subtracts walking and does not limit the result: 90 + 15 stays 105 and 3 -
// 5 stays -2. Only a result of exactly -1 becomes 0, as in 4 - 5 and 2 + 3 - 6. The walking test
// sees "0" sent for 3 - 5, so the limiting to 0 comes after this function.
TEST(StaminaTest, APeriodCountsStandingThreeTimesAndNeverSendsMinusOne) {
    struct Case {
        // `stand` is in tripled seconds, so 15 means 5 s of standing, while `move` is in plain
        // seconds.
        float stand, move, mp, want;
    };
    // Standing seconds arrive already tripled; exactly -1 would mean "leave it" to the backend.
    for (const Case& c :
         {Case{15, 0, 90, 105}, Case{0, 5, 50, 45}, Case{0, 5, 4, 0}, Case{3, 6, 2, 0}, Case{0, 5, 3, -2}})
        EXPECT_FLOAT_EQ(pibo::PlayerMoveController::nextMp(c.stand, c.move, c.mp), c.want)
            << c.stand << " " << c.move << " " << c.mp;
}

TEST_F(RoamTest, TheTurningStickTurnsTheBodyAndMovesThePivotOnlyWithinItsRange) {
    start({{"mp", 100}, {"ep", 100}});
    roam(true);
    GameObject* pivot = find("CharacterPrefab/Controller/CameraContorller");
    const float y0 = pivot->transform.localPosition.y;
    // Full deflection turns 200 degrees a second, so a quarter gives 50, and half a second of it
    // the 25 degrees expected below. The stick's y is 0 here, which is why the pivot must not move
    // at all.
    hold(kRight, {0.625f, 0.5f}, 0.5);  // x = 0.25: 50 degrees a second
    eng->runFor(0.7);
    EXPECT_NEAR(character()->transform.localEulerAngles.y, 25, 1.5);
    EXPECT_FLOAT_EQ(pivot->transform.localPosition.y, y0);
    hold(kRight, {0.5f, 1}, 2);  // y = 1: the pivot goes down 5 a second until -0.25 would be passed
    eng->runFor(2.2);
    // A step that would pass the limit is not taken, so the pivot may stop a little short of
    // -0.25. That is why a range is checked and not one value; the same goes for the upper end at
    // 4.
    EXPECT_GE(pivot->transform.localPosition.y, -0.25f);
    EXPECT_LT(pivot->transform.localPosition.y, -0.1f);
    // From the lower end to the upper is 4.25 units, under a second at 5 a second, so 2 s is ample
    // to run into the limit.
    hold(kRight, {0.5f, 0}, 2);  // up to 4 at most
    eng->runFor(2.2);
    EXPECT_LE(pivot->transform.localPosition.y, 4);
    EXPECT_GT(pivot->transform.localPosition.y, 3.85f);
}

// Each direction is measured in the character's own frame, so the test does not depend on which
// way the character faces at home.
TEST_F(RoamTest, TheSticksGoWhereTheFingerIsAndReachFullSpeedAtTheirEdge) {
    struct Case {
        const char* stick;
        Vec2 finger;           // normalized in the area, from its lower-left corner
        float forward, right;  // units a second, in the character's own frame
        float turn;            // degrees a second
    };
    for (const Case& c :
         {Case{kLeft, {0.5f, 1}, 5, 0, 0}, Case{kLeft, {0.5f, 0}, -5, 0, 0}, Case{kLeft, {1, 0.5f}, 0, 5, 0},
          Case{kLeft, {0, 0.5f}, 0, -5, 0}, Case{kRight, {1, 0.5f}, 0, 0, 200}, Case{kRight, {0, 0.5f}, 0, 0, -200}}) {
        SCOPED_TRACE(std::string(c.stick) + " " + std::to_string(c.finger.x) + "," + std::to_string(c.finger.y));
        // A fresh scene for each case puts the character back home with its first yaw. The pair
        // keeps the fixture balanced: the test framework has already called SetUp once and will
        // call TearDown once after the loop.
        TearDown();
        SetUp();
        start({{"mp", 100}, {"ep", 100}});
        roam(true);
        // The axes are taken before the finger goes down, so that they describe the frame the
        // movement started in.
        const engine::Mat3 rot = character()->worldRotation();
        const Vec3 forward = rot * Vec3{0, 0, 1}, rightDir = rot * Vec3{1, 0, 0};
        const Vec3 p0 = character()->transform.localPosition;
        const float yaw0 = character()->transform.localEulerAngles.y;
        // Half a second of holding gives half of the per-second values: 2.5 units for 5, or 100
        // degrees for 200.
        hold(c.stick, c.finger, 0.5);
        eng->runFor(0.6);
        const Vec3 d = character()->transform.localPosition - p0;
        // Projects the movement on the old forward axis, leaving out y so that a change in height
        // does not count as walking.
        EXPECT_NEAR(d.x * forward.x + d.z * forward.z, c.forward / 2, 0.1);
        EXPECT_NEAR(d.x * rightDir.x + d.z * rightDir.z, c.right / 2, 0.1);
        // The difference is not wrapped, so the yaw has to run on below 0: a left turn from 0 must
        // read -100, not 260.
        EXPECT_NEAR(character()->transform.localEulerAngles.y - yaw0, c.turn / 2, 2);
    }
}

// Walking moves the Controller object, while the model under it turns by itself towards the stick.
// The model turns only when both stick axes are deflected.
TEST_F(RoamTest, AStickAlongOneAxisMovesTheCharacterButDoesNotTurnTheModel) {
    start({{"mp", 100}, {"ep", 100}});
    roam(true);
    GameObject* model = find("CharacterPrefab/Controller/P9");
    hold(kLeft, {0, 0.5f}, 1);  // x only
    eng->runFor(1.2);
    EXPECT_FLOAT_EQ(model->transform.localEulerAngles.y, 0);
    EXPECT_GT((character()->transform.localPosition - kHome).length(), 4);
    hold(kLeft, {0, 0}, 1);  // diagonal: the model turns towards it, 300 degrees a second at most
    eng->runFor(0.1);
    // At 300 degrees a second, 0.1 s allows about 30 degrees. More than 10 shows that the turn has
    // begun, and the upper bound that it has not gone past the diagonal's 45.
    EXPECT_GT(std::fabs(model->transform.localEulerAngles.y), 10);
    EXPECT_LE(std::fabs(model->transform.localEulerAngles.y), 45.5f);
}

TEST_F(RoamTest, TheEnergyRunsOutOnceSendsPiboHomeAndTheExchangeGivesItBack) {
    start({{"mp", 100}, {"ep", 0.2}, {"pcoin", 80}});
    roam(true);
    // Takes the character away from home first, otherwise the return on running out could not be
    // told from never having left.
    hold(kLeft, {0.5f, 1}, 2);
    ASSERT_TRUE(runUntil([&] { return find(kNotice)->activeSelf(); }));
    EXPECT_EQ(writes("ep"), std::vector<std::string>{"0"}) << "0.2 - 0.2777778 is sent as 0";
    EXPECT_EQ(character()->transform.localPosition, kHome);
    EXPECT_FALSE(pibo::EPPanel::Find()->running);
    eng->runFor(12);
    EXPECT_EQ(writes("ep").size(), 1u) << "no more draining while the notice is up";

    ASSERT_TRUE(button(std::string(kNotice) + "/Btn")->click());
    EXPECT_FALSE(find(kNotice)->activeSelf());
    ASSERT_TRUE(find(kExchange)->activeSelf());
    // The panel's texts are read only after a few ticks, which gives it time to fill them in.
    eng->runFor(0.1);
    EXPECT_EQ(text(std::string(kExchange) + "/pcoin"), "80");
    EXPECT_EQ(text(std::string(kExchange) + "/quantity"), "10 P币兑换 10 EP");
    EXPECT_FALSE(button(std::string(kExchange) + "/ReturnBtn")->interactable()) << "no energy yet";
    // Each click adds 10 to the starting 10, so four give 50. Coins and energy change one for one.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(button(std::string(kExchange) + "/IncreaBtn")->click());
    EXPECT_EQ(text(std::string(kExchange) + "/quantity"), "50 P币兑换 50 EP");
    ASSERT_TRUE(button(std::string(kExchange) + "/ExchangeBtn")->click());
    // The button is off from the click until the exchange has been settled, so a second tap cannot
    // spend coins twice.
    EXPECT_FALSE(button(std::string(kExchange) + "/ExchangeBtn")->interactable());
    ASSERT_TRUE(runUntil([&] { return find(std::string(kExchange) + "/PromptView")->activeSelf(); }));
    EXPECT_EQ(text(std::string(kExchange) + "/PromptView/text"), "兑换成功！");
    EXPECT_EQ(writes("ep").back(), "50");
    // 80 - 50 leaves 30. The panel may show the new balance later than the prompt, so it is waited
    // for.
    EXPECT_TRUE(runUntil([&] { return text(std::string(kExchange) + "/pcoin") == "30"; })) << "the new balance";
    EXPECT_EQ(account()["pcoin"], 30);
    EXPECT_TRUE(button(std::string(kExchange) + "/ReturnBtn")->interactable());
    // The prompt's OK makes the return button blink with its tip until the blinking ends.
    ASSERT_TRUE(button(std::string(kExchange) + "/PromptView/OkBtn")->click());
    EXPECT_TRUE(find(std::string(kExchange) + "/tip")->activeSelf());
    eng->runFor(0.3);
    EXPECT_LT(find(std::string(kExchange) + "/ReturnBtn")->getComponent<engine::CanvasGroup>()->alpha(), 0.9f);
    // The return comes in the middle of the blinking. It has to end it, hide the tip and put the
    // alpha back to 1, or the button would stay half transparent the next time the panel opens.
    ASSERT_TRUE(button(std::string(kExchange) + "/ReturnBtn")->click());
    EXPECT_FALSE(find(kExchange)->activeSelf());
    EXPECT_FALSE(find(std::string(kExchange) + "/tip")->activeSelf());
    EXPECT_FLOAT_EQ(find(std::string(kExchange) + "/ReturnBtn")->getComponent<engine::CanvasGroup>()->alpha(), 1);
    EXPECT_TRUE(pibo::EPPanel::Find()->running) << "draining again";
    // The writes so far are the 0 of running out and the 50 of the exchange; the third is the
    // first drain after the return, about 49.72.
    ASSERT_TRUE(runUntil([&] { return writes("ep").size() == 3; }, 20));
    EXPECT_NEAR(std::stof(writes("ep")[2]), 50 - 0.2777778f, 1e-4);
}

TEST_F(RoamTest, TheExchangeRefusesWithTooFewCoinsCapsTheEnergyAndKeepsItsQuantityInRange) {
    start({{"mp", 100}, {"ep", 70}, {"pcoin", 60}});
    auto* panel = pibo::ExchangeEPPanel::Find();
    panel->show();
    eng->runFor(0.1);
    // Twelve steps from 10 would reach 130, so the quantity must stop at 100. That is more than
    // the 60 coins held, and the panel turns it down by itself without asking the backend.
    for (int i = 0; i < 12; ++i) panel->onIncreaBtnClick();
    EXPECT_FLOAT_EQ(panel->quantity, 100);
    panel->onExchangeBtnClick();
    EXPECT_EQ(text(std::string(kExchange) + "/PromptView/text"), "P币不足！");
    eng->runFor(0.5);
    EXPECT_TRUE(requests("/api/UpdatePcoin").empty()) << "nothing is sent";
    // Nine steps already bring 100 down to 10; the other three must change nothing.
    for (int i = 0; i < 12; ++i) panel->onDecreaBtnClick();
    EXPECT_FLOAT_EQ(panel->quantity, 10);
    for (int i = 0; i < 4; ++i) panel->onIncreaBtnClick();
    panel->onExchangeBtnClick();
    ASSERT_TRUE(runUntil([&] { return writes("ep").size() == 1; }));
    EXPECT_EQ(writes("ep")[0], "100") << "70 + 50 is capped";
}

// An exchange makes two requests in order, the coins first and the energy only after they have
// been taken. Failing the first one must therefore leave both balances as they were.
TEST_F(RoamTest, ACoinChangeThatFailsGrantsNoEnergyAndSaysSo) {
    start({{"mp", 100}, {"ep", 20}, {"pcoin", 40}});
    auto* panel = pibo::ExchangeEPPanel::Find();
    panel->show();
    eng->runFor(0.1);
    for (const char* kind : {"http500", "garbage", "drop", "refused"}) {
        SCOPED_TRACE(kind);
        if (std::string(kind) == "refused") {
            // With 100 coins shown, the panel's own check lets 50 through and the backend has to
            // refuse. This case comes last because the raised quantity is more than the true 40
            // coins, which could stop a later case before any request.
            pibo::PlayerInfo::Instance()->playerData()->pcoin = "100";  // a stale balance: the backend has 40
            for (int i = 0; i < 4; ++i) panel->onIncreaBtnClick();
        } else {
            inject("/api/UpdatePcoin", kind);
        }
        // A prompt left open by the previous case would end the wait below at once.
        find(std::string(kExchange) + "/PromptView")->setActive(false);
        panel->onExchangeBtnClick();
        ASSERT_TRUE(runUntil([&] { return find(std::string(kExchange) + "/PromptView")->activeSelf(); }));
        EXPECT_EQ(text(std::string(kExchange) + "/PromptView/text"), "兑换失败！");
        // A further second gives a wrongly sent energy write time to arrive before its absence is
        // checked.
        eng->runFor(1);
        EXPECT_TRUE(writes("ep").empty()) << "no energy without the coins";
        EXPECT_EQ(text(std::string(kExchange) + "/pcoin"), "40");
        EXPECT_TRUE(button(std::string(kExchange) + "/ExchangeBtn")->interactable());
        clearFaults();
    }
    EXPECT_EQ(account()["pcoin"], 40);
    EXPECT_EQ(account()["ep"], 20);
}

// Here the coin request goes through and only the energy write fails. The 40 coins cover three
// tries at 10 each, even if the failed ones have been charged.
TEST_F(RoamTest, AFailedEnergyWriteLetsTheChildTryTheExchangeAgain) {
    start({{"mp", 100}, {"ep", 0}, {"pcoin", 40}});
    auto* panel = pibo::ExchangeEPPanel::Find();
    panel->show();
    eng->runFor(0.1);
    EXPECT_FALSE(button(std::string(kExchange) + "/ReturnBtn")->interactable());
    for (const char* kind : {"http500", "drop"}) {
        SCOPED_TRACE(kind);
        inject("/api/UpdateAttr", kind);
        ASSERT_TRUE(button(std::string(kExchange) + "/ExchangeBtn")->click());
        EXPECT_FALSE(button(std::string(kExchange) + "/ExchangeBtn")->interactable());
        // No prompt appears on this failure, so the button coming back on is the sign that the try
        // is over. The return button stays off because the energy is still 0.
        ASSERT_TRUE(runUntil([&] { return button(std::string(kExchange) + "/ExchangeBtn")->interactable(); }));
        EXPECT_FALSE(find(std::string(kExchange) + "/PromptView")->activeSelf()) << "no success is shown";
        EXPECT_FALSE(button(std::string(kExchange) + "/ReturnBtn")->interactable());
        clearFaults();
    }
    ASSERT_TRUE(button(std::string(kExchange) + "/ExchangeBtn")->click());
    ASSERT_TRUE(runUntil([&] { return find(std::string(kExchange) + "/PromptView")->activeSelf(); }));
    EXPECT_EQ(text(std::string(kExchange) + "/PromptView/text"), "兑换成功！");
    EXPECT_TRUE(button(std::string(kExchange) + "/ReturnBtn")->interactable());
}

TEST_F(RoamTest, EnteringACentreZoneNotesItsNameButNotTheMaintenanceRoom) {
    start({{"mp", 100}, {"ep", 100}});
    // The name is static and outlives the scene, so one left by an earlier test could pass for
    // this test's result.
    pibo::PlayerMoveController::placeName.clear();
    roam(true);
    mover()->ToMaintanceRoom();
    eng->runFor(0.1);
    EXPECT_EQ(pibo::PlayerMoveController::placeName, "");
    // The position is set directly and the zone is noticed only when the engine runs, hence the
    // short run after each move.
    character()->transform.localPosition = {-90.83f, -9.35f, -467.65f};
    eng->runFor(0.1);
    EXPECT_EQ(pibo::PlayerMoveController::placeName, "ChallengeCenter");
    character()->transform.localPosition = {228.68f, -9.35f, -330};
    eng->runFor(0.1);
    EXPECT_EQ(pibo::PlayerMoveController::placeName, "LessonCenter");
    EXPECT_FALSE(logged("askForFinishTask>>>")) << "a placement is no visit";
    // Only the height changes: the character drops to y 0 where it stands.
    mover()->ToGround();
    EXPECT_FLOAT_EQ(character()->transform.localPosition.y, 0);
    EXPECT_FLOAT_EQ(character()->transform.localPosition.x, 228.68f);
}

TEST_F(RoamTest, WalkingIntoACentreIsTheVisitThatFinishesItsTask) {
    start({{"mp", 100}, {"ep", 100}, {"pcoin", 20}, {"hp", 100}});
    roam(true);
    // Starts 22 units short of the centre on z. With a yaw of 0, forward on the stick is +z, so
    // the second of walking brings the character about 5 units nearer and over the edge of the
    // zone.
    character()->transform.localPosition = {-90.83f, -9.35f, -467.65f - 22};  // south of the challenge centre
    character()->transform.localEulerAngles = {0, 0, 0};
    eng->runFor(0.1);
    hold(kLeft, {0.5f, 1}, 1);
    ASSERT_TRUE(runUntil([&] { return logged("askForFinishTask>>>challengeCenter"); }));
    EXPECT_EQ(pibo::TaskInfoExtra::Instance()->placeName, "ChallengeCenter");
    eng->runFor(13.2);
    // 20 coins plus a single reward of 5. A visit counted twice would show up here as 30.
    EXPECT_EQ(account()["pcoin"], 25) << "one planned task, rewarded once";
    EXPECT_EQ(pibo::TaskInfoExtra::Instance()->finishedTaskCount, 1);
}

// `dir` is a signed factor on the speed: its sign is the steering direction and its size the part
// of full speed. scaleSpeed replaces the size and keeps the sign, with 0 counting as forwards;
// disorderMove sets both and remembers them in disorderDir.
TEST_F(RoamTest, SpeedScalingKeepsTheDirectionAndDisorderReversesIt) {
    start({{"mp", 100}, {"ep", 100}});
    auto* m = mover();
    m->dir = 0;
    m->scaleSpeed(0.3f);
    EXPECT_FLOAT_EQ(m->dir, 0.3f);
    m->disorderMove(true, 0.5f);
    EXPECT_FLOAT_EQ(m->dir, -0.5f);
    EXPECT_FLOAT_EQ(m->disorderDir, -0.5f);
    m->scaleSpeed(1);
    EXPECT_FLOAT_EQ(m->dir, -1);
    m->resetMove();
    EXPECT_FLOAT_EQ(m->dir, 1);
}

// Slowing down overwrites `dir`, so the size from before is lost there. In the hit state it is
// taken back from disorderDir, -0.5. Otherwise only the size goes to 1 and the sign stays, which
// gives -1.
TEST_F(RoamTest, RecoveredStaminaRestoresTheReversedSteeringOfAHitCharacterButFullSpeedOtherwise) {
    for (auto state : {pibo::PlayerState::DEYE_HIT, pibo::PlayerState::NORMAL}) {
        SCOPED_TRACE(int(state));
        TearDown();
        SetUp();
        start({{"mp", 50}, {"ep", 100}});
        pibo::PlayerInfo::Instance()->setState(state);
        roam(true);
        auto* m = mover();
        m->disorderMove(true, 0.5f);  // reversed at half speed
        m->scaleSpeed(0.3f);          // then slowed down
        ASSERT_FLOAT_EQ(m->dir, -0.3f);
        ASSERT_TRUE(runUntil([&] { return writes("mp").size() == 1; }));  // standing: stamina up
        // The factor changes when the write is answered, so the wait ends on the first value other
        // than the slowed one.
        ASSERT_TRUE(runUntil([&] { return m->dir != -0.3f; }));
        EXPECT_FLOAT_EQ(m->dir, state == pibo::PlayerState::DEYE_HIT ? -0.5f : -1.0f);
    }
}

// With 3 left, a period of walking would normally end in 0 stamina and a factor of 0.3. When the
// write fails, neither the speed nor the bar may run ahead of what the backend has stored.
TEST_F(RoamTest, AFailedStaminaWriteLeavesTheSpeedAndTheBar) {
    start({{"mp", 3}, {"ep", 100}});
    roam(true);
    const float bar = find("Canvas/MiniPlayerInfoPanel/mp")->getComponent<engine::Slider>()->value();
    hold(kLeft, {0.5f, 1}, 6);
    // Both writes of the period use this route, so both are made to fail; with only one, the
    // stamina write might be the one that gets through.
    fault("/api/UpdateAttr", "http500", 2);  // the stamina and the energy write of the period
    ASSERT_TRUE(runUntil([&] { return requests("/api/UpdateAttr").size() >= 1; }));
    eng->runFor(1);
    EXPECT_FLOAT_EQ(mover()->dir, 1) << "the write did not complete";
    EXPECT_FLOAT_EQ(find("Canvas/MiniPlayerInfoPanel/mp")->getComponent<engine::Slider>()->value(), bar);
}

}  // namespace
