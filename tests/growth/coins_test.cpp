// Coins in the authored main scene against pibo-server: the explanation panel and the idle hold,
// the energy shop with its result bar (a refusal, a success and a request that never gets a
// reply), and the prompt list.
#include "app/frame/GlobalConfig.h"
#include "app/growth/PromptMgr.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/support/GrowthServer.h"

namespace {

using engine::GameObject;

// The shop's path once it is open; the input field, buttons and result bar are looked up beneath
// it.
constexpr const char* kView = "PopupCanvas/BuyEnergonView";

class CoinsTest : public GrowthFixture {
protected:
    // Gives null both for a missing object and for one without a button.
    engine::Button* button(const std::string& path) {
        GameObject* o = find(path);
        return o ? o->getComponent<engine::Button>() : nullptr;
    }
    // The state seeds the account on the server, for example its coins and energy blocks. The
    // extra half second lets the scene settle before anything is tapped.
    void start(json state) {
        ASSERT_NO_FATAL_FAILURE(startGreeted(std::move(state)));
        eng->runFor(0.5);
    }
    void openShop() {
        ASSERT_TRUE(button("MainCanvas/BuyEnergonBtn")->click());
        ASSERT_NE(find(kView), nullptr) << "the view goes onto the popup layer";
        EXPECT_TRUE(pibo::WaitInteractMgr::Instance()->block);
    }
    // Types `num`, taps buy and waits for the result bar; returns whether it says success.
    bool buy(const std::string& num) {
        find(std::string(kView) + "/content/InputField")->getComponent<engine::InputField>()->setText(num);
        auto* buyBtn = button(std::string(kView) + "/content/buyBtn");
        EXPECT_TRUE(buyBtn->click());
        // Must be checked before waiting, since the button is enabled again by the time the result
        // bar appears.
        EXPECT_FALSE(buyBtn->interactable()) << "one request at a time";
        EXPECT_TRUE(runUntil([&] { return find(std::string(kView) + "/BuyEnergonPopBar") != nullptr; }));
        GameObject* bar = find(std::string(kView) + "/BuyEnergonPopBar");
        EXPECT_TRUE(buyBtn->interactable());
        // Both labels have to agree: success shown and failure hidden. A missing bar also counts
        // as no success, after the wait above has already reported it.
        return bar && bar->find("suc_txt")->activeSelf() && !bar->find("fail_txt")->activeSelf();
    }
};

TEST_F(CoinsTest, TheExplanationHoldsIdleInteractionAndItsCloseControlLetsItGo) {
    start({{"pcoin", 20}});
    ASSERT_TRUE(button("MainCanvas/HUD/PcoinCtrl/View/frame")->click());
    GameObject* panel = find("PopupCanvas/PCoinTint");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(pibo::WaitInteractMgr::Instance()->block);
    EXPECT_EQ(pibo::GlobalConfig::Instance()->gameState(), pibo::GameState::WAKEUP);
    // The close control is the panel's third child. Closing must undo both effects of opening: the
    // hold on idle interaction and the WAKEUP state.
    ASSERT_TRUE(panel->child(2)->getComponent<engine::Button>()->click());
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(pibo::GlobalConfig::Instance()->gameState(), pibo::GameState::NORMAL);
    EXPECT_FALSE(pibo::WaitInteractMgr::Instance()->block);
    // Shown again: the same panel.
    ASSERT_TRUE(button("MainCanvas/HUD/PcoinCtrl/View/frame")->click());
    // Comparing pointers shows that the panel is reused and not built a second time.
    EXPECT_EQ(find("PopupCanvas/PCoinTint"), panel);
}

TEST_F(CoinsTest, APurchaseWithTooFewCoinsShowsTheFailureBarAndChangesNothing) {
    start({{"pcoin", 20}, {"power", 3}});
    openShop();
    EXPECT_FALSE(buy("3")) << "3 blocks cost 30 coins";
    // Waits so that a wrong refresh would have time to reach the label; the coins are then
    // compared on screen and on the server.
    eng->runFor(1);
    EXPECT_EQ(text("MainCanvas/HUD/PcoinCtrl/View/Text"), "20");
    EXPECT_EQ(account()["pcoin"], 20);
    EXPECT_TRUE(eng->events().ofKind("toast").empty());
    // The bar rises, fades and goes.
    eng->runFor(1.2);
    EXPECT_EQ(find(std::string(kView) + "/BuyEnergonPopBar"), nullptr);
}

TEST_F(CoinsTest, APurchaseRefreshesCoinsAndBlocksAndWelcomesTheFirstOfTheDay) {
    start({{"pcoin", 20}, {"power", 3}});
    openShop();
    EXPECT_TRUE(buy("1"));
    // The label is polled because the new balance can arrive after the result bar. One block costs
    // 10 coins, so 20 becomes 10 and the blocks go from 3 to 4.
    ASSERT_TRUE(runUntil([&] { return text("MainCanvas/HUD/PcoinCtrl/View/Text") == "10"; }));
    EXPECT_EQ(text("MainCanvas/HUD/EnergonCtrl/View/num/Text"), "4");
    auto toasts = eng->events().ofKind("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["text"], "购买成功，Pibo能量满满!");
    const auto sent = requests("/apinew/BuyPower");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(field(sent[0], "num"), "1");
    EXPECT_TRUE(logged("reqBuy>>>"));
    // The second purchase of the day: no welcome.
    eng->runFor(2);
    // Uses up the remaining 10 coins. It succeeds like the first, so a toast count that stays at 1
    // shows that the welcome depends on the day and not on the purchase.
    EXPECT_TRUE(buy("1"));
    eng->runFor(1);
    EXPECT_EQ(eng->events().ofKind("toast").size(), 1u);
    // Closed: idle interaction is let go.
    ASSERT_TRUE(button(std::string(kView) + "/content/closeBtn")->click());
    EXPECT_FALSE(pibo::WaitInteractMgr::Instance()->block);
}

TEST_F(CoinsTest, APurchaseWithoutAReplyEnablesTheButtonAgainAndShowsTheFailureBar) {
    start({{"pcoin", 50}, {"power", 3}});
    openShop();
    // A dropped connection, a server error and an unreadable body must all end alike: failure bar
    // shown, button enabled, coins untouched. The fault is cleared after each round so that the
    // next one, and the final purchase, start without it.
    for (const char* kind : {"drop", "http500", "garbage"}) {
        SCOPED_TRACE(kind);
        inject("/apinew/BuyPower", kind);
        EXPECT_FALSE(buy("1"));
        eng->runFor(2);  // the bar is gone again
        clearFaults();
    }
    EXPECT_EQ(text("MainCanvas/HUD/PcoinCtrl/View/Text"), "50");
    // And the child can try again.
    EXPECT_TRUE(buy("1"));
}

TEST_F(CoinsTest, ThePromptListKeepsItsFifteenNewestMessages) {
    start({{"pcoin", 20}});
    auto* prompts = pibo::PromptMgr::getInstance();
    ASSERT_NE(prompts, nullptr);
    GameObject* list = find("CharacterPrefab/Canvas/PromptList/InfoList/viewport/content");
    // One more than the list holds. The message for 1 is pushed out, so the list runs from 2 at
    // index 0 to 16 at index 14.
    for (int i = 1; i <= 16; ++i) {
        prompts->actPcoin(i);
        eng->runFor(0.05);
    }
    // Fatal on purpose, because the checks below index up to child 14.
    ASSERT_EQ(list->childCount(), 15u);
    EXPECT_EQ(list->child(0)->find("text")->getComponent<engine::Text>()->text(), "你获取了2P币!");
    EXPECT_EQ(list->child(14)->find("text")->getComponent<engine::Text>()->text(), "你获取了16P币!");
    prompts->actPcoin(0);  // nothing
    prompts->actPcoin(-3);
    prompts->tBoxActPoint(0, 0);  // nothing
    prompts->tBoxActPoint(0, 4);
    // The second argument picks the wording: with 2 the message names confusion and slowness, with
    // 9 confusion alone.
    prompts->dEyeHitPibo(7, 2);
    prompts->dEyeHitPibo(7, 9);
    prompts->taskFin("挑战中心", 5);
    prompts->getHP(7);
    prompts->piboRestore();
    eng->runFor(0.1);
    std::vector<std::string> last;
    // Nine calls were made and two of them post nothing, which leaves seven new messages. The list
    // is full at 15, so they fill indices 8 to 14, oldest first.
    for (size_t i = list->childCount() - 7; i < list->childCount(); ++i)
        last.push_back(list->child(i)->find("text")->getComponent<engine::Text>()->text());
    EXPECT_EQ(last, (std::vector<std::string>{
                        "你失去了3P币!", "你恢复了4体力值。", "你受到了7点伤害，你感觉到混乱和行动迟缓！",
                        "你受到了7点伤害，你感觉到混乱！", "恭喜你完成了[挑战中心]任务，获取了5P币!",
                        "你恢复了7生命值。", "你感觉到恢复了，可以正常行动了！"}));
}

}  // namespace
