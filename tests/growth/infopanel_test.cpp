// The info panels in the authored main scene against pibo-server: the detail panel's fields from a
// fresh record, the stars, the avatar picture fetched and decoded (and kept when a fetch fails),
// the mini panel refreshed with it, and the turntable.
#include "app/character/CharacterShowCtrl.h"
#include "app/character/PlayerMoveController.h"
#include "app/growth/DetailPlayerInfoPanel.h"
#include "app/growth/MiniPlayerInfoPanel.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/input/SimulatedFinger.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Texture.h"
#include "tests/support/GrowthServer.h"

namespace {

using engine::GameObject;

constexpr const char* kPanel = "MainCanvas/DetailPlayerInfo/Panel";
constexpr const char* kMini = "Canvas/MiniPlayerInfoPanel";

class InfoPanelTest : public GrowthFixture {
protected:
    float slider(const std::string& path) { return find(path)->getComponent<engine::Slider>()->value(); }
    engine::Image* image(const std::string& path) { return find(path)->getComponent<engine::Image>(); }
    pibo::DetailPlayerInfoPanel* detail() {
        return find("MainCanvas/DetailPlayerInfo")->getComponent<pibo::DetailPlayerInfoPanel>();
    }
    int activeStars() {
        int n = 0;
        for (auto& s : find(std::string(kPanel) + "/stars")->children()) n += s->activeSelf();
        return n;
    }
    // The child opens the panel; returns once its record request has been answered and shown.
    void open() {
        const size_t before = requests("/api/UserInfo").size();
        ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"DetailPlayerInfoPanel.show", ""}));
        ASSERT_TRUE(find(kPanel)->activeSelf());
        ASSERT_TRUE(runUntil([&] { return requests("/api/UserInfo").size() == before + 1; }));
        settle();
    }
    // Ticks until no request is in flight (the record, then the avatars it names).
    void settle() {
        eng->runFor(0.1);
        ASSERT_TRUE(runUntil([&] { return eng->http().inFlight() == 0; }));
        eng->runFor(0.1);
    }
    void start(json state) {
        seed(std::move(state));
        startMainScene();
        ASSERT_TRUE(runUntil([&] { return logged("InitIE>>> D: the greeting has finished"); }));
        // The growth summary, the start-up's last request, sets the level widget: it is in first.
        ASSERT_TRUE(runUntilReplied(
            [&] { return requests("/apinew/UserGetUserFirst").size() == 2 && eng->http().inFlight() == 0; }));
        advanceReplied(0.5);
    }
};

TEST_F(InfoPanelTest, TheDetailPanelShowsTheFreshRecordWithItsAvatar) {
    start({{"level", 3}, {"hp", 100}, {"mp", 55}, {"ep", 40}, {"sp", 3.4}, {"op", 0}, {"pcoin", 20}});
    EXPECT_FALSE(find(kPanel)->activeSelf());
    // Changed on the backend after the start: the panel shows the record it fetches on opening.
    seed({{"hp", 73.2}, {"pcoin", 35}});
    open();
    EXPECT_EQ(text(std::string(kPanel) + "/userName"), "小明");
    EXPECT_EQ(text(std::string(kPanel) + "/phase"), "3");
    EXPECT_EQ(activeStars(), 3);
    EXPECT_EQ(text(std::string(kPanel) + "/pCoin"), "35");
    EXPECT_FLOAT_EQ(slider(std::string(kPanel) + "/hpBar"), 0.732f);
    EXPECT_EQ(text(std::string(kPanel) + "/hpValue"), "74/100");
    EXPECT_FLOAT_EQ(slider(std::string(kPanel) + "/mpBar"), 0.55f);
    EXPECT_EQ(text(std::string(kPanel) + "/mpValue"), "55/100");
    EXPECT_EQ(text(std::string(kPanel) + "/epValue"), "40/100");
    EXPECT_EQ(text(std::string(kPanel) + "/spValue"), "4");
    EXPECT_EQ(text(std::string(kPanel) + "/opValue"), "0");
    EXPECT_EQ(detail()->level, 3);
    // The detail panel's; the mini panel waits hidden until the roaming character shows it.
    ASSERT_EQ(requests("/static/avatar.png").size(), 1u);
    auto* head = image(std::string(kPanel) + "/head");
    ASSERT_TRUE(head->texture());
    EXPECT_GT(head->texture()->width, 0);
    EXPECT_EQ(head->texture()->rgba.size(), size_t(head->texture()->width) * head->texture()->height * 4);
    EXPECT_FLOAT_EQ(head->spritePivot().x, 0);
    EXPECT_FLOAT_EQ(head->spritePivot().y, 0);

    // The mini panel's avatar opens the detail panel.
    detail()->hide();
    EXPECT_FALSE(find(kPanel)->activeSelf());
    find(kMini)->setActive(true);  // shown with the roaming character
    ASSERT_TRUE(find(std::string(kMini) + "/head")->getComponent<engine::Button>()->click());
    EXPECT_TRUE(find(kPanel)->activeSelf());
}

// Values past the bar's end fill it and still show as they are; the stars follow the level.
TEST_F(InfoPanelTest, BarsStopAtFullAndTheStarsCountTheLevel) {
    start({{"level", 1}, {"hp", 100}});
    struct Case {
        std::string value;
        float bar;
        std::string label;
    };
    for (const Case& c : {Case{"150", 1.0f, "150/100"}, Case{"73.2", 0.732f, "74/100"}, Case{"0", 0, "0/100"},
                          Case{"99.01", 0.9901f, "100/100"}}) {
        SCOPED_TRACE(c.value);
        pibo::PlayerData d;
        d.hp = d.mp = d.ep = c.value;
        d.level = "5";
        detail()->updateView(d);
        EXPECT_FLOAT_EQ(slider(std::string(kPanel) + "/hpBar"), c.bar);
        EXPECT_EQ(text(std::string(kPanel) + "/hpValue"), c.label);
        EXPECT_EQ(text(std::string(kPanel) + "/epValue"), c.label);
        EXPECT_FLOAT_EQ(slider(std::string(kPanel) + "/mpBar"), c.bar);
    }
    for (int lv : {0, 1, 5, 6}) {
        detail()->setupStars(lv);
        EXPECT_EQ(activeStars(), std::min(lv, 6)) << lv;
    }
}

// A fetch of the avatar that fails in any way leaves the picture shown before; the rest updates.
TEST_F(InfoPanelTest, AFailedAvatarFetchKeepsThePreviousPicture) {
    start({{"level", 2}, {"hp", 100}, {"pcoin", 20}});
    open();
    auto* head = image(std::string(kPanel) + "/head");
    const auto first = head->texture();
    ASSERT_TRUE(first);
    int coins = 30;
    for (std::string kind : {"garbage", "http500", "drop", "stall"}) {
        SCOPED_TRACE(kind);
        seed({{"pcoin", ++coins}});
        fault("/static/avatar.png", kind, kind == "drop" ? 8 : 2, kind == "stall" ? 1500 : 0);
        const size_t before = requests("/api/UserInfo").size();
        ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"DetailPlayerInfoPanel.show", ""}));
        ASSERT_TRUE(runUntil([&] { return text(std::string(kPanel) + "/pCoin") == std::to_string(coins); }));
        EXPECT_EQ(requests("/api/UserInfo").size(), before + 1);
        if (kind != "stall") settle();
        EXPECT_EQ(head->texture(), first);
        clearFaults();
        if (kind == "stall") settle();  // the late picture is shown when it arrives
    }
    EXPECT_NE(head->texture(), first);
    EXPECT_TRUE(head->texture());
}

// The record's refresh failing leaves the panel as it was.
TEST_F(InfoPanelTest, AnUnreadableRecordLeavesThePanelAsItWas) {
    start({{"level", 2}, {"hp", 100}, {"pcoin", 20}});
    open();
    for (std::string kind : {"garbage", "http500", "drop"}) {
        SCOPED_TRACE(kind);
        seed({{"pcoin", 99}, {"level", 4}});
        inject("/api/UserInfo", kind);
        ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"DetailPlayerInfoPanel.show", ""}));
        advanceReplied(1);
        EXPECT_EQ(text(std::string(kPanel) + "/pCoin"), "20");
        EXPECT_EQ(activeStars(), 2);
        clearFaults();
        seed({{"pcoin", 20}, {"level", 2}});
    }
}

// The turntable shows the panel's level model behind a dark layer, and goes with it.
TEST_F(InfoPanelTest, TheTurntableShowsTheLevelModel) {
    start({{"level", 4}, {"hp", 100}});
    open();
    ASSERT_TRUE(engine::HandlerRegistry::instance().invoke({"DetailPlayerInfoPanel.showCharacterPanel", ""}));
    EXPECT_TRUE(find(std::string(kPanel) + "/CharacterPanel")->activeSelf());
    EXPECT_TRUE(find(std::string(kPanel) + "/BlackLayer")->activeSelf());
    auto* turntable = find(std::string(kPanel) + "/CharacterPanel")->getComponent<pibo::CharacterShowCtrl>();
    ASSERT_TRUE(engine::alive(turntable->characterShowView));
    EXPECT_TRUE(engine::alive(turntable->characterShowView)->activeSelf());
    GameObject* model = engine::alive(turntable->characterModel);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "Level4Model");
    // The child's finger on the close button reaches it, not a control of the main screen.
    GameObject* close = find(std::string(kPanel) + "/CharacterPanel/CloseBtn");
    const engine::Vec2 at = engine::RectTransform::canvasToScreen(engine::RectTransform::canvasRectOf(*close).center());
    engine::SimulatedFinger(eng->input()).tap(at, eng->time() + 0.01);
    eng->runFor(0.2);
    EXPECT_FALSE(find(std::string(kPanel) + "/CharacterPanel")->activeSelf());
    EXPECT_FALSE(find(std::string(kPanel) + "/BlackLayer")->activeSelf());
    EXPECT_FALSE(pibo::PlayerMoveController::Instance()->roaming());
    // And the panel's own close button likewise.
    GameObject* panelClose = find(std::string(kPanel) + "/CloseBtn");
    engine::SimulatedFinger(eng->input())
        .tap(engine::RectTransform::canvasToScreen(engine::RectTransform::canvasRectOf(*panelClose).center()),
             eng->time() + 0.01);
    eng->runFor(0.2);
    EXPECT_FALSE(find(kPanel)->activeSelf());
}

// The level widget: label at once, bar over one second, moved along x only.
TEST_F(InfoPanelTest, TheLevelWidgetFillsInOneSecondAndMovesAlongX) {
    start({{"level", 1}, {"hp", 100}});
    auto* w = pibo::SimplePlayerInfoCtrl::Instance();
    w->updateLv(3, 0.0f);
    eng->runFor(1.1);
    w->updateLv(4, 0.6f);
    EXPECT_EQ(w->lvTxt()->text(), "4");
    eng->runFor(0.5);
    EXPECT_GT(w->bar()->fillAmount(), 0.05f);
    EXPECT_LT(w->bar()->fillAmount(), 0.55f);
    eng->runFor(0.55);
    EXPECT_FLOAT_EQ(w->bar()->fillAmount(), 0.6f);
    GameObject* view = w->gameObject();
    view->transform.localPosition = {10, 33, 4};
    w->setPosX(-140);
    EXPECT_FLOAT_EQ(view->transform.localPosition.x, -140);
    EXPECT_FLOAT_EQ(view->transform.localPosition.y, 33);
    EXPECT_FLOAT_EQ(view->transform.localPosition.z, 0);
}

}  // namespace
