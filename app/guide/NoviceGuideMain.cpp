/*
 * Leads the child through the main guide, from a welcome through the placed steps to a closing
 * line. onEnable resets the panel, clickStart reveals the step controls and moves to step 1, and
 * each clickNext draws the next row of mainConfig until the rows run out and the close button
 * appears. clickClose waits for the box to shrink before closed hides the panel and reports to
 * NoviceGuideMgr. A hint hand appears after a delay over the button to press.
 */
#include "app/guide/NoviceGuideMain.h"

#include "app/frame/BoxTweens.h"
#include "app/guide/NoviceGuideConfig.h"
#include "app/guide/NoviceGuideLang.h"
#include "app/guide/NoviceGuideMgr.h"
#include "app/routine/OneDayMgr.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace pibo {

namespace {
const char* kShowHand = "showHand";
const char* kBlackLayer = "CharacterPrefab/Canvas/BlackLayer";
const char* kStorage = "CharacterPrefab/Canvas/LeftBox/Storage";

void setActive(const std::weak_ptr<engine::GameObject>& w, bool on) {
    if (auto* o = engine::alive(w)) o->setActive(on);
}

engine::GameObject* sceneObject(const char* path) { return engine::Engine::current().scenes().find(path); }

// `p`, a world position, in the local space of `space` (translation and scale; the panels do not turn).
engine::Vec3 toLocal(const engine::GameObject& space, const engine::Vec3& p) {
    // Takes off the origin, then the scale: with the panel at x 100 and scale 2, a target at x 160
    // lands at local x 30. An axis with scale 0 gives 0 instead of dividing by zero.
    engine::Vec3 o = space.worldPosition(), s = space.lossyScale();
    auto div = [](float a, float b) { return b == 0 ? 0.f : a / b; };
    return {div(p.x - o.x, s.x), div(p.y - o.y, s.y), div(p.z - o.z, s.z)};
}
}  // namespace

void NoviceGuideMain::serialize(engine::FieldBinder& b) {
    b("startVoice", startVoice)("stepVoices", stepVoices)("endVoice", endVoice);
}

void NoviceGuideMain::awake() {
    auto* go = gameObject();
    auto ref = [go](const char* path) { return engine::weakRef(go->find(path)); };
    txtbox_ = ref("txtbox");
    text_ = ref("txtbox/text");
    btnStart_ = ref("txtbox/btnStart");
    btnNext_ = ref("txtbox/btnNext");
    btnClose_ = ref("txtbox/btnClose");
    border_ = ref("border");
    arrow_ = ref("arrow");
    hand_ = ref("hand");
}

engine::GameObject* NoviceGuideMain::blackLayer() const { return sceneObject(kBlackLayer); }

void NoviceGuideMain::show() {
    if (auto* b = blackLayer()) b->setActive(true);
    gameObject()->setActive(true);
}

void NoviceGuideMain::hide() {
    gameObject()->setActive(false);
    if (auto* b = blackLayer()) b->setActive(false);
}

void NoviceGuideMain::onEnable() {
    // Cleared on each opening; left true from an earlier run, it would make clickClose return
    // before it schedules the end.
    closing_ = false;
    step = 0;
    setText(NoviceGuideLang::MAIN_START);
    setActive(btnStart_, true);
    setActive(btnNext_, false);
    setActive(border_, false);
    setActive(arrow_, false);
    setActive(btnClose_, false);
    placeHand(engine::alive(btnStart_), 8);
    if (auto* box = engine::alive(txtbox_)) BoxTweens::popIn(*box);
    play(startVoice);
}

void NoviceGuideMain::clickStart() {
    setActive(btnStart_, false);
    setActive(btnNext_, true);
    setActive(border_, true);
    setActive(arrow_, true);
    // step is still 0 from onEnable, so this call draws step 1.
    clickNext();
}

void NoviceGuideMain::clickNext() {
    step += 1;
    const auto& steps = NoviceGuideConfig::Instance()->mainConfig;
    // step counts from 1 and the rows from 0. With seven rows, presses 1 to 7 draw rows 0 to 6,
    // and the eighth falls through to the closing line.
    if (step >= 1 && step <= int(steps.size())) {
        const size_t at = size_t(step - 1);
        const NoviceGuideStep& row = steps[at];
        // MAIN_STEPS is indexed without a bounds check, so mainConfig must not have more rows than
        // there are texts.
        setText(NoviceGuideLang::MAIN_STEPS[at]);
        if (auto* box = engine::alive(txtbox_)) box->transform.localPosition = row.txtBoxPos;
        if (auto* border = engine::alive(border_)) {
            border->transform.localPosition = row.borderPos;
            if (auto* rt = border->getComponent<engine::RectTransform>()) rt->setSizeDelta(row.borderSize);
        }
        if (auto* arrow = engine::alive(arrow_)) {
            arrow->transform.localPosition = row.arrowPos;
            arrow->transform.localEulerAngles = row.arrowRotation;
        }
        // The hand points at the next button only during step 1; step 2 puts it away, and it stays
        // away until the close button shows.
        if (step == 1) placeHand(engine::alive(btnNext_), 8);
        if (step == 2) hideHand();
        // The last step's text is about the left menu, so Storage is switched on for it and off
        // again by the following press.
        if (step == int(steps.size()))
            if (auto* storage = sceneObject(kStorage)) storage->setActive(true);
        // A step without a recording passes null, which play ignores, so a clip that is still
        // playing is not stopped.
        play(at < stepVoices.size() ? stepVoices[at] : nullptr);
        return;
    }
    // The press after the last step.
    setActive(border_, false);
    setActive(arrow_, false);
    setActive(btnNext_, false);
    setText(NoviceGuideLang::MAIN_END);
    setActive(btnClose_, true);
    if (auto* storage = sceneObject(kStorage)) storage->setActive(false);
    placeHand(engine::alive(btnClose_), 7);
    play(endVoice);
}

void NoviceGuideMain::clickClose() {
    hideHand();
    if (auto* box = engine::alive(txtbox_)) BoxTweens::popOut(*box, 1);
    // A second press while the box shrinks changes nothing: the first one ends the guide.
    if (closing_) return;
    closing_ = true;
    // The delay matches the 1 given to popOut above; a shorter one would hide the panel while the
    // box is still shrinking.
    invoke("closed", 1, [this] { closed(); });
}

void NoviceGuideMain::closed() {
    hide();
    // Read before mainFinish is called, so the day starts according to how things stood before
    // this closing. Once the flag is set, replaying the guide does not run the day again.
    bool wasFinished = NoviceGuideConfig::Instance()->mainIsFinished;
    if (!wasFinished) {
        if (auto* day = OneDayMgr::getActiveInst())
            day->run();
        else
            engine::Log::error("NoviceGuideMain>>> no OneDayMgr in the scene");
    }
    if (auto* mgr = NoviceGuideMgr::getInstance())
        mgr->mainFinish();
    else
        engine::Log::error("NoviceGuideMain>>> no NoviceGuideMgr in the scene");
}

void NoviceGuideMain::setText(const char* text) {
    if (auto* t = engine::alive(text_))
        if (auto* label = t->getComponent<engine::Text>()) label->setText(text);
}

void NoviceGuideMain::placeHand(engine::GameObject* over, double showAfter) {
    auto* hand = engine::alive(hand_);
    if (!hand) return;
    // Hidden at once, so the hand is not seen jumping to its new place; it returns only after
    // showAfter.
    hand->setActive(false);
    if (over) hand->transform.localPosition = toLocal(*gameObject(), over->worldPosition());
    invoke(kShowHand, showAfter, [this] { setActive(hand_, true); });
}

void NoviceGuideMain::hideHand() {
    // Without the cancel, a show still pending from placeHand would bring the hand back after it
    // was put away.
    cancelInvoke(kShowHand);
    setActive(hand_, false);
}

void NoviceGuideMain::play(const std::shared_ptr<engine::AudioClip>& clip) {
    auto* source = gameObject()->getComponent<engine::AudioSource>();
    if (!source || !clip) return;
    source->setClip(clip);
    source->play();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::NoviceGuideMain)
ENGINE_HANDLER(pibo::NoviceGuideMain, clickStart)
ENGINE_HANDLER(pibo::NoviceGuideMain, clickNext)
ENGINE_HANDLER(pibo::NoviceGuideMain, clickClose)
