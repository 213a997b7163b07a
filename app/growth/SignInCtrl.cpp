/*
 * Runs the daily sign-in: the character greets the child, asks for a mood, then shows and credits
 * the awards. showup prepares the view and starts the greeting task; a click on a face sends the
 * mood to the backend and, in parallel, starts the award task. The two meet in jd, the parsed
 * reply: the award task reads it about two seconds after the click and does not wait for it. If a
 * successful reply comes later, balanceAdded_ tells the request to fetch the balances instead. The
 * greeting and award tasks share sequence_, so starting one stops the other.
 */
#include "app/growth/SignInCtrl.h"

#include "app/frame/BackendApi.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/IdleClock.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/DecimalText.h"
#include "app/growth/EnergonCtrl.h"
#include "app/growth/ExpTimeMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

namespace {

void speak(const std::string& t, VoiceMode mode) {
    if (auto* ui = LineSpeaker::Current()) ui->PlayTuLinVoice(t, mode);
}

void sound(int i, float volume) {
    if (auto* m = MusicManeger::Instance()) m->PlayOneShot(i, volume);
}

// Where the view sits in the popup layer, by level: while the faces are shown and with the awards.
float moodY(int level) {
    // Level 2 gives ys[1] = -200; a level outside 1 to 5 gets the height of level 5.
    static const float ys[] = {-300, -200, -170, -100, 100};
    return level >= 1 && level <= 5 ? ys[level - 1] : 100;
}
float awardY(int level) {
    // Same lookup as moodY, again falling back to the value for level 5.
    static const float ys[] = {400, 500, 600, 700, 140};
    return level >= 1 && level <= 5 ? ys[level - 1] : 140;
}

engine::CanvasGroup* groupOf(GameObject* o) { return o ? o->getComponent<engine::CanvasGroup>() : nullptr; }

// Fades from the alpha the group has to the target, so callers that want a full fade-in set 0
// first, as grow does. An object without a group is left alone.
void fade(GameObject* o, float to, double seconds) {
    if (auto* g = groupOf(o))
        engine::tweens().valueTo(
            g, [](const engine::CanvasGroup& c) { return c.alpha(); },
            [](engine::CanvasGroup& c, float a) { c.setAlpha(a); }, to, seconds);
}

// Accepts null and passes it on, so lookups can be chained without checks.
engine::Text* labelOf(GameObject* o) {
    GameObject* t = o ? o->find("Text") : nullptr;
    return t ? t->getComponent<engine::Text>() : nullptr;
}

constexpr const char* kFinalFormNote = "当前是Pibo最终形态,体验后会变回第一阶段喔,记得喂Pibo能量块,让Pibo成长吧!";

}  // namespace

// Only the templates are bound here; the parts of the view are found by path in ensureView.
void SignInCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("viewFB", viewFB)("AwardFB", AwardFB)("AwardDescFB", AwardDescFB);
}

// Builds the view ahead of time when a template is set; otherwise showup makes the attempt.
void SignInCtrl::start() {
    if (!viewFB.empty()) ensureView();
}

// Returns the live view or builds a new one, so it can be called before every use. The members
// keep weak references and are refreshed together, which keeps the panels and containers from the
// same view.
GameObject* SignInCtrl::ensureView() {
    if (GameObject* v = engine::alive(view)) return v;
    // Kept under this manager, which draws nothing, while it is not in the popup layer.
    auto v = engine::instantiate(viewFB, gameObject());
    if (!v) {
        engine::Log::error("SignInCtrl>>> no sign-in view template");
        return nullptr;
    }
    v->setActive(false);
    view = v;
    content = engine::weakRef(v->find("content"));
    contentAward = engine::weakRef(v->find("content_award"));
    congrats = engine::weakRef(v->find("content_award/panel/congrats"));
    present = engine::weakRef(v->find("content_award/panel/present"));
    awardContainer = engine::weakRef(v->find("content_award/panel/award_container"));
    awardDescContainer = engine::weakRef(v->find("content_award/award_desc_container"));
    // A missing panel is only logged: the view is still returned, and users of these references
    // check them for null.
    if (!engine::alive(content) || !engine::alive(contentAward))
        engine::Log::error("SignInCtrl>>> the sign-in view lacks its mood or award panel");
    return v.get();
}

GameObject* SignInCtrl::faces() const {
    GameObject* c = engine::alive(content);
    return c ? c->find("bqcontainer") : nullptr;
}

// Parts carry the model's own name as a prefix: for a model named m1, "head" finds "m1head". Null
// without a model or such a part.
GameObject* SignInCtrl::rig(const char* part) const {
    GameObject* p = engine::alive(curPlr);
    return p ? p->find(p->name() + part) : nullptr;
}

// Undoes what the last sign-in left behind: onBqClickIE switched the mood panel off, and addAwards
// filled both containers.
void SignInCtrl::resetView() {
    if (GameObject* c = engine::alive(content)) c->setActive(true);
    for (auto* holder : {engine::alive(awardContainer), engine::alive(awardDescContainer)})
        if (holder)
            for (auto& child : holder->children()) child->destroy();
}

void SignInCtrl::showup(int lv) {
    level = lv;
    // Cleared first, so a level without a model does not keep the previous character. Level 3
    // takes child 2 of the container.
    curPlr.reset();
    if (auto* models = engine::Engine::current().scenes().find("player1-5"))
        if (lv >= 1)
            if (auto* model = models->child(static_cast<size_t>(lv - 1))) curPlr = model->weak();
    GameObject* v = ensureView();
    if (!v) {
        engine::Log::error("SignInCtrl>>> sign-in for level ", lv, " not shown");
        return;
    }
    // A sequence still running from an earlier call would go on moving and hiding the same view.
    stopTask(sequence_);
    v->setActive(true);
    if (GameObject* a = engine::alive(contentAward)) a->setActive(false);
    resetView();
    if (GameObject* f = faces()) {
        size_t i = 0;
        for (auto& face : f->children())
            if (auto* btn = face->getComponent<engine::Button>()) {
                // The list is replaced, not extended, so showing the view again does not make one
                // click fire twice. The number counts only children with a button, and the handler
                // is named as text, so renaming onBqClick means changing this string too.
                btn->onClick.persistent = {{"SignInCtrl.onBqClick", std::to_string(i++)}};
                // Reverses disableBqBtns from the previous sign-in.
                btn->setInteractable(true);
            }
    }
    sequence_ = startTask(showupIE());
}

// The position is set after the view has joined the popup layer, since it is local to whatever
// parent the view then has.
void SignInCtrl::popupAt(float y) {
    GameObject* v = engine::alive(view);
    if (!v) return;
    if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(v);
    v->transform.localPosition = {v->transform.localPosition.x, y, 0};
}

void SignInCtrl::grow(GameObject* panel) {
    if (!panel) return;
    // Size and alpha drop to zero at once, so the panel is not seen at full size before the tweens
    // begin. OutBack overshoots slightly before settling at 1.
    panel->transform.localScale = {0, 0, 0};
    if (auto* g = groupOf(panel)) g->setAlpha(0);
    engine::tweens().scale(*panel, 1, 1.0).setEase(engine::Ease::OutBack);
    fade(panel, 1, 1.0);
}

// Timeline: the greeting after one second, the mood panel after two, the spoken question after
// three. The faces can be clicked from the second step on, so onBqClick may stop this task before
// the question.
engine::FrameTask SignInCtrl::showupIE() {
    co_await engine::seconds(1);
    auto* emo = EmotionPlayer::Current();
    // Level 1 is animated through its head; the other levels show the body and hide the head
    // before the motion starts.
    if (level == 1) {
        emo->EmotionSwitch(rig("head"), "happy-hello", 0, {}, "idle");
    } else {
        GameObject* body = rig("body");
        if (body) body->setActive(true);
        if (GameObject* head = rig("head")) head->setActive(false);
        emo->BodySwitch(body, 3, "hello", 1, "idle");
    }
    speak("嗨!", VoiceMode::VoiceOnly);

    co_await engine::seconds(1);
    if (GameObject* v = engine::alive(view)) v->transform.localScale = {1, 1, 1};
    popupAt(moodY(level));
    grow(engine::alive(content));
    sound(2, 0.7f);

    co_await engine::seconds(1);
    speak("今天的心情怎么样呢？请从下面的表情中选择一个来代表你今天的心情吧。", VoiceMode::VoiceOnly);
    playBqIntro();
}

// Types the question into the label in three lines, starting at 0, 2.5 and 5 seconds, each taking
// half a second. Each line replaces the one before.
void SignInCtrl::playBqIntro() {
    engine::Text* label = labelOf(engine::alive(content));
    if (!label) return;
    auto& tw = engine::tweens();
    auto ref = std::static_pointer_cast<engine::Text>(label->shared_from_this());
    auto type = [ref](const std::string& line) {
        return [ref, line] {
            // This runs up to five seconds after it was set up, so the label is checked again
            // before it is written to.
            engine::Text* l = engine::alive(std::weak_ptr<engine::Text>(ref));
            if (!l) return;
            l->setText("");
            engine::tweens().typewriter(l, line, 0.5, [](engine::Text& t, const std::string& s) { t.setText(s); });
        };
    };
    // Both the old sequence and any typewriter still running are stopped, as either would write
    // into the same label.
    bqIntroSeq.kill();
    tw.killTweensOf(label);
    bqIntroSeq = tw.sequence();
    bqIntroSeq.setTarget(std::weak_ptr<engine::Text>(ref))
        .appendCallback(type("你今天的心情怎么样呢？"))
        .appendInterval(2.5)
        .appendCallback(type("请从下面的表情中"))
        .appendInterval(2.5)
        .appendCallback(type("选择一个来代表你今天的心情吧。"));
}

// The faces stay visible for a second while they shrink; disabling them keeps a second tap from
// sending another mood.
void SignInCtrl::disableBqBtns() {
    if (GameObject* f = faces())
        for (auto& face : f->children())
            if (auto* btn = face->getComponent<engine::Button>()) btn->setInteractable(false);
}

void SignInCtrl::onBqClick(int i) {
    // The index comes from the bound handler's argument: only a face of the view is a mood.
    GameObject* f = engine::alive(view) ? faces() : nullptr;
    if (!f || i < 0 || static_cast<size_t>(i) >= f->children().size()) {
        engine::Log::error("signIn>>> no mood face", i);
        return;
    }
    disableBqBtns();
    // Killing the sequence stops the lines still to come; the line being typed is a separate tween
    // on the label and has to be killed as well.
    bqIntroSeq.kill();
    if (engine::Text* label = labelOf(engine::alive(content))) engine::tweens().killTweensOf(label);
    if (auto* m = MusicManeger::Instance())
        if (auto* talk = engine::alive(m->talkMusic)) talk->pause();
    // Must be cleared before the request starts, because reqDataIE reads it to decide whether the
    // reply came too late for the awards.
    balanceAdded_ = false;
    // Faces count from 0 but the backend's ids from 1: face 0 is sent as "1" and plays sound 3.
    // The request is not held in sequence_, so stopping the sequence leaves it running.
    reqData(i + 1);
    sound(i + 3, 0.7f);
    stopTask(sequence_);
    sequence_ = startTask(onBqClickIE(i));
}

// Timeline from the click: the mood panel shrinks for one second, the award panel grows for one,
// the awards are filled in, and two seconds later the view closes.
engine::FrameTask SignInCtrl::onBqClickIE(int i) {
    if (GameObject* c = engine::alive(content)) {
        engine::tweens().scale(*c, 0, 1.0);
        fade(c, 0, 1.0);
    }

    co_await engine::seconds(1);
    if (GameObject* c = engine::alive(content)) c->setActive(false);
    if (GameObject* v = engine::alive(view)) v->transform.localScale = {1, 1, 1};
    popupAt(awardY(level));
    GameObject* award = engine::alive(contentAward);
    if (award) award->setActive(true);
    grow(award);
    // Faces 0 to 2 lead to the consoling present, those from 3 on to the congratulations.
    const bool happy = i > 2;
    if (GameObject* p = engine::alive(present)) p->setActive(!happy);
    if (GameObject* c = engine::alive(congrats)) c->setActive(happy);
    sound(happy ? 10 : 34, 1);

    co_await engine::seconds(1);
    if (happy) {
        speak("恭喜你获得这些礼物!", VoiceMode::VoiceOnly);
        sound(11, 1);
    } else {
        speak("这是Pibo送你的礼物，请收好！愿你放宽心，更顺心，总舒心。", VoiceMode::VoiceOnly);
    }
    // addAwards comes first because it sets the amounts that addToBalance adds. No wait separates
    // these calls and the flag, so a reply is handled either wholly before them or afterwards by
    // refetchBalances.
    addAwards();
    playGiftMotion(happy ? "happy" : "unhappy");
    addToBalance();
    balanceAdded_ = true;

    co_await engine::seconds(2);
    if (GameObject* a = engine::alive(contentAward)) a->setActive(false);
    if (GameObject* v = engine::alive(view)) {
        // Taken out of the popup layer before it is hidden; the view itself is kept for the next
        // showup.
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(v, false);
        v->setActive(false);
    }
    engine::Log::log("签到完成>>>");
    if (auto* wait = IdleClock::Current()) wait->askToInvokeWaitInteract(0);
}

engine::TaskHandle SignInCtrl::reqData(int id) { return startTask(reqDataIE(id)); }

// Posts the chosen mood and leaves the parsed reply in jd. Without an address or a user record it
// ends early and jd is not touched.
engine::FrameTask SignInCtrl::reqDataIE(int id) {
    auto* sdm = SoDataManager::Instance();
    auto* info = PlayerInfo::Instance();
    PlayerData* data = info ? info->playerData() : nullptr;
    if (!sdm || !sdm->urlData || !data) {
        engine::Log::error("signIn>>> no backend address or no user record");
        co_return;
    }
    std::string url = sdm->urlData->Get(NewUrlKey::SignIn);
    if (url.empty()) co_return;
    // The token is read before the wait, and data is not used after it: the user record may have
    // been replaced by then.
    auto req = BackendApi::PostWithToken(url, data->token, {{"faceId", std::to_string(id)}});
    co_await engine::waitFor(req);
    const std::string text = req->text();
    engine::Log::log("signIn>>>", text);
    // A reply that is not valid JSON empties jd, so addAwards shows nothing for it.
    Json parsed = engine::parseJsonOrDiscarded(text);
    if (parsed.is_discarded())
        jd.reset();
    else
        jd = std::move(parsed);
    // Too late for the awards: the backend has added them all the same, so show what it holds.
    if (balanceAdded_ && jd && jd->is_object() && jd->value("code", Json()) == 200) refetchBalances();
}

// Asks UserFirstInfo to load the balances again, then copies its coin total into the player record
// as text and refreshes the display. Nothing is added locally on this path.
void SignInCtrl::refetchBalances() {
    auto* first = UserFirstInfo::Instance();
    auto* info = PlayerInfo::Instance();
    PlayerData* d = info ? info->playerData() : nullptr;
    if (!first || !d) return;
    first->reqData(d->token, [] {
        // The singletons are looked up again, since the ones seen at the time of the request may
        // be gone when the reply arrives.
        auto* balances = UserFirstInfo::Instance();
        if (!balances) return;
        if (auto* player = PlayerInfo::Instance())
            if (PlayerData* data = player->playerData()) data->pcoin = DecimalText::of(balances->pcoin);
        balances->showBalances();
    });
}

// Turns the reply into award tiles and lines. It needs code 200 and an array at data.qiandao; with
// anything else it returns without showing awards.
void SignInCtrl::addAwards() {
    if (!jd || !jd->is_object() || !jd->contains("code") || (*jd)["code"] != 200) return;
    const Json* list = nullptr;
    if (auto d = jd->find("data"); d != jd->end() && d->is_object())
        if (auto q = d->find("qiandao"); q != d->end() && q->is_array()) list = &*q;
    if (!list) return;
    // Counts accepted entries only, so skipped ones leave no gap between lines. For (id 1, num 5),
    // (id 3, num 1), (id 2, num 2) the tiles read x5 and x2, and their lines get positions 0 and
    // 1.
    int c = 0;
    for (const auto& item : *list) {
        if (!item.is_object() || !item.contains("id") || !item.contains("num")) continue;
        if (!item["id"].is_number_integer() || !item["num"].is_number_integer()) continue;
        const long long id = item["id"].get<long long>();
        const int num = static_cast<int>(item["num"].get<long long>());
        // Id 1 is coins and 2 is energy blocks; entries with other ids are skipped.
        const char* name = id == 1 ? "pcoin" : id == 2 ? "power" : nullptr;
        if (!name) continue;
        addAwardItem(name, num);
        // Kept for addToBalance, which runs right after this method.
        addAwardDesc(c++, name, num);
        (id == 1 ? givingPCoin : givingEnergon) = num;
    }
}

void SignInCtrl::addAwardItem(const std::string& name, int num) {
    auto tile = engine::instantiate(AwardFB, engine::alive(awardContainer));
    if (!tile) {
        engine::Log::error("SignInCtrl>>> no award tile (template or container missing)");
        return;
    }
    if (GameObject* icon = tile->find("icon"))
        if (auto* img = icon->getComponent<engine::Image>())
            img->setSprite(std::string("Textures/SignIn/") + (name == "pcoin" ? "pcoin" : "energon"));
    if (engine::Text* t = labelOf(tile.get())) t->setText("x" + std::to_string(num));
}

void SignInCtrl::addAwardDesc(int i, const std::string& name, int num) {
    auto line = engine::instantiate(AwardDescFB, engine::alive(awardDescContainer));
    if (!line) {
        engine::Log::error("SignInCtrl>>> no award line (template or container missing)");
        return;
    }
    if (engine::Text* t = labelOf(line.get()))
        t->setText("你获得了" + std::to_string(num) + "个" + (name == "pcoin" ? "P币" : "能量块"));
    const float endY = float(i) * -139 - 228;
    line->transform.localPosition = {line->transform.localPosition.x, endY - 100, 0};
    line->transform.localScale = {1, 1, 1};
    // Set now rather than by the tween, which starts only after the delay; otherwise a later line
    // would be visible while it waits.
    if (auto* g = groupOf(line.get())) g->setAlpha(0);
    // Each line starts 0.2 seconds after the one above it.
    const double delay = i * 0.2;
    engine::tweens().moveLocalY(*line, endY, 0.5).setDelay(delay);
    if (auto* g = groupOf(line.get()))
        engine::tweens()
            .valueTo(
                g, [](const engine::CanvasGroup& c) { return c.alpha(); },
                [](engine::CanvasGroup& c, float a) { c.setAlpha(a); }, 1.0f, 0.5)
            .setDelay(delay);
}

// Picks the motion by mood and level. Level 1 has its own names because playGiftMotion plays them
// on the head. For the happy mood, a level outside 1 to 5 falls back to the motion of level 5.
std::string SignInCtrl::getMotionNameOnGetGift(const std::string& emotion) const {
    const int lv = level;
    if (emotion == "unhappy") return lv == 1 ? "blink-Thankful" : "Thankful";
    static const char* happy[] = {"happy-Happy1", "Foot4", "Foot3", "Body3", "happy"};
    return lv >= 1 && lv <= 5 ? happy[lv - 1] : "happy";
}

void SignInCtrl::playGiftMotion(const std::string& mood) {
    const std::string motion = getMotionNameOnGetGift(mood);
    auto* emo = EmotionPlayer::Current();
    if (level == 1) {
        emo->EmotionSwitch(rig("head"), motion, 0, {}, "idle");
        return;
    }
    GameObject* body = rig("body");
    if (body) body->setActive(true);
    if (GameObject* head = rig("head")) head->setActive(false);
    // Level 3 goes through the overload that takes the motion name first and no number; the other
    // body levels pass 3 before the name.
    if (level == 3) {
        emo->BodySwitch(body, motion, {}, 1, "idle");
        return;
    }
    if (level == 5)
        if (auto* a = body ? body->getComponent<engine::Animator>() : nullptr) a->setSpeed(1);
    emo->BodySwitch(body, 3, motion, 1, "idle");
}

// Adds the awards to the totals in UserFirstInfo and copies the results to the player record and
// both widgets. With 12.5 coins and an award of 5, the total, the record and the label all become
// 17.5. Without UserFirstInfo nothing is credited or said.
void SignInCtrl::addToBalance() {
    auto* first = UserFirstInfo::Instance();
    if (!first) {
        engine::Log::error("SignInCtrl>>> no UserFirstInfo in the scene");
        return;
    }
    first->pcoin += float(givingPCoin);
    first->energon += givingEnergon;
    if (auto* info = PlayerInfo::Instance())
        if (PlayerData* d = info->playerData()) d->pcoin = DecimalText::of(first->pcoin);
    if (auto* coins = PlayerPCoinCtrl::Instance()) coins->updateNum(first->pcoin);
    if (auto* energy = EnergonCtrl::Instance()) energy->updateNum(first->energon);
    auto& settings = engine::Engine::current().settings();
    // Nothing writes the 0 of a new device: an absent key is a note not yet said.
    if (settings.getInt("IsExpTime", 0) == 0 && ExpTimeMgr::Instance()) {
        // Stored before speaking, so the note is said once per device. Without an ExpTimeMgr the
        // key stays unset, and a later sign-in can still say it.
        settings.setInt("IsExpTime", 1);
        speak(kFinalFormNote, VoiceMode::WithFrame);
    }
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SignInCtrl)
ENGINE_HANDLER(pibo::SignInCtrl, onBqClick)
