/*
 * Runs a ball-catching game from the paid invitation to the end dialog. work() asks,
 * onInquiryYes() pays through PlayerInfo and starts gameIE(), whose wait is the game's clock.
 * Throws form a chain: throwBall() puts a ball in the holder, launch() sends it into the
 * container, and landed() or onTap() schedules the next throw under one timer name. won() stops
 * the clock, lost() follows when it runs out; both open the end dialog, and stopGame() undoes what
 * prepareScene() changed. Tween and payment callbacks hold weak references, since the component or
 * ball may be gone by then.
 */
#include "app/routine/ReceiveBallGame.h"

#include <algorithm>

#include "app/character/ExpObjMgr.h"
#include "app/character/GesturesMgr.h"
#include "app/character/Utils.h"
#include "app/frame/BackendApi.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/frame/UIMgr.h"
#include "app/growth/PlayerInfo.h"
#include "app/growth/PlayerPCoinCtrl.h"
#include "app/growth/UserFirstInfo.h"
#include "app/routine/BallCtrl.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;
using engine::Vec3;

namespace {

// One name for the pending throw, so that lost() and stopGame() can cancel it whichever method
// scheduled it.
const char* kThrowTimer = "throwBall";
const char* kAsk = "你是在等我跟你玩游戏吗？";
const char* kLost = "很遗憾，你输了，下次继续努力~";
const char* kWonLine = "耶！恭喜你赢了！很有趣，对吧~";
const char* kWonText = "耶！恭喜你赢了！很有趣，对吧";
const char* kFast = "快完成了，加油！加速了哦!";
// At level 1 the ball starts here under the head and moves into the holder.
constexpr Vec3 kLevel1Start{-0.955f, -0.135f, -0.042f};
constexpr double kLevel1MoveDelay = 0.43;
constexpr double kLevel1MoveLead = 0.1;  // the move ends this long before the launch
// Where a ball lands, in the container: x is drawn from [-kLandX, kLandX].
constexpr float kLandX = 0.72f;
constexpr float kLandY = -0.4f;
constexpr float kLandZ = 0.5f;
constexpr float kJumpPower = 1.6f;

void say(const std::string& line, VoiceMode mode) {
    if (auto* ui = LineSpeaker::Current())
        ui->PlayTuLinVoice(line, mode);
    else
        engine::Log::error("ReceiveBallGame>>> no AIUIManager to say: ", line);
}

void sound(int i, float volume) {
    if (auto* m = MusicManeger::Instance()) m->PlayOneShot(i, volume);
}

void music(int i) {
    if (auto* m = MusicManeger::Instance()) m->PlayMusicClip(i);
}

// Picks a level's entry from a table that starts at level 1, clamping levels outside it: with
// three entries, level 2 reads index 1, level 5 reads index 2 and level 0 reads index 0. An empty
// table gives `def`, and has to be caught first because clamp needs an upper bound of at least 1.
template <class T>
T byLevel(const std::vector<T>& table, int level, T def) {
    if (table.empty()) return def;
    return table[size_t(std::clamp(level, 1, int(table.size())) - 1)];
}

// A missing object or one without a Button is passed over, so callers can hand in the result of
// find() unchecked.
void setButton(GameObject* o, bool on) {
    if (auto* b = o ? o->getComponent<engine::Button>() : nullptr) b->setInteractable(on);
}

void setText(GameObject* o, const std::string& t) {
    if (auto* label = o ? o->getComponent<engine::Text>() : nullptr)
        label->setText(t);
    else
        engine::Log::error("ReceiveBallGame>>> no label to show: ", t);
}

}  // namespace

void ReceiveBallGame::serialize(engine::FieldBinder& b) {
    b("BallFB", BallFB)("PlayBallInquiryUIFB", PlayBallInquiryUIFB)("PlayBallEndUIFB", PlayBallEndUIFB);
    b("ballContainer", ballContainer)("playerRootRigidbody", playerRootRigidbody)("sceneryFloor", sceneryFloor)("UI",
                                                                                                                UI);
    b("motionDurs", motionDurs)("motionForceTimings", motionForceTimings)("playerMotionSpeeds", playerMotionSpeeds);
    b("ballPosInHolders", ballPosInHolders);
    // The ball in flight, so that the player can aim at it.
    b("curBall", curBall);
}

void ReceiveBallGame::start() { ensureViews(); }

// Creates whichever dialog is not alive, so it can be called again before each use: it makes
// nothing twice and replaces a dialog that has been destroyed. Returns the question dialog, or
// null if it could not be made.
GameObject* ReceiveBallGame::ensureViews() {
    if (!engine::alive(inquiry_)) {
        // Kept under this component's object, which draws nothing, until they are opened.
        auto v = engine::instantiate(PlayBallInquiryUIFB, gameObject());
        if (v) {
            v->setActive(false);
            if (GameObject* p = v->find("prompt")) p->setActive(false);
            inquiry_ = v;
        } else {
            engine::Log::error("ReceiveBallGame>>> no question dialog template");
        }
    }
    if (!engine::alive(end_)) {
        auto v = engine::instantiate(PlayBallEndUIFB, gameObject());
        if (v) {
            v->setActive(false);
            end_ = v;
        } else {
            engine::Log::error("ReceiveBallGame>>> no end dialog template");
        }
    }
    return engine::alive(inquiry_);
}

GameObject* ReceiveBallGame::inquiryView() const { return engine::alive(inquiry_); }
GameObject* ReceiveBallGame::endView() const { return engine::alive(end_); }

// Null when the root is gone or the path is not found, so one check at the caller covers both.
GameObject* ReceiveBallGame::find(const std::weak_ptr<GameObject>& root, const char* path) const {
    GameObject* r = engine::alive(root);
    return r ? r->find(path) : nullptr;
}

GameObject* ReceiveBallGame::model() const { return Utils::Instance()->GetNowPlayer(); }

// ---- asking -------------------------------------------------------------------------------

void ReceiveBallGame::work() {
    running = true;
    GameObject* v = ensureViews();
    if (v) {
        v->setActive(true);
        // The dialog is reused, so a refusal message left from an earlier round has to be hidden
        // again.
        if (GameObject* p = v->find("prompt")) p->setActive(false);
        if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(v);
        if (auto* rt = v->getComponent<engine::RectTransform>()) rt->setAnchoredPosition({0, 340});
    }
    say(kAsk, VoiceMode::VoiceOnly);
}

void ReceiveBallGame::onInquiryYes() {
    GameObject* yes = find(inquiry_, "btn_yes");
    // Held from the tap until the payment is answered, so that a second tap cannot spend another
    // coin or start a second game.
    setButton(yes, false);
    auto* info = PlayerInfo::Instance();
    if (!info) {
        engine::Log::error("ReceiveBallGame>>> no PlayerInfo to pay the game's coin");
        setButton(yes, true);
        return;
    }
    std::weak_ptr<engine::Component> self = weak();
    // Shared between both callbacks and coinAnswerIE(), which outlive this call; it tells a spend
    // that was answered from one that ended silently.
    auto answered = std::make_shared<bool>(false);
    coinTask_ = info->actPcoin(
        -1, 0,
        [self, answered] {
            *answered = true;
            auto* me = static_cast<ReceiveBallGame*>(engine::alive(self));
            if (!me) return;
            setButton(me->find(me->inquiry_, "btn_yes"), true);
            if (GameObject* v = me->inquiryView()) {
                if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(v, false);
                v->setActive(false);
            }
            // The handle is kept so that won() and onCloseBtn() can stop the clock, and playing()
            // reads it too.
            me->gameTask_ = me->startTask(me->gameIE());
            auto* player = PlayerInfo::Instance();
            auto* coins = PlayerPCoinCtrl::Instance();
            // The coin count is read leniently, and one that cannot be read as a number shows as
            // 0.
            if (coins && player && player->playerData())
                coins->updateNum(float(engine::lenientNumber(engine::Json(player->playerData()->pcoin)).value_or(0)));
            sound(21, 1);
        },
        [self, answered](const std::string& msg) {
            *answered = true;
            if (auto* me = static_cast<ReceiveBallGame*>(engine::alive(self))) me->coinRefused(msg);
        });
    startTask(coinAnswerIE(coinTask_, answered));
}

engine::FrameTask ReceiveBallGame::coinAnswerIE(engine::TaskHandle coin, std::shared_ptr<bool> answered) {
    co_await engine::waitTask(coin);
    // A spend that got no readable answer (the network, a broken reply) calls neither callback;
    // without this the button would stay held and the dialog could never be used again.
    if (!*answered) coinRefused("no readable answer to the coin's spending");
}

// Leaves the question dialog open with its button usable and the prompt shown, so that the child
// can try again or decline. Serves both an explicit refusal and a spend without an answer.
void ReceiveBallGame::coinRefused(const std::string& why) {
    engine::Log::log("ReceiveBallGame>>> the game's coin was not paid: ", why);
    setButton(find(inquiry_, "btn_yes"), true);
    if (GameObject* p = find(inquiry_, "prompt")) p->setActive(true);
}

// Declining needs no stopGame(), because prepareScene() has not run yet; the dialog is hidden, not
// destroyed, and idle interaction is re-armed.
void ReceiveBallGame::onInquiryNo() {
    if (GameObject* v = inquiryView()) {
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(v, false);
        v->setActive(false);
    }
    running = false;
    onClose();
}

void ReceiveBallGame::onPromptClose() {
    if (GameObject* p = find(inquiry_, "prompt")) p->setActive(false);
}

void ReceiveBallGame::onCloseBtn() {
    running = false;
    // The clock is stopped before the scene is cleared; otherwise it would run on and lost() would
    // open the end dialog after the game was closed.
    stopTask(gameTask_);
    stopGame();
    onClose();
}

// The scene stays in its game state behind the end dialog until this button is pressed, so the
// cleanup for both a win and a loss happens here.
void ReceiveBallGame::onEndYes() {
    if (GameObject* v = endView()) {
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(v, false);
        v->setActive(false);
    }
    stopGame();
    running = false;
    onClose();
}

void ReceiveBallGame::onClose() {
    if (auto* wait = WaitInteractMgr::Instance())
        wait->askToInvokeWaitInteract(0);
    else
        engine::Log::error("ReceiveBallGame>>> no WaitInteractMgr to go on after the game");
}

// ---- the game -----------------------------------------------------------------------------

void ReceiveBallGame::setStatus(bool show) {
    if (GameObject* s = find(UI, "statedisplay")) {
        s->setActive(show);
        if (show) setText(s->find("Text"), "玩接球游戏中");
    } else {
        engine::Log::error("ReceiveBallGame>>> no statedisplay under the UI");
    }
    if (GameObject* p = find(UI, "playball"))
        p->setActive(show);
    else
        engine::Log::error("ReceiveBallGame>>> no playball panel under the UI");
}

void ReceiveBallGame::showScore() { setText(find(UI, "playball/score"), "接住" + std::to_string(score) + "次"); }

// Puts the scene into its game state and resets the score, the ball numbering and the flight time,
// which the previous game may have shortened. The level and its throw settings are read once here,
// so they hold for the whole game, and stopGame() uses the same level_ to choose the rig. Each
// scene change made here has its reverse in stopGame().
void ReceiveBallGame::prepareScene() {
    if (auto* rb = engine::alive(playerRootRigidbody)) rb->isKinematic = true;
    if (GameObject* floor = engine::alive(sceneryFloor)) floor->setActive(false);
    if (auto* g = GesturesMgr::Instance()) g->enableConTap(false);
    if (auto* hud = UIMgr::Instance()) hud->showUIForWaitInteract(false);
    setStatus(true);
    score = 0;
    throws_ = 0;
    showScore();
    ballAnimDur = kBallAnimDur;

    auto* first = UserFirstInfo::Instance();
    level_ = first ? first->level : 1;
    auto* exp = ExpObjMgr::Instance();
    // Level 1 throws from the head, so its holder is there; other levels use the right hand's
    // content for that level.
    GameObject* holder = exp ? (level_ == 1 ? exp->getHeadContent(1) : exp->getRHandContent(level_)) : nullptr;
    if (!holder) engine::Log::error("ReceiveBallGame>>> no ball holder for level ", level_);
    ballHolder = engine::weakRef(holder);
    motionDur = byLevel(motionDurs, level_, 0.0f);
    motionForceTiming = byLevel(motionForceTimings, level_, 0.0f);
    playerMotionSpeed = byLevel(playerMotionSpeeds, level_, 1.0f);
    // The speed is a divisor in throwBall() and launch(), so zero or a negative value is replaced
    // by 1.
    if (playerMotionSpeed <= 0) playerMotionSpeed = 1;
    ballPosInHolder = byLevel(ballPosInHolders, level_, Vec3{});
}

// The first throw happens at once and the wait covers the whole game. A win or the close button
// stops this task during the wait, so lost() is reached only when the time runs out.
engine::FrameTask ReceiveBallGame::gameIE() {
    prepareScene();
    throwBall();
    music(8);
    co_await engine::seconds(kGameSeconds);
    lost();
}

// Makes one ball and times its release. It does not schedule a following throw: that is left to
// landed() or onTap(), which keeps the throws one after another.
void ReceiveBallGame::throwBall() {
    GameObject* holder = engine::alive(ballHolder);
    if (!holder) {
        engine::Log::error("ReceiveBallGame>>> no ball holder to throw from");
        return;
    }
    auto ball = engine::instantiate(BallFB, holder);
    if (!ball) {
        engine::Log::error("ReceiveBallGame>>> no ball template");
        return;
    }
    // Numbered, so that each ball of a game can be told apart (and aimed at from the player).
    ball->setName("Ball" + std::to_string(++throws_));
    auto* sphere = ball->addComponent<engine::SphereCollider>();
    sphere->radius = kBallRadius;
    // A trigger does not push other bodies, so the enlarged sphere serves for finding the ball
    // under a finger without disturbing the scene.
    sphere->isTrigger = true;
    if (!ball->getComponent<BallCtrl>()) ball->addComponent<BallCtrl>();
    curBall = ball;

    auto& tw = engine::tweens();
    auto* emotions = EmotionPlayer::Current();
    // The ball sits on the rig that throws it: the head at level 1, the body with the hands else.
    GameObject* plr = Utils::Instance()->SwitchPiboStatus(level_ == 1 ? 0 : 1);
    if (level_ == 1) {
        ball->transform.localPosition = kLevel1Start;
        // The move is fitted in before the release. With motionForceTiming 2.0 and speed 1 it
        // waits 0.43 s, runs 2.0 - 0.43 - 0.1 = 1.47 s and ends at 1.9 s, 0.1 s before launch().
        tw.moveLocal(*ball, ballPosInHolder, motionForceTiming - kLevel1MoveDelay - kLevel1MoveLead)
            .setDelay(kLevel1MoveDelay)
            .setEase(engine::Ease::InCubic);
        if (plr && plr->childCount() > 0) emotions->EmotionSwitch(plr->child(0), "blink-hello", 0, {}, "idle");
    } else {
        ball->transform.localPosition = ballPosInHolder;
        if (plr && plr->childCount() > 1)
            emotions->BodySwitch(plr->child(1), "Throwing", {}, float(playerMotionSpeed), "idle");
    }
    std::weak_ptr<engine::Component> self = weak();
    std::weak_ptr<GameObject> ballRef = ball;
    throwSeq_ = tw.sequence();
    throwSeq_.setTarget(engine::weakRef(gameObject()));
    // The sequence serves as a timer that lost() can pause and stopGame() can kill. The release
    // time shrinks as the motion speeds up: a timing of 1.2 at speed 1.5 launches after 0.8 s.
    throwSeq_.insertCallback(motionForceTiming / playerMotionSpeed, [self, ballRef] {
        if (auto* me = static_cast<ReceiveBallGame*>(engine::alive(self))) me->launch(ballRef);
    });
}

// Moves the ball from the holder to the container and starts its flight to a random spot across
// the landing line. If the ball or the container is gone, there is no flight and so no landed()
// call.
void ReceiveBallGame::launch(std::weak_ptr<GameObject> ballRef) {
    GameObject* ball = engine::alive(ballRef);
    GameObject* container = engine::alive(ballContainer);
    if (!ball || !container) {
        if (!container) engine::Log::error("ReceiveBallGame>>> no ball container");
        return;
    }
    ball->setParent(container, true);
    const float x = std::uniform_real_distribution<float>(-kLandX, kLandX)(rng_);
    std::weak_ptr<engine::Component> self = weak();
    auto flight =
        engine::tweens().jump(*ball, {x, kLandY, kLandZ}, kJumpPower, 1, ballAnimDur, true).onComplete([self, ballRef] {
            if (auto* me = static_cast<ReceiveBallGame*>(engine::alive(self))) me->landed(ballRef);
        });
    if (auto* ctrl = ball->getComponent<BallCtrl>())
        ctrl->launched(flight, (motionDur - motionForceTiming) / playerMotionSpeed);
}

void ReceiveBallGame::landed(std::weak_ptr<GameObject> ballRef) {
    // The next throw starts motionInterval after the landing, 0.5 s by default. A miss costs time
    // but no points.
    invoke(kThrowTimer, motionInterval, [this] { throwBall(); });
    // A missed ball stays where it landed, out of reach.
    if (GameObject* ball = engine::alive(ballRef))
        if (auto* sphere = ball->getComponent<engine::SphereCollider>()) sphere->setEnabled(false);
}

// Catches a ball by destroying it and takes over scheduling the next throw, since the caught ball
// will not land. A tap on anything without a BallCtrl is ignored.
void ReceiveBallGame::onTap() {
    GameObject* hit = Utils::Instance()->GetSceneObject3D();
    auto* ctrl = hit ? hit->getComponent<BallCtrl>() : nullptr;
    if (!ctrl) return;
    // Read before kill() and destroy(), because the next throw is timed from it: with 0.7 s
    // remaining and the default interval, the next ball comes 1.2 s after the tap.
    const double r = ctrl->getAnimRemainingTime();
    ctrl->kill();
    // The flight has to end with the ball, so that its completion does not also schedule a throw
    // through landed().
    engine::tweens().killTweensOf(hit);
    hit->destroy();
    ++score;
    showScore();

    // An equality test, so the announcement and the change from 2.5 s to 1.5 s flights happen once
    // per game, on the eighth catch.
    if (score == kFastScore) {
        say(kFast, VoiceMode::WithFrame);
        invoke(kThrowTimer, r + motionInterval, [this] { throwBall(); });
        ballAnimDur = kFastBallAnimDur;
        sound(22, 1);
    } else if (score >= kWinScore) {
        won();
    } else {
        say(std::uniform_int_distribution<int>(0, 1)(rng_) == 0 ? "真棒！" : "非常好！", VoiceMode::VoiceOnly);
        invoke(kThrowTimer, r + motionInterval, [this] { throwBall(); });
    }
    sound(23, 1);
}

// Stopping gameTask_ keeps the clock from reaching lost() while the winning dialog is open. The
// scene itself is cleared later, by onEndYes().
void ReceiveBallGame::won() {
    say(kWonLine, VoiceMode::VoiceOnly);
    openEnd(kWonText, true);
    stopTask(gameTask_);
    sound(19, 0.5f);
    startTask(recordGameIE(score));
}

// Runs at the end of gameTask_ itself, so there is no task to stop. Flying balls, a throw about to
// be released and the scheduled next throw are three separate things, and each is halted on its
// own so that play freezes behind the dialog.
void ReceiveBallGame::lost() {
    say(kLost, VoiceMode::VoiceOnly);
    openEnd(kLost, false);
    for (GameObject* b : balls())
        if (auto* ctrl = b->getComponent<BallCtrl>()) ctrl->jumpSeq.pause();
    throwSeq_.pause();
    cancelInvoke(kThrowTimer);
    sound(20, 1);
    startTask(recordGameIE(score));
}

// One dialog serves both results; the text and the "win" part are set each time, as it may still
// show the previous game's outcome.
void ReceiveBallGame::openEnd(const std::string& text, bool win) {
    ensureViews();
    GameObject* v = endView();
    if (!v) return;
    v->setActive(true);
    if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(v);
    v->transform.localPosition = {0, 0, 0};
    setText(v->find("Text"), text);
    if (GameObject* w = v->find("win")) w->setActive(win);
}

// Covers balls waiting in the hand as well as those launched. Children without a BallCtrl are left
// out, as are balls already being destroyed, such as one just caught. The result is a separate
// list, so stopGame() can destroy balls while walking through it.
std::vector<GameObject*> ReceiveBallGame::balls() const {
    std::vector<GameObject*> out;
    for (const auto& root : {ballHolder, ballContainer})
        if (GameObject* r = engine::alive(root))
            for (auto& c : r->children())
                if (!c->isDestroyed() && !c->isMarkedForDestroy() && c->getComponent<BallCtrl>())
                    out.push_back(c.get());
    return out;
}

void ReceiveBallGame::stopGame() {
    if (auto* rb = engine::alive(playerRootRigidbody)) rb->isKinematic = false;
    if (GameObject* floor = engine::alive(sceneryFloor)) floor->setActive(true);
    if (auto* g = GesturesMgr::Instance()) g->enableConTap(true);
    if (auto* hud = UIMgr::Instance()) hud->showUIForWaitInteract(true);
    setStatus(false);
    // Killed before the balls are removed, so that no pending release launches a ball during or
    // after the cleanup.
    throwSeq_.kill();
    for (GameObject* b : balls()) {
        if (auto* ctrl = b->getComponent<BallCtrl>()) ctrl->kill();
        engine::tweens().killTweensOf(b);
        b->destroy();
    }
    curBall.reset();
    // Without this a throw already scheduled would put a new ball into the restored scene.
    cancelInvoke(kThrowTimer);
    auto* emotions = EmotionPlayer::Current();
    // The rig that did the throwing is the one returned to its idle animation: the head at level
    // 1, the body otherwise.
    GameObject* plr = Utils::Instance()->SwitchPiboStatus(level_ == 1 ? 0 : 1);
    if (plr && level_ == 1 && plr->childCount() > 0)
        emotions->EmotionSwitch(plr->child(0), "blink-Idle1", 0);
    else if (plr && plr->childCount() > 1)
        emotions->BodySwitch(plr->child(1), "idle");
    music(0);
}

// Takes the score as a copy, so a new game may reset it while the request waits. The player's own
// token is preferred, with the global one used when there is no player data or its token is empty.
// Seven catches are sent as "score=7", and the result is logged without affecting the game.
engine::FrameTask ReceiveBallGame::recordGameIE(int finalScore) {
    auto* info = PlayerInfo::Instance();
    const std::string token = info && info->playerData() && !info->playerData()->token.empty()
                                  ? info->playerData()->token
                                  : GlobalConfig::Instance()->GetToken();
    auto req = BackendApi::PostWithToken(SoDataManager::Url(NewUrlKey::RecordGame), token,
                                         {{"type", "1"}, {"data", "score=" + std::to_string(finalScore)}});
    co_await engine::waitFor(req);
    engine::Log::log("recordGame接口返回:", req->succeeded() ? req->text() : req->error());
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ReceiveBallGame)
ENGINE_HANDLER(pibo::ReceiveBallGame, onInquiryYes)
ENGINE_HANDLER(pibo::ReceiveBallGame, onInquiryNo)
ENGINE_HANDLER(pibo::ReceiveBallGame, onPromptClose)
ENGINE_HANDLER(pibo::ReceiveBallGame, onCloseBtn)
ENGINE_HANDLER(pibo::ReceiveBallGame, onEndYes)
