/*
 * Checks toasts, the popup layer with its mask, and the helpers that reorder panels, all against
 * one small scene of canvases. SetUp writes the scene and the toast prefab before the engine
 * starts, then calls Init on the popup manager, after which the toast object already exists but is
 * inactive. The popup cases follow objects as they change parent between MainCanvas and
 * PopupCanvas, and the mask's visibility depends on what is left on the latter. The ordering case
 * works on sibling indices in a separate canvas.
 */
#include <gtest/gtest.h>

#include "app/frame/PopupManager.h"
#include "app/frame/UIManager.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/TestApp.h"

using namespace pibo;
using engine::GameObject;

namespace {

// The order of the children under Canvas matters: A, B, BlackLayer and C start at indices 0 to 3,
// and PanelOrderHelpers counts from there. The mask starts inactive, so seeing it active proves
// that adding a panel turned it on.
const char* kScene = R"({"objects": [
  {"name": "MainCanvas", "tag": "MainCanvas", "components": [{"type": "RectTransform"}], "children": [
     {"name": "Panel", "position": [10, 20, 0], "components": [{"type": "RectTransform"}]},
     {"name": "Other", "components": [{"type": "RectTransform"}]}]},
  {"name": "PopupCanvas", "components": [{"type": "RectTransform"}]},
  {"name": "PopupMaskCanvas", "children": [
     {"name": "Mask", "active": false, "components": [{"type": "Image"}]}]},
  {"name": "Canvas", "tag": "Canvas", "children": [{"name": "A"}, {"name": "B"}, {"name": "BlackLayer", "active": false}, {"name": "C"}]},
  {"name": "Managers", "components": [
     {"type": "PopupManager", "PopupCanvas": "PopupCanvas", "PopupMaskCanvas": "PopupMaskCanvas"},
     {"type": "UIManager"}]}
]})";

class PopupTest : public ::testing::Test, protected pibo::test::TestApp {
protected:
    PopupManager* pm = nullptr;
    void SetUp() override {
        dir.write("scenes/Main.json", kScene);
        dir.write("resources/Prefabs/ToastGO.json",
                  R"({"name": "ToastGO", "children": [{"name": "Text", "components": [{"type": "Text"}]}]})");
        startEngine(dir.path(), false);
        ASSERT_TRUE(eng->scenes().loadScene("Main"));
        pm = PopupManager::Instance();
        ASSERT_NE(pm, nullptr);
        pm->Init();
    }
    std::string toastText() { return find("MainCanvas/ToastGO/Text")->getComponent<engine::Text>()->text(); }
};

TEST_F(PopupTest, TwoToastsInARowShowTheSecondForAFullToastTime) {
    GameObject* toast = find("MainCanvas/ToastGO");
    ASSERT_NE(toast, nullptr);
    EXPECT_FALSE(toast->activeSelf());
    pm->ToastMsg("first");
    // The second toast starts at 2.0 s and is due to hide at 5.5 s. The checks fall at 5.4 s, when
    // it must still show, and at 5.55 s, when it must be gone.
    eng->runFor(2.0);
    pm->ToastMsg("second");
    EXPECT_EQ(toastText(), "second");
    eng->runFor(3.4);  // the first toast's hide (due at 3.5 s) must not cut the second short
    EXPECT_TRUE(toast->activeSelf());
    eng->runFor(0.15);
    EXPECT_FALSE(toast->activeSelf());
    auto toasts = eng->events().ofKind("toast");
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1]["text"], "second");
}

TEST_F(PopupTest, TheMaskHidesOnlyWhenThePopupCanvasIsEmpty) {
    GameObject* panel = find("MainCanvas/Panel");
    GameObject* other = find("MainCanvas/Other");
    GameObject* mask = find("PopupMaskCanvas/Mask");
    pm->AddUIInPopup(panel);
    pm->AddUIInPopup(other);
    EXPECT_TRUE(mask->activeSelf());
    EXPECT_EQ(panel->parent(), find("PopupCanvas"));
    EXPECT_FLOAT_EQ(panel->transform.localPosition.x, 10);  // local layout kept

    pm->RemoveUIInPopup(panel, true);
    EXPECT_EQ(panel->parent(), find("MainCanvas"));
    EXPECT_TRUE(mask->activeSelf());  // Other is still up there

    // A panel put there directly by someone else also keeps the mask up.
    auto stray = GameObject::create("Stray", find("PopupCanvas"));
    pm->RemoveUIInPopup(other, false);
    EXPECT_TRUE(mask->activeSelf());
    pm->RemoveUIInPopup(panel, false);  // forgotten: does nothing
    EXPECT_EQ(panel->parent(), find("MainCanvas"));
    // Moving the stray panel out by hand bypasses the manager, so another add and remove of Other
    // follows to have the mask judged against a canvas that is now empty.
    stray->setParent(find("MainCanvas"));
    pm->AddUIInPopup(other);
    pm->RemoveUIInPopup(other, false);
    EXPECT_FALSE(mask->activeSelf());

    // The first remembered parent is kept when a panel is added twice.
    pm->AddUIInPopup(other);
    pm->AddUIInPopup(other);
    pm->RemoveUIInPopup(other, true);
    EXPECT_EQ(other->parent(), find("MainCanvas"));

    pm->changeMaskDisplay(PopupManager::MaskDisplayMode::TRANSPARENT);
    EXPECT_FLOAT_EQ(mask->getComponent<engine::Image>()->color().a, 0.0f);
    pm->changeMaskDisplay(PopupManager::MaskDisplayMode::NORMAL);
    EXPECT_FLOAT_EQ(mask->getComponent<engine::Image>()->color().a, 0.7f);
}

TEST_F(PopupTest, PanelOrderHelpers) {
    auto* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    GameObject* canvas = find("Canvas");
    // The order becomes A, BlackLayer, C, B, so B is at index 3; recovering puts it back at index
    // 1, between A and BlackLayer.
    ui->SetCurUIToLast(1);  // B to the front
    EXPECT_EQ(canvas->child(3)->name(), "B");
    ui->SetCurUIRecover();
    EXPECT_EQ(canvas->child(1)->name(), "B");
    // The layer begins at index 2 and is expected at 1 once shown, then at 0 and inactive once
    // hidden.
    ui->ShowBlackLayer(2);
    GameObject* layer = find("Canvas/BlackLayer");
    EXPECT_EQ(layer->siblingIndex(), 1);
    EXPECT_TRUE(layer->activeSelf());
    ui->NoShowBlackLayer();
    EXPECT_EQ(layer->siblingIndex(), 0);
    EXPECT_FALSE(layer->activeSelf());

    // Levels 1 to 5 each have their own model number; the values just outside that range, 0 and 6,
    // both give 0.
    for (auto [level, model] : std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {3, 4}, {4, 7}, {5, 9}, {0, 0}, {6, 0}})
        EXPECT_EQ(UIManager::transLevel(level), model) << level;

    auto label = GameObject::create("Count");
    auto* text = label->addComponent<engine::Text>();
    // The label counts from 3 to 13 over time. After 1.0 s it must hold a whole number strictly
    // between the two, and by 2.1 s it must have landed exactly on the target.
    ui->UpdatePanelInfo(3, 13, text);
    eng->runFor(1.0);
    int mid = std::stoi(text->text());
    EXPECT_GT(mid, 3);
    EXPECT_LT(mid, 13);
    eng->runFor(1.1);
    EXPECT_EQ(text->text(), "13");
}

}  // namespace
