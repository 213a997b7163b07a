/*
 * Runs the feeding of Pibo with an energy block, from the tap to the last animation. onIconClick()
 * checks stock and day limit, reqEatIE() posts the feeding, and onEaten() writes the reply into
 * UserFirstInfo and sends a block flying. When it lands, startEffects() starts two independent
 * strands: glowAndActIE() for glow and movement, and numberEffect() for the rising number. The
 * level from before the feeding is passed down the whole chain, while jd and up keep the reply
 * until afterNumber() applies a new level. The button is off meanwhile, which keeps a second tap
 * from starting another feeding.
 */
#include "app/growth/EnergonCtrl.h"

#include <algorithm>
#include <cmath>

#include "app/character/PiboMatMgr.h"
#include "app/character/ShakePhoneMgr.h"
#include "app/character/Utils.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/IdleClock.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/GroupUIManager.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/SimplePlayerInfoCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Camera.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/TweenWait.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace pibo {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace {

const char* kColor = "_EmissionColor";
const char* kMap = "_EmissionMap";
// The block starts this far in front of the plane Pibo stands on, towards the camera.
constexpr float kBlockDepthOffset = 0.4f;
// "Today's energy is full, no more can be added." Used for levels 1 to 4 and as one of three lines
// at level 5.
const char* kFullLine = "今天能量已满，不可再补充";

// Index of a per-level table of five entries; the custom-school level uses the last one.
size_t levelIndex(int level) { return size_t(std::clamp(level, 1, 5) - 1); }

GameObject* scene(const char* path) { return engine::Engine::current().scenes().find(path); }

// Alpha is kept, so scaling changes the brightness and not the transparency.
Color times(const Color& c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

void playSound(int i, float volume) {
    if (auto* m = MusicManeger::Instance()) m->PlayOneShot(i, volume);
}

engine::Animator* animatorOf(GameObject* o) { return o ? o->getComponent<engine::Animator>() : nullptr; }

// The world point under a screen point, `depth` in front of the main camera.
std::optional<Vec3> screenToWorld(engine::Vec2 screenPoint, float depth) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return std::nullopt;
    const engine::Ray ray = cam->screenPointToRay(screenPoint);
    const Vec3 forward = cam->gameObject()->worldRotation() * Vec3{0, 0, 1};
    const float along = ray.direction.x * forward.x + ray.direction.y * forward.y + ray.direction.z * forward.z;
    // A ray that does not point forward cannot meet the plane in front of the camera; the test
    // also keeps the division below from dividing by zero.
    if (along <= 0) return std::nullopt;
    // The depth is measured along the camera's forward axis, not along the ray, so points off the
    // centre need a longer way. With along at 0.5, a depth of 2 means going 4 along the ray.
    return ray.origin + ray.direction * (depth / along);
}

// Used as a pair: onEaten() takes the hold and the last step of act() releases it.
void idleHold(bool hold) {
    auto* wait = IdleClock::Current();
    if (!wait) return;
    wait->askToSetBlock(hold);
    if (hold)
        wait->cancelWaitInteractFun();
    else
        wait->askToInvokeWaitInteract(0);
}

}  // namespace

// Row 0 belongs to level 1. Levels outside 1 to 5 take the nearest end, so 0 reads the first row
// and 7 the last; the two tables below work the same way.
Vec3 EnergonCtrl::energonEndPos(int level) {
    static const Vec3 t[] = {{0, 0.3f, 0.38f}, {0, 0.4f, 0.38f}, {0, 0.4f, 0.38f}, {0, 0.5f, 0.38f}, {0, 0.78f, 0.38f}};
    return t[levelIndex(level)];
}

Vec3 EnergonCtrl::powerEffectPos(int level) {
    static const Vec3 t[] = {{0, 0.3f, 0.6f}, {0, 0.4f, 0.063f}, {0, 0.4f, 0.6f}, {0, 0.5f, 0}, {0, 0.84f, 0.063f}};
    return t[levelIndex(level)];
}

// These are positions under MainCanvas, where the number is created, hence the much larger values
// than in the tables above.
Vec3 EnergonCtrl::expNumPos(int level) {
    static const Vec3 t[] = {{0, 200, 0}, {0, 300, 0}, {0, 300, 0}, {0, 450, 0}, {0, 700, 0}};
    return t[levelIndex(level)];
}

void EnergonCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("view", view)("EnergonFB", EnergonFB)("ExpNumFB", ExpNumFB)("coverTex", coverTex);
}

// This and the getters below search the widget on each call instead of keeping pointers, and
// return null when the view or the part is gone, so callers must check.
engine::Text* EnergonCtrl::numTxt() {
    auto v = view.lock();
    auto* o = v ? v->find("num/Text") : nullptr;
    return o ? o->getComponent<engine::Text>() : nullptr;
}

engine::Image* EnergonCtrl::iconBar() {
    auto v = view.lock();
    auto* o = v ? v->find("icon_bar") : nullptr;
    return o ? o->getComponent<engine::Image>() : nullptr;
}

engine::GameObject* EnergonCtrl::iconLightning() {
    auto v = view.lock();
    return v ? v->find("icon_lightning") : nullptr;
}

engine::Button* EnergonCtrl::iconBtn() {
    GameObject* v = engine::alive(view);
    return v ? v->getComponent<engine::Button>() : nullptr;
}

GameObject* EnergonCtrl::powerEffect() { return scene("Content/EnergonPowerGroup"); }

// The model is cached in curPlr and looked up again only when that reference is dead. Level 1 is
// child 0, and a level of 0 or less is treated as 1. A change of level alone does not refresh the
// cache; afterNumber() does that.
GameObject* EnergonCtrl::model() {
    if (GameObject* m = engine::alive(curPlr)) return m;
    auto* u = UserFirstInfo::Instance();
    GameObject* models = scene("player1-5");
    GameObject* m = models && u ? models->child(size_t(std::max(u->level, 1) - 1)) : nullptr;
    curPlr = engine::weakRef(m);
    return m;
}

void EnergonCtrl::showUI(bool b) {
    if (auto v = view.lock())
        v->setActive(b);
    else
        engine::Log::error("EnergonCtrl>>> no widget to show");
}

void EnergonCtrl::updateNum(int n) {
    if (auto* t = numTxt())
        t->setText(std::to_string(n));
    else
        engine::Log::error("EnergonCtrl>>> no block count label under the widget");
}

void EnergonCtrl::updateNumEat(int n) {
    float share = static_cast<float>(n) / MAX_COUNT;
    if (auto* bar = iconBar()) {
        // The bar glides from its present fill to the new share in half a second.
        engine::tweens().valueTo(
            bar, [](const engine::Image& i) { return i.fillAmount(); },
            [](engine::Image& i, float f) { i.setFillAmount(f); }, share, 0.5f);
    } else {
        engine::Log::error("EnergonCtrl>>> no day bar under the widget");
    }
    // The exact comparison works because a count equal to MAX_COUNT divides to precisely 1.
    if (share == 1.0f)
        if (auto* lightning = iconLightning()) lightning->setActive(true);
}

void EnergonCtrl::updateFaceCoverByNumEat() {
    // Without a record the count is taken as 0, which gives the cover of a day without feeding.
    const int eaten = std::max(0, UserFirstInfo::Instance() ? UserFirstInfo::Instance()->energonEat : 0);
    auto* mats = PiboMatMgr::Instance();
    auto cover = mats && mats->piboMats ? mats->piboMats->coverTranspMat : nullptr;
    if (!cover) {
        engine::Log::error("EnergonCtrl>>> no face-cover material");
        return;
    }
    cover->setColor(kColor, eaten < 3 ? Color{0.7264151f, 0.7264151f, 0.7264151f, 1}
                                      : Color{0.03631186f, 0.05092658f, 0.4528302f, 1});
    // Counts 0, 1 and 2 use the texture of the same index, and from 3 on it is index 5, so
    // coverTex needs six entries to cover all counts. The colour above changes at the same
    // threshold.
    const size_t tex = eaten <= 2 ? size_t(eaten) : 5;
    if (tex < coverTex.size())
        cover->setTexture(kMap, coverTex[tex]);
    else
        engine::Log::error("EnergonCtrl>>> no face-cover texture ", tex);
    engine::Log::log("执行了");
}

void EnergonCtrl::say(const std::string& line, VoiceMode mode) {
    if (auto* ui = LineSpeaker::Current())
        ui->PlayTuLinVoice(line, mode);
    else
        engine::Log::error("EnergonCtrl>>> no AIUIManager to say: ", line);
}

// Both ends are included: pick(0, 1) is a coin toss and pick(1, 3) gives 1, 2 or 3.
int EnergonCtrl::pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng_); }

void EnergonCtrl::setButton(bool on) {
    if (auto* b = iconBtn())
        b->setInteractable(on);
    else
        engine::Log::error("EnergonCtrl>>> the widget has no button");
}

// ---- feeding ------------------------------------------------------------------------------

void EnergonCtrl::onIconClick() {
    // The result is not needed; the call fills curPlr with a model if none is cached.
    model();
    auto* u = UserFirstInfo::Instance();
    if (!u) {
        engine::Log::error("EnergonCtrl>>> no UserFirstInfo in the scene");
        return;
    }
    // Before the growth summary is in, its zero blocks are no answer to give a child.
    if (!u->arrived) {
        engine::Log::log("EnergonCtrl>>> the growth summary has not arrived yet");
        return;
    }
    // Stock is checked before the day limit, so a child with no blocks on a full day hears "not
    // enough energy blocks" and not the refusal.
    if (u->energon <= 0) {
        say("能量块不足", VoiceMode::WithFrame);
        return;
    }
    // Refuses once MAX_COUNT blocks were eaten today. Nothing is sent and the button stays on.
    if (u->energonEat > MAX_COUNT - 1) {
        refuse(u->level);
        return;
    }
    // Switched off before the request starts, so a second tap cannot post another feeding. The
    // failure exits of reqEatIE() and the last step of act() switch it on again.
    setButton(false);
    startTask(reqEatIE());
}

engine::FrameTask EnergonCtrl::reqEatIE() {
    auto* info = PlayerInfo::Instance();
    const std::string url = SoDataManager::Url(NewUrlKey::Eat);
    if (!info || !info->playerData() || url.empty()) {
        engine::Log::error("reqEat>>> no user record or no address to feed");
        setButton(true);
        co_return;
    }
    // No count is sent along; the new stock and day count are taken from the reply.
    auto req = BackendApi::PostWithToken(url, info->playerData()->token);
    co_await engine::waitFor(req);
    // A feeding that never reached the backend leaves everything as it was, the widget usable.
    if (!req->succeeded()) {
        engine::Log::error("reqEat>>> ", req->error());
        setButton(true);
        co_return;
    }
    Json reply = engine::parseJsonOrDiscarded(req->text());
    // The order matters: each test makes the next one valid, and text that could not be parsed
    // already fails the first.
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object()) {
        engine::Log::error("reqEat>>> unreadable reply: ", req->text());
        setButton(true);
        co_return;
    }
    onEaten(reply);
}

void EnergonCtrl::onEaten(const Json& reply) {
    auto* u = UserFirstInfo::Instance();
    if (!u) {
        engine::Log::error("reqEat>>> no UserFirstInfo to take the reply");
        setButton(true);
        return;
    }
    // The idle clock and the shake detection are paused only once a good reply is in, so the
    // failure exits before this point have nothing to resume.
    idleHold(true);
    if (auto* shake = ShakePhoneMgr::Instance()) shake->doStop();
    jd = reply;
    engine::Log::log("reqEat>>>", reply.dump());
    const Json& data = jd["data"];
    // The record's level is deliberately not updated with the other fields: the effects still play
    // for the old one, and afterNumber() applies the new. With level 2 and a reply of 3, up
    // becomes true and the block flies for level 2. A field absent from the reply keeps its
    // current value.
    const int oldLevel = u->level;
    up = engine::lenientInteger(data, "level", oldLevel) > oldLevel;
    u->energon = int(engine::lenientInteger(data, "power", u->energon));
    u->levelUp = float(engine::lenientNumber(data, "levelUp", u->levelUp));
    u->energonEat = int(engine::lenientInteger(data, "powerEat", u->energonEat));
    updateNum(u->energon);
    updateNumEat(u->energonEat);
    flyBlock(oldLevel);
}

void EnergonCtrl::flyBlock(int level) {
    GameObject* content = scene("Content");
    auto block = content ? engine::instantiate(EnergonFB, content) : nullptr;
    if (!block) {
        engine::Log::error("EnergonCtrl>>> no block to fly (Content or EnergonFB missing)");
        // Without a block the flight is skipped but the effects still run, because their last step
        // is what switches the button back on.
        startEffects(level);
        return;
    }
    GameObject* cover = engine::alive(view) ? engine::alive(view)->find("icon_cover") : nullptr;
    engine::Camera* cam = engine::Camera::main();
    if (cover && cam) {
        engine::Vec2 screen = engine::RectTransform::canvasToScreen(engine::RectTransform::canvasPositionOf(*cover));
        // The distance is taken from the camera's z alone: a camera at z = -5 gives 4.6.
        float depth = std::abs(cam->gameObject()->worldPosition().z) - kBlockDepthOffset;
        if (auto start = screenToWorld(screen, depth)) block->setWorldPosition(*start);
    }
    block->transform.localScale = {0.3f, 0.3f, 0.3f};
    startTask(landBlockIE(block, level));
    playSound(12, 1);
}

// The block jumps onto the bar and goes; then the bar's effects start.
engine::FrameTask EnergonCtrl::landBlockIE(std::weak_ptr<GameObject> blockRef, int level) {
    auto jump = engine::tweens().jump(*engine::alive(blockRef), energonEndPos(level), 1, 1, kJumpSeconds, true);
    if (!co_await engine::tweenDone(jump)) co_return;
    // Looked up again after the wait, since the block may have been destroyed while the coroutine
    // was suspended.
    if (GameObject* b = engine::alive(blockRef)) b->destroy();
    startEffects(level);
}

void EnergonCtrl::startEffects(int level) {
    // Neither strand waits for the other, so changing the timing of one does not shift the other.
    startTask(glowAndActIE(level));
    numberEffect(level);
}

engine::FrameTask EnergonCtrl::glowAndActIE(int level) {
    glowOn(level);
    playSound(13, 1);
    act(level, 1);
    co_await engine::seconds(kGlowPeakSeconds);

    if (GameObject* fx = powerEffect()) {
        // Placed before it is activated, so it does not appear at the position of an earlier
        // feeding. glowOff() hides it again.
        fx->transform.localPosition = powerEffectPos(level);
        fx->setActive(true);
    }
    playSound(15, 0.1f);
    // The constants count from the start of the effects, so each wait is the difference to the
    // previous mark. They must stay in the order peak, freeze, end.
    co_await engine::seconds(kFreezeSeconds - kGlowPeakSeconds);

    act(level, 2);
    co_await engine::seconds(kActEndSeconds - kFreezeSeconds);

    // The glow goes first: the face cover that follows sets the cover's colour for the day.
    glowOff();
    act(level, 3);
}

// ---- glow ---------------------------------------------------------------------------------

void EnergonCtrl::glowOn(int level) {
    // An earlier glow is undone first; otherwise its brightened colours would be saved as the
    // originals, and a material doubled twice would end up four times as bright.
    glowOff();
    auto* mgr = PiboMatMgr::Instance();
    if (!mgr || !mgr->piboMats) {
        engine::Log::error("EnergonCtrl>>> no PiboMatMgr with the materials to glow");
        return;
    }
    const PiboMats& m = *mgr->piboMats;
    // Saves a material's colour and texture before changing them, so that glowOff() can restore
    // both. The colour argument is a function from the old colour to the new one, and a null
    // texture leaves the map alone.
    auto set = [this](const std::shared_ptr<engine::Material>& mat, auto color, const std::string* texture) {
        if (!mat) return;
        Glow g{mat, mat->getColor(kColor), mat->getTexture(kMap)};
        mat->setColor(kColor, color(g.color));
        if (texture) mat->setTexture(kMap, *texture);
        glow_.push_back(std::move(g));
    };
    auto same = [](const Color& c) { return c; };
    // The material names do not follow the level: level 2 glows on lv3BodyMat, 3 on lv4BodyMat, 4
    // on lv7BodyMat, and both 1 and 5 on lv9BodyMat.
    switch (level) {
    case 2:
        set(
            m.lv3BodyMat, [](const Color& c) { return times(c, 1.7411011f); }, &m.lv3BodyEmTex2);
        break;
    case 3: set(m.lv4BodyMat, same, &m.lv4BodyEmTex2); break;
    case 4: set(m.lv7BodyMat, same, &m.lv7BodyEmTex2); break;
    case 1:
    case 5:
        set(
            m.lv9BodyMat, [](const Color& c) { return times(c, 1 / 3.2490096f); }, &m.lv9BodyEmTex2);
        break;
    default: break;
    }
    // Face cover, head and eyes glow at each level from 1 to 5; any other level changes no
    // material at all.
    if (level < 1 || level > 5) return;
    set(
        m.coverTranspMat, [](const Color& c) { return times(c, 2); }, nullptr);
    set(
        m.lv9HeadMat,
        [](const Color&) {
            // A fixed colour that ignores the present one, which is still saved for the way back.
            return Color{0.6655123f, 0.8041607f, 0.8152525f, 1};
        },
        &m.lv9HeadEmTex2);
    set(
        m.lv9EyeMat, [](const Color& c) { return times(c, 2); }, nullptr);
}

void EnergonCtrl::glowOff() {
    // In reverse, so a material changed twice ends on its first colour.
    for (auto it = glow_.rbegin(); it != glow_.rend(); ++it) {
        it->mat->setColor(kColor, it->color);
        it->mat->setTexture(kMap, it->texture);
    }
    // Emptied so that a repeated call restores nothing and cannot overwrite colours set since,
    // such as the face cover's.
    glow_.clear();
    if (GameObject* fx = powerEffect()) fx->setActive(false);
}

// ---- act ----------------------------------------------------------------------------------

void EnergonCtrl::act(int level, int step) {
    // Called three times by glowAndActIE(): step 1 strikes a pose, step 2 freezes it, and any
    // other value plays the closing clip and ends the feeding. Level 5 uses the parts of P9 by
    // name, while the lower levels take child 0 of the model as head and child 1 as body.
    auto* emo = EmotionPlayer::Current();
    GameObject* m = model();
    GameObject* p9 = scene("player1-5/P9");
    GameObject* p9body = p9 ? p9->find("P9body") : nullptr;
    // Not a plain getter: it also switches Pibo to status 1, so call it only when the body is
    // about to play. A model with fewer than two children gives null and leaves the status alone.
    auto body = [&]() -> GameObject* {
        if (!m || m->childCount() < 2) return nullptr;
        Utils::Instance()->SwitchPiboStatus(1);
        return m->child(1);
    };
    auto head = [&] { return m ? m->child(0) : nullptr; };

    if (step == 1) {
        switch (level) {
        case 1:
            emo->EmotionSwitch(head(), "happy-hello", 0);
            if (GameObject* happy = head() ? head()->child(1) : nullptr) {
                happy->transform.localPosition = {0, 0.1279f, 0.4996f};
                happy->transform.localEulerAngles = {-18.8f, 0.855f, -0.278f};
            }
            break;
        case 2: emo->BodySwitch(body(), "Hand4"); break;
        case 3: emo->BodySwitch(body(), "Hand1"); break;
        case 4: emo->BodySwitch(body(), "Foot4", {}, 0.3f); break;
        case 5:
            if (GameObject* h = p9 ? p9->find("P9head") : nullptr) h->setActive(false);
            if (p9body) {
                p9body->setActive(true);
                // One toss decides both the clip and its last argument, so the two stay matched.
                const bool jump = pick(0, 1) == 0;
                emo->BodySwitch(p9body, jump ? "jump" : "power", {}, jump ? 0.3f : 1);
            }
            break;
        default: break;
        }
        say(pick(0, 1) == 0 ? "我感觉充满力量" : "我感觉变强了", VoiceMode::VoiceOnly);
    } else if (step == 2) {
        // Pibo freezes in the pose.
        if (level == 5)
            if (auto* a = animatorOf(p9body)) a->setSpeed(0);
        // Reads child 1 directly, since body() would also switch the status. Levels 1 to 3 have no
        // case in this step, so their clips are not stopped.
        if (level == 4)
            if (auto* a = animatorOf(m && m->childCount() > 1 ? m->child(1) : nullptr)) a->setSpeed(0);
    } else {
        switch (level) {
        case 1: emo->EmotionSwitch(head(), "happy-Happy1", 0); break;
        case 2: emo->BodySwitch(body(), 3, "Foot4"); break;
        case 3: emo->BodySwitch(body(), "Foot3"); break;
        case 4: emo->BodySwitch(body(), 3, "Body3", 1); break;
        case 5: {
            static const char* clips[] = {"Hand2", "Hand4", "Foot1"};
            if (p9body) emo->BodySwitch(p9body, clips[pick(0, 2)]);
            break;
        }
        default: break;
        }
        say(pick(0, 1) == 0 ? "好棒啊" : "太好了", VoiceMode::VoiceOnly);
        playSound(14, 1);
        // Reads the day count that onEaten() stored, and must come after glowOff(), which would
        // otherwise put the old colour and texture back.
        updateFaceCoverByNumEat();
        // From here on everything held since the tap is released: the button, the idle clock and
        // the shake detection. A new early exit from the effects has to do the same, or the widget
        // stays off.
        setButton(true);
        idleHold(false);
        if (auto* shake = ShakePhoneMgr::Instance()) shake->doStart();
    }
}

// ---- rising number ------------------------------------------------------------------------

void EnergonCtrl::numberEffect(int level) {
    GameObject* canvas = scene("MainCanvas");
    auto num = canvas ? engine::instantiate(ExpNumFB, canvas) : nullptr;
    if (!num) {
        engine::Log::error("EnergonCtrl>>> no rising number (MainCanvas or ExpNumFB missing)");
        // The level and progress must be brought up to date even when there is no number to show.
        afterNumber();
        return;
    }
    num->transform.localPosition = expNumPos(level);
    num->transform.localScale = {0, 0, 0};
    auto* group = num->getComponent<engine::CanvasGroup>();
    // The fades need a CanvasGroup, so one is added when the prefab has none. Alpha and scale both
    // start at 0, which hides the number until the sequence runs.
    if (!group) group = num->addComponent<engine::CanvasGroup>();
    group->setAlpha(0);
    auto fade = [group](float to) {
        return engine::tweens().valueTo(
            group, [](const engine::CanvasGroup& g) { return g.alpha(); },
            [](engine::CanvasGroup& g, float a) { g.setAlpha(a); }, to, 0.5);
    };
    engine::Vec2 target;
    auto* lv = SimplePlayerInfoCtrl::Instance();
    if (GameObject* lvView = lv ? engine::alive(lv->view) : nullptr)
        target = engine::RectTransform::canvasPositionOf(*lvView);

    std::weak_ptr<engine::Component> self = weak();
    std::weak_ptr<GameObject> numRef = num;
    auto& tw = engine::tweens();
    // The number pops in until 0.5 s, stands until 2.0, rises by 100 until 2.5 (from 200 to 300 at
    // level 1), shrinks towards the level widget until 3.0 and fades until 3.5. kNumberSeconds
    // must not be below 3.5, or the number is destroyed before it has faded.
    tw.sequence()
        .setTarget(numRef)
        .insert(0, tw.scale(*num, 1, 0.5).setEase(engine::Ease::OutBack))
        .insert(0, fade(1))
        .insert(2.0, tw.moveLocalY(*num, expNumPos(level).y + 100, 0.5))
        .insert(2.5, tw.moveLocal(*num, {target.x, target.y, 0}, 0.5))
        .insert(2.5, tw.scale(*num, 0.3f, 0.5))
        .insert(3.0, fade(0))
        .insertCallback(kNumberSeconds, [self, numRef] {
            // The number is removed even if this controller is gone by then; only the level update
            // needs the controller.
            if (GameObject* n = engine::alive(numRef)) n->destroy();
            if (auto* me = engine::alive(self)) static_cast<EnergonCtrl*>(me)->afterNumber();
        });
}

void EnergonCtrl::afterNumber() {
    auto* u = UserFirstInfo::Instance();
    if (!u) return;
    // Reads the record when it runs and not when it is created, so a call after the level is
    // stored below shows the new level. A levelUp of 45 is passed on as 0.45.
    auto showLevel = [] {
        auto* user = UserFirstInfo::Instance();
        if (auto* lv = SimplePlayerInfoCtrl::Instance(); lv && user) lv->updateLv(user->level, user->levelUp / 100);
    };
    if (!up) {
        showLevel();
        return;
    }
    if (auto* g = GroupUIManager::Instance()) {
        std::weak_ptr<engine::Component> self = weak();
        g->UpdateLevel([self, showLevel] {
            showLevel();
            if (auto* me = engine::alive(self)) static_cast<EnergonCtrl*>(me)->up = false;
        });
    } else {
        engine::Log::error("EnergonCtrl>>> no GroupUIManager for the level-up");
    }
    // Taken from the reply kept in jd, and applied even when there is no GroupUIManager to present
    // the level-up.
    u->level = int(engine::lenientInteger(jd["data"], "level", u->level));
    GameObject* models = scene("player1-5");
    // model() would keep returning the old model as long as it exists, so the cache is pointed at
    // the new one here: level 3 is child 2.
    curPlr = engine::weakRef(models ? models->child(size_t(std::max(u->level, 1) - 1)) : nullptr);
}

// ---- refusal ------------------------------------------------------------------------------

void EnergonCtrl::refuse(int level) {
    auto* emo = EmotionPlayer::Current();
    GameObject* m = model();
    // Above level 1 this also switches Pibo to status 0, the counterpart of body() in act(), which
    // switches to 1.
    auto head = [&]() -> GameObject* {
        if (level > 1) Utils::Instance()->SwitchPiboStatus(0);
        return m ? m->child(0) : nullptr;
    };
    std::string line = kFullLine;
    switch (level) {
    case 1:
    case 2: emo->EmotionSwitch(head(), "angry-Angry2", 0); break;
    case 3:
    case 4: emo->EmotionSwitch(head(), "angry-Angry1", 0); break;
    case 5: {
        GameObject* p9 = scene("player1-5/P9");
        GameObject* p9head = p9 ? p9->find("P9head") : nullptr;
        // The reverse of step 1 in act(), which hides this head and shows the body.
        if (p9head) p9head->setActive(true);
        if (GameObject* b = p9 ? p9->find("P9body") : nullptr) b->setActive(false);
        static const char* lines[] = {kFullLine, "可以了，不要了", "再补充的话，Pibo会出问题的"};
        // The same number picks the expression and the line: 2 plays "angry-Angry2" with "That's
        // enough, no more", and 3 plays "angry-Angry3" with the warning that more would harm Pibo.
        const int n = pick(1, 3);
        emo->EmotionSwitch(p9head, "angry-Angry" + std::to_string(n), 0);
        line = lines[n - 1];
        break;
    }
    // Any other level has no expression, so it ends here without a word.
    default: return;
    }
    say(line, VoiceMode::VoiceOnly);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::EnergonCtrl)
ENGINE_HANDLER(pibo::EnergonCtrl, onIconClick)
