/*
 * Orders panels and the black layer on the canvas, switches touch input, and runs the bubble
 * prompt. showIcon places one bubble with a random sprite at a random spot; a tap on it leads to
 * onBubbleClick, which looks up the sprite's line and emotion, has the line spoken and plays the
 * emotion on the figure for the child's level. The idle clock, the speaker, the child record and
 * the emotion player are reached through lookups that may give null, and the steps that need them
 * are then skipped.
 */
#include "app/frame/UIManager.h"

#include <random>

#include "app/frame/ChildRecord.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/IdleClock.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/PopupManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace pibo {

using engine::GameObject;

namespace {
// One generator, seeded on first use and kept, so successive picks continue one sequence instead
// of reseeding.
std::mt19937& rng() {
    static std::mt19937 r{std::random_device{}()};
    return r;
}
constexpr double kBubbleEmotionSeconds = 5.0;
}  // namespace

void UIManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("icons", icons)("bubble", bubble)("quiryView", quiryView)("tuLinApi", tuLinApi);
}

// Remembers the index for SetCurUIRecover, even when nothing is moved. There is one slot, so a
// second call before the recover overwrites the first index.
void UIManager::SetCurUIToLast(int order) {
    temUIOrder = order;
    GameObject* canvas = engine::Engine::current().scenes().find("Canvas");
    if (!canvas || order < 0) return;
    if (GameObject* c = canvas->child(size_t(order))) c->setAsLastSibling();
}

// Takes whatever child is last now, so it must follow SetCurUIToLast with no reordering between.
// With children A B C D, order 1 gives A C D B, and this puts B back at 1.
void UIManager::SetCurUIRecover() {
    GameObject* canvas = engine::Engine::current().scenes().find("Canvas");
    if (!canvas || canvas->childCount() == 0) return;
    canvas->child(canvas->childCount() - 1)->setSiblingIndex(temUIOrder);
}

GameObject* UIManager::blackLayer() const {
    GameObject* canvas = engine::Engine::current().scenes().findWithTag("Canvas");
    return canvas ? canvas->find("BlackLayer") : nullptr;
}

// The layer goes to index pos - 1: for pos 3 it takes index 2, directly before the sibling at 3.
void UIManager::ShowBlackLayer(int pos) {
    GameObject* layer = blackLayer();
    if (!layer) return;
    layer->setSiblingIndex(pos - 1);
    layer->setActive(true);
}

void UIManager::NoShowBlackLayer() {
    GameObject* layer = blackLayer();
    if (!layer) return;
    layer->setAsFirstSibling();
    layer->setActive(false);
}

// The switch is not counted: one AbleTouchListener call undoes several calls of this.
void UIManager::DisableTouchListener() {
    if (GameObject* es = engine::Engine::current().scenes().find("EventSystem")) es->setActive(false);
}

void UIManager::AbleTouchListener() {
    if (GameObject* es = engine::Engine::current().scenes().find("EventSystem")) es->setActive(true);
}

// Turns a level into the number of the figure used for it; 0 stands for a level outside 1 to 5.
// Level 3 gives 4, so onBubbleClick looks for "player1-5/P4/P4head".
int UIManager::transLevel(int level) {
    switch (level) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    case 4: return 7;
    case 5: return 9;
    default: return 0;
    }
}

void UIManager::UpdatePanelInfo(int oldValue, int newValue, engine::Text* text) {
    if (!text) return;
    engine::TweenManager::current().countUpText(text, oldValue, newValue, 2.0f,
                                                [](engine::Text& t, const std::string& s) { t.setText(s); });
}

// The sprite name must match exactly. On false, line and emotion are left untouched.
bool UIManager::BubbleLine(const std::string& sprite, std::string& line, std::string& emotion) {
    struct Entry {
        const char* sprite;
        const char* line;
        const char* emotion;
    };
    static const Entry kLines[] = {
        {"pibo_right", "小伙伴你可以陪我多玩一下吗?", "sad-sad1"},
        {"energon", "Pibo能量不足啦,点击左上角投喂能量块吧!", "sad-sad1"},
        {"xiguanyangcheng", "你今天打卡了吗,Pibo希望你可以多去打卡", "happy-happy1"},
        {"voice-1", "小伙伴你可以陪我聊聊天吗?", "happy-happy1"},
    };
    for (auto& e : kLines)
        if (sprite == e.sprite) {
            line = e.line;
            emotion = e.emotion;
            return true;
        }
    return false;
}

// The index is ignored; the sprite is drawn at random from icons. The previous bubble is destroyed
// first, so one at most is on screen.
void UIManager::showIcon(int /*index*/) {
    if (GameObject* old = engine::alive(tem_bubble)) old->destroy();
    GameObject* canvas = engine::Engine::current().scenes().findWithTag("MainCanvas");
    auto b = engine::instantiate(bubble, canvas);
    if (!b) {
        engine::Log::error("UIManager>>> no bubble template");
        return;
    }
    b->transform.localPosition = {};
    tem_bubble = b->weak();
    // A left edge of 0 counts as "not set" and brings in the default area, with x from -230 to 330
    // and y from -589 to 600.
    if (_quesAreaInfos.minX == 0) _quesAreaInfos = {-230, 330, -589, 600};
    GameObject* first = b->child(0);
    if (!first || icons.empty()) return;
    std::uniform_real_distribution<float> x(_quesAreaInfos.minX, _quesAreaInfos.maxX);
    std::uniform_real_distribution<float> y(_quesAreaInfos.minY, _quesAreaInfos.maxY);
    first->transform.localPosition = {x(rng()), y(rng()), -4};
    // The range includes both ends, hence size - 1; the check for empty icons above keeps this
    // from wrapping around.
    std::uniform_int_distribution<size_t> pick(0, icons.size() - 1);
    const std::string sprite = icons[pick(rng())];
    if (GameObject* iconObj = first->child(0))
        if (auto* img = iconObj->getComponent<engine::Image>()) img->setSprite(sprite);
    first->setActive(true);
    if (auto* btn = first->getComponent<engine::Button>()) {
        // Drops listeners that came with the template, so a tap runs this handler once.
        btn->onClick.removeAllListeners();
        // The button may outlive this component, so the listener holds a weak reference and checks
        // it at each tap. The sprite name is copied into it.
        std::weak_ptr<engine::Component> self = weak();
        btn->onClick.addListener([self, sprite] {
            if (auto* me = engine::alive(self)) static_cast<UIManager*>(me)->onBubbleClick(sprite);
        });
    }
}

void UIManager::onBubbleClick(const std::string& sprite) {
    // Blocks and cancels the idle wait first, so that it does not run into the spoken line.
    auto* wait = IdleClock::Current();
    if (wait) {
        wait->askToSetBlock(true);
        wait->cancelWaitInteractFun();
    }
    if (GameObject* b = engine::alive(tem_bubble))
        if (GameObject* bg = b->find("bg")) bg->setActive(false);
    // Level 1 holds when there is no record or no level text. Text that does not start with a
    // number gives 0, and so figure 0.
    int level = 1;
    if (auto* record = ChildRecord::Current())
        if (auto text = record->LevelText()) level = std::atoi(text->c_str());
    const int n = transLevel(level);
    std::string line, emotion;
    if (!BubbleLine(sprite, line, emotion)) return;
    if (auto* ai = LineSpeaker::Current()) ai->PlayTuLinVoice(line, VoiceMode::WithFrame);
    const std::string head = "player1-5/P" + std::to_string(n) + "/P" + std::to_string(n) + "head";
    GameObject* h = engine::Engine::current().scenes().find(head);
    auto* motions = EmotionPlayer::Current();
    if (h && motions)
        motions->EmotionSwitch(h, emotion, float(kBubbleEmotionSeconds));
    else if (!h)
        engine::Log::warning("UIManager>>> no head object ", head);
    // Passing false keeps the records of the view, so a later add still knows its first parent.
    if (auto* pm = PopupManager::Instance())
        if (GameObject* q = engine::alive(quiryView)) pm->RemoveUIInPopup(q, false);
    if (wait) {
        // The block is lifted before the new wait is asked for.
        wait->askToSetBlock(false);
        wait->askToInvokeWaitInteract(0);
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::UIManager)
