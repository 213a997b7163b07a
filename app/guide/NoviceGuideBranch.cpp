/*
 * Runs one feature hint from opening to closing without a button. `show` stores the feature key
 * and activates the panel, which triggers `onEnable`; that sets text, place and voice and
 * schedules the shrinking, which in turn schedules `finished`. `finished` hides the panel and
 * reports the key to the guide manager. The dimming layer goes on in `show` and off in `hide`, so
 * the two belong together.
 */
#include "app/guide/NoviceGuideBranch.h"

#include "app/frame/BoxTweens.h"
#include "app/guide/NoviceGuideConfig.h"
#include "app/guide/NoviceGuideLang.h"
#include "app/guide/NoviceGuideMgr.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/ui/Text.h"

namespace pibo {

namespace {
const char* kBlackLayer = "CharacterPrefab/Canvas/BlackLayer";
engine::GameObject* blackLayer() { return engine::Engine::current().scenes().find(kBlackLayer); }
}  // namespace

void NoviceGuideBranch::serialize(engine::FieldBinder& b) { b("clips", clips); }

void NoviceGuideBranch::awake() {
    txtbox_ = engine::weakRef(gameObject()->find("txtbox"));
    text_ = engine::weakRef(gameObject()->find("txtbox/text"));
}

void NoviceGuideBranch::show(const std::string& feature) {
    // Stored before the activation below, because `onEnable` reads it.
    fun = feature;
    if (auto* b = blackLayer()) b->setActive(true);
    // Shown again for another feature while open: start over.
    if (gameObject()->activeSelf()) gameObject()->setActive(false);
    gameObject()->setActive(true);
}

void NoviceGuideBranch::hide() {
    gameObject()->setActive(false);
    if (auto* b = blackLayer()) b->setActive(false);
}

void NoviceGuideBranch::onEnable() {
    // Drops a shrink or close still pending from an earlier showing, which would otherwise end the
    // new hint too soon.
    cancelInvoke();
    if (auto* t = engine::alive(text_))
        if (auto* label = t->getComponent<engine::Text>()) label->setText(NoviceGuideLang::BRANCH(fun));

    const auto& features = NoviceGuideConfig::features();
    const auto& items = NoviceGuideConfig::Instance()->branchConfig;
    auto item = items.find(fun);
    auto* box = engine::alive(txtbox_);
    if (box && item != items.end()) {
        box->transform.localPosition.x = item->second.pos.x;
        box->transform.localPosition.y = item->second.pos.y;
    }

    // The position in `features()` is also the index of the voice clip. A key that isn't listed
    // leaves the index at 0 and so gets the first clip.
    size_t index = 0;
    for (size_t i = 0; i < features.size(); ++i)
        if (features[i] == fun) index = i;
    std::shared_ptr<engine::AudioClip> clip = index < clips.size() ? clips[index] : nullptr;
    // A clip sets the time even if no audio source is there to play it; without one the item's
    // `audDur` counts, or 10 for an unknown key. A clip of length 6 shrinks the box at 6.5 and
    // closes the panel at 7.5.
    double length = clip ? clip->length() : (item != items.end() ? item->second.audDur : 10);
    if (auto* source = gameObject()->getComponent<engine::AudioSource>(); source && clip) {
        source->setClip(clip);
        source->play();
    }
    if (box) BoxTweens::popIn(*box);

    invoke("shrink", length + 0.5, [this] {
        if (auto* b = engine::alive(txtbox_)) BoxTweens::popOut(*b, 1);
        invoke("close", 1, [this] { finished(); });
    });
}

void NoviceGuideBranch::finished() {
    // Copied so that the manager gets the finished key even if `fun` is set again during the call.
    std::string shown = fun;
    hide();
    if (auto* mgr = NoviceGuideMgr::getInstance())
        mgr->branchFinish(shown);
    else
        engine::Log::error("NoviceGuideBranch>>> no NoviceGuideMgr in the scene");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::NoviceGuideBranch)
