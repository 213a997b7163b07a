// Tasks in the authored main scene against pibo-server: the child's return from a centre as the
// player's `visit` reports it, the planned tasks with their rewards and celebration, the switch to
// free visits, the wrong centre, and the faults of the coin and health routes.
#include <regex>

#include "app/character/PlayerMoveController.h"
#include "app/growth/PlayerInfo.h"
#include "app/routine/OneDayMgr.h"
#include "app/routine/TaskGuideMgr.h"
#include "app/routine/TaskInfoExtra.h"
#include "engine/audio/AudioSystem.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "tests/support/GrowthServer.h"

namespace {

using engine::GameObject;
using ETaskType = pibo::TaskInfoExtra::ETaskType;

// Scene paths of the prompt list, where each child is one prompt, and of the box that shows the
// current goal.
constexpr const char* kList = "CharacterPrefab/Canvas/PromptList/InfoList/viewport/content";
constexpr const char* kDesc = "CharacterPrefab/Canvas/TaskDesc";

// Plays a visit from the shared task record through to its rewards, and checks the record, the
// scene, the prompts and the server's account. A test calls start(), then visit(), then moves the
// clock on, since prompts and the next goal appear only as the celebration runs. Coins are read
// from the server, so they show what was really granted, while health is set locally through
// localHp().
class TasksTest : public GrowthFixture {
protected:
    pibo::TaskInfoExtra* rec() { return pibo::TaskInfoExtra::Instance(); }
    // Read from the scene afresh at each call, oldest prompt first.
    std::vector<std::string> prompts() {
        std::vector<std::string> out;
        for (auto& c : find(kList)->children()) out.push_back(c->find("text")->getComponent<engine::Text>()->text());
        return out;
    }
    void start(json state) {
        // Stops here if the start-up itself failed, instead of advancing a half-started app.
        ASSERT_NO_FATAL_FAILURE(startGreeted(std::move(state)));
        advanceReplied(0.5);
    }
    // The local record's health (a start below 100 would begin with Pibo lying down).
    void localHp(const char* hp) { pibo::PlayerInfo::Instance()->playerData()->hp = hp; }
    // What the player's `visit PLACE` does.
    void visit(const std::string& place) {
        // handleTaskGuide() takes no argument: the place reaches it through the record, so it must
        // be set first.
        rec()->placeName = place;
        pibo::OneDayMgr::getActiveInst()->handleTaskGuide();
    }
    // A whole celebration, 13 s, on the clock.
    void celebrate() { advanceReplied(13.2); }
    int hpGain(const std::string& prompt) {
        std::smatch m;
        static const std::regex re("你恢复了([0-9]+)生命值。");
        // The whole prompt must match. Any other text gives -1, which lies outside every expected
        // range, so a coin prompt cannot pass for a health one.
        return std::regex_match(prompt, m, re) ? std::stoi(m[1]) : -1;
    }
};

TEST_F(TasksTest, TwoPlannedTasksEarnCoinsAndHealthThenEveryCentreGivesTwoFreeVisits) {
    start({{"pcoin", 20}, {"hp", 100}});
    // Two below the cap, so even the smallest gain of 6 would reach 104 and must be sent as 100.
    localHp("98");
    // No goal shown yet: the record starts with the challenge task.
    visit("ChallengeCenter");
    EXPECT_TRUE(logged("askForFinishTask>>>challengeCenter"));
    EXPECT_TRUE(logged("finishTask>>>challengeCenter"));
    // The two waits bracket the end of the banner, which falls between 6.4 s and 6.6 s.
    advanceReplied(6.4);
    EXPECT_TRUE(prompts().empty()) << "the prompts come with the end of the banner";
    advanceReplied(0.2);
    auto p = prompts();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "恭喜你完成了[挑战中心]任务，获取了5P币!");
    const int d = hpGain(p[1]);
    EXPECT_GE(d, 6);
    EXPECT_LE(d, 10);
    const auto hp = requests("/api/UpdateAttr");
    ASSERT_FALSE(hp.empty());
    EXPECT_EQ(field(hp.back(), "hp"), "100") << "98 + " << d << " is capped";
    // 20 coins at the start plus 5 for a planned task.
    EXPECT_EQ(account()["pcoin"], 25);
    EXPECT_TRUE(rec()->isChallengeCenterFin);
    EXPECT_FALSE(rec()->isAllFinish());
    // 6.4 + 0.2 + 6.6 makes 13.2 s, the same span as celebrate().
    advanceReplied(6.6);
    // The other planned task follows with its goal.
    EXPECT_EQ(rec()->curTaskType, ETaskType::OTHER);
    // The second task may be any of three centres, so the test reads which one was picked and
    // follows it.
    const std::string other = rec()->curOtherTask;
    ASSERT_TRUE(other == "storyCenter" || other == "courseCenter" || other == "evaCenter") << other;
    EXPECT_TRUE(find(kDesc)->activeSelf());
    EXPECT_EQ(find(std::string(kDesc) + "/text")->getComponent<engine::Text>()->text(),
              "前往[" + pibo::TaskGuideMgr::getJMPCNName(other) + "]");

    // The record and a visit name the same centre differently, and courseCenter is visited as
    // LessonCenter, so the names are mapped by hand.
    const std::map<std::string, std::string> places = {
        {"storyCenter", "StoryCenter"}, {"courseCenter", "LessonCenter"}, {"evaCenter", "EvaCenter"}};
    visit(places.at(other));
    celebrate();
    EXPECT_EQ(account()["pcoin"], 30);
    EXPECT_TRUE(rec()->isAllFinish());
    EXPECT_FALSE(find("CharacterPrefab/Canvas/LeftBox/RedSign")->activeSelf()) << "all done: the signs hide";
    EXPECT_FALSE(find(kDesc)->activeSelf());
    EXPECT_EQ(rec()->curTaskType, ETaskType::FREE);

    // Free visits: one coin each, twice per centre; the third is only a placement.
    for (int i = 0; i < 3; ++i) {
        visit("ExpCenter");
        celebrate();
    }
    EXPECT_EQ(account()["pcoin"], 32);
    // Slot 4 is the experience centre, the same index as its position in PLR_FIN_POS.
    EXPECT_EQ(rec()->freeTaskCount[4], 2);
    const auto last = prompts();
    // The coin prompt comes just before the health prompt. The third visit adds neither, so these
    // two are from the second.
    EXPECT_EQ(last[last.size() - 2], "恭喜你完成了[体验中心]任务，获取了1P币!");
    const int free = hpGain(last.back());
    // A free visit restores 3 to 5 health, less than the 6 to 10 of a planned task.
    EXPECT_GE(free, 3);
    EXPECT_LE(free, 5);
    EXPECT_EQ(find("CharacterPrefab/Controller")->transform.localPosition, pibo::TaskGuideMgr::PLR_FIN_POS[4]);
}

TEST_F(TasksTest, TheGoalsLightsPlayOneAfterTheOther) {
    start({{"pcoin", 20}, {"hp", 100}});
    visit("ChallengeCenter");
    GameObject* image = find(std::string(kDesc) + "/light_bg/image");
    GameObject* border = find(std::string(kDesc) + "/light_border");
    GameObject* light = find(std::string(kDesc) + "/light");
    auto* imageGroup = image->getComponent<engine::CanvasGroup>();
    // The finished goal's image slides in for half a second, then fades out over a second.
    const double sliding = timeWhen([&] { return imageGroup->alpha() == 0.9f; });
    ASSERT_GT(sliding, 0);
    const double fading = timeWhen([&] { return imageGroup->alpha() < 0.9f; });
    // The tolerance is two steps of a sixtieth of a second, about 0.033 s.
    EXPECT_NEAR(fading - sliding, 0.5, 2.0 / 60);
    // A slide still running here would move the image while it fades.
    EXPECT_EQ(engine::tweens().tweensOf(image), 0) << "the slide is over before the fade";
    EXPECT_NEAR(timeWhen([&] { return imageGroup->alpha() == 0; }) - fading, 1.0, 2.0 / 60);
    // The next goal: the border shrinks onto the box for a second, then the light flashes for two.
    const double shown = timeWhen([&] { return border->activeSelf(); });
    ASSERT_GT(shown, 0);
    const double shrunk = timeWhen([&] { return !border->activeSelf(); });
    EXPECT_NEAR(shrunk - shown, 1.0, 2.0 / 60);
    // The border must end at its natural size, exactly on the box.
    EXPECT_EQ(border->transform.localScale, (engine::Vec3{1, 1, 1}));
    EXPECT_TRUE(light->activeSelf());
    EXPECT_NEAR(timeWhen([&] { return !light->activeSelf(); }) - shrunk, 2.0, 2.0 / 60);
}

TEST_F(TasksTest, TheWrongCentreOnlyPlacesPiboThereAndTheTaskStaysOpen) {
    start({{"pcoin", 20}});
    // The record begins with the challenge task, so the story centre is the wrong place to go.
    visit("StoryCenter");
    EXPECT_EQ(find("CharacterPrefab/Controller")->transform.localPosition, pibo::TaskGuideMgr::PLR_FIN_POS[0]);
    EXPECT_TRUE(find("cinemaVirtualCam_Sec")->activeSelf()) << "the task-finish shot";
    // 1.9 s and then 2.1 s in all bracket the 2 s the shot is held.
    advanceReplied(1.9);
    EXPECT_TRUE(find("cinemaVirtualCam_Sec")->activeSelf());
    advanceReplied(0.2);
    EXPECT_FALSE(find("cinemaVirtualCam_Sec")->activeSelf()) << "back to the common view after 2 s";
    // 14.1 s have now passed, longer than a whole celebration, so a late reward would have shown
    // up.
    advanceReplied(12);
    EXPECT_TRUE(requests("/api/UpdatePcoin").empty());
    EXPECT_TRUE(prompts().empty());
    EXPECT_EQ(rec()->curTaskType, ETaskType::CHALLENGE);
    EXPECT_EQ(rec()->finishedTaskCount, 0);
    // An unknown place recovers the goal box and does nothing else.
    visit("Playground");
    EXPECT_TRUE(find(kDesc)->activeSelf());
    EXPECT_FALSE(logged("askForFinishTask>>>Playground"));
}

TEST_F(TasksTest, AFailedRewardRequestHidesItsPromptButTheTaskStillCounts) {
    struct Case {
        const char* path;
        const char* kind;
        // Which of the two prompts should still appear when the given route fails.
        bool coins, health;
    };
    for (const Case& c :
         {Case{"/api/UpdatePcoin", "http500", false, true}, Case{"/api/UpdatePcoin", "drop", false, true},
          Case{"/api/UpdateAttr", "garbage", true, false}}) {
        SCOPED_TRACE(std::string(c.path) + " " + c.kind);
        // Each case gets a fresh app and record. The framework has already called SetUp() once and
        // will call TearDown() after the body, so tearing down first keeps the calls paired.
        TearDown();
        SetUp();
        start({{"pcoin", 20}, {"hp", 100}});
        // Far enough below 100 that a gain of up to 10 is not cut off by the cap.
        localHp("50");
        // The fault must be in place before the visit, whose celebration sends the reward
        // requests.
        inject(c.path, c.kind);
        visit("ChallengeCenter");
        celebrate();
        auto p = prompts();
        // Each flag counts as 0 or 1, so every case here expects exactly one prompt.
        EXPECT_EQ(p.size(), size_t(c.coins) + size_t(c.health));
        bool sawCoins = false, sawHealth = false;
        for (auto& s : p) {
            sawCoins |= s == "恭喜你完成了[挑战中心]任务，获取了5P币!";
            sawHealth |= hpGain(s) >= 6;
        }
        EXPECT_EQ(sawCoins, c.coins);
        EXPECT_EQ(sawHealth, c.health);
        // The count and the finished flag do not depend on the server's answer to the reward.
        EXPECT_EQ(rec()->finishedTaskCount, 1);
        EXPECT_TRUE(rec()->isChallengeCenterFin);
        EXPECT_EQ(rec()->curTaskType, ETaskType::OTHER) << "the celebration ran to its end";
    }
}

TEST_F(TasksTest, TheTaskPanelSpeaksOffersItsButtonAndTheButtonStartsTheGuide) {
    start({{"pcoin", 20}});
    ASSERT_TRUE(find("MainCanvas/RoamToggle")->getComponent<engine::Toggle>()->click());
    ASSERT_TRUE(find("CharacterPrefab/Canvas/Sticks/TaskBtn")->getComponent<engine::Button>()->click());
    GameObject* content = find("CharacterPrefab/Canvas/GetTaskPanel/content");
    GameObject* btn = find("CharacterPrefab/Canvas/GetTaskPanel/content/btn");
    EXPECT_TRUE(content->activeSelf());
    EXPECT_TRUE(find("CharacterPrefab/Canvas/BlackLayer")->activeSelf());
    // 1 s, then the clip.
    advanceReplied(1 + engine::AudioSystem::of(*eng).clips().get("task_get")->length() - 0.1);
    EXPECT_FALSE(btn->activeSelf());
    advanceReplied(0.2);
    ASSERT_TRUE(btn->activeSelf());
    ASSERT_TRUE(btn->getComponent<engine::Button>()->click());
    EXPECT_FALSE(find("CharacterPrefab/Canvas/BlackLayer")->activeSelf());
    // The goal box stays hidden at the tap and is checked again 1.1 s later.
    EXPECT_FALSE(find(kDesc)->activeSelf());
    advanceReplied(1.1);
    EXPECT_FALSE(content->activeSelf()) << "shrunk and faded away";
    ASSERT_TRUE(find(kDesc)->activeSelf()) << "the goal a second after the guide started";
    const std::string goal = find(std::string(kDesc) + "/text")->getComponent<engine::Text>()->text();
    // The guide may offer either planned task, so the expected text follows the one the record
    // holds.
    if (rec()->curTaskType == ETaskType::CHALLENGE)
        EXPECT_EQ(goal, "前往[挑战中心]");
    else
        EXPECT_EQ(goal, pibo::TaskGuideMgr::getTaskDesc(rec()->curOtherTask));
}

TEST_F(TasksTest, AfterBothPlannedTasksThePanelButtonStartsNoOtherAndVisitsStayFree) {
    start({{"pcoin", 20}, {"hp", 100}});
    // Sets the end state directly instead of playing two celebrations, so the account still holds
    // its first 20 coins.
    rec()->finishedTaskCount = 2;  // as the second celebration leaves it
    rec()->curTaskType = ETaskType::FREE;
    ASSERT_TRUE(find("MainCanvas/RoamToggle")->getComponent<engine::Toggle>()->click());
    ASSERT_TRUE(find("CharacterPrefab/Canvas/Sticks/TaskBtn")->getComponent<engine::Button>()->click());
    advanceReplied(1 + engine::AudioSystem::of(*eng).clips().get("task_get")->length() + 0.1);  // 1 s, then the clip
    ASSERT_TRUE(find("CharacterPrefab/Canvas/GetTaskPanel/content/btn")->getComponent<engine::Button>()->click());
    advanceReplied(1.5);
    // The button closes the panel's offer without drawing a third planned task.
    EXPECT_FALSE(find(kDesc)->activeSelf()) << "no goal";
    EXPECT_EQ(rec()->curTaskType, ETaskType::FREE);
    visit("ChallengeCenter");
    celebrate();
    // 20 + 1 = 21; a planned reward would have made it 25.
    EXPECT_EQ(account()["pcoin"], 21) << "a free visit's coin, not a planned task's five";
    EXPECT_EQ(rec()->finishedTaskCount, 2);
}

TEST(TaskRecordTest, AllFinishNeedsTheChallengeAndOneOtherCentre) {
    // A record of its own, not the shared instance, so neither the app nor the server is needed.
    pibo::TaskInfoExtra r;
    r.finish("arenaCenter");
    // An unknown name is ignored and is not remembered as finished.
    r.finish("nowhere");
    EXPECT_TRUE(r.isFinish("arenaCenter"));
    EXPECT_FALSE(r.isFinish("nowhere"));
    r.finish("challengeCenter");
    // The arena is recorded as finished but does not count as the other planned task, so the
    // challenge alone is not enough.
    EXPECT_FALSE(r.isAllFinish());
    r.finish("expCenter");
    EXPECT_FALSE(r.isAllFinish()) << "the experience centre is no planned task";
    // One of the story, course and evaluation centres completes the pair.
    r.finish("evaCenter");
    EXPECT_TRUE(r.isAllFinish());
    EXPECT_EQ(pibo::TaskGuideMgr::getTaskDesc("evaCenter"), "前往[测评中心]");
    // A name with no centre behind it gives an empty string.
    EXPECT_EQ(pibo::TaskGuideMgr::getJMPCNName("lobby"), "");
}

}  // namespace
