/*
 * Offers a story, downloads it and plays it with a visualizer. run() stores the address and asks
 * the question; yes starts DownloadIE(), which shows the loading view, plays the clip and waits
 * out its length. running_ is true from the question until the story ends, fails or is closed. The
 * ways out share onClose(), which also asks for the idle interaction, except doStopInAnyTime(),
 * which ends everything without that request. The download task handle is kept so that closing can
 * stop the task at any of its waits.
 */
#include "app/routine/ListenStoryCtrl.h"

#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/frame/BackendApi.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/routine/Visualizer.h"
#include "app/routine/WaitInteractMgr.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/log/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

namespace {

// The listener holds the controller weakly, as the button may outlive it. `self` must point to a
// ListenStoryCtrl, because the cast back from Component is not checked.
void bind(GameObject* root, const char* path, std::weak_ptr<engine::Component> self, void (ListenStoryCtrl::*fn)()) {
    GameObject* o = root ? root->find(path) : nullptr;
    auto* b = o ? o->getComponent<engine::Button>() : nullptr;
    if (!b) {
        engine::Log::error("ListenStoryCtrl>>> no button ", path);
        return;
    }
    b->onClick.addListener([self, fn] {
        if (auto* me = engine::alive(self)) (static_cast<ListenStoryCtrl*>(me)->*fn)();
    });
}

void setAlpha(engine::CanvasGroup& g, float a) { g.setAlpha(a); }

}  // namespace

void ListenStoryCtrl::serialize(engine::FieldBinder& b) {
    b("InquiryViewFB", InquiryViewFB)("LoadViewFB", LoadViewFB)("visualizerContainer", visualizerContainer);
}

void ListenStoryCtrl::start() { ensureViews(); }

// Can be called repeatedly: a view is created only while there is none alive, so one that was
// destroyed is made again. run() calls it too and so does not depend on start() having run. New
// views stay hidden until showView().
void ListenStoryCtrl::ensureViews() {
    if (!engine::alive(inquiry_) && !InquiryViewFB.empty()) {
        if (auto v = engine::instantiate(InquiryViewFB, gameObject())) {
            v->setActive(false);
            inquiry_ = v->weak();
            bind(v.get(), "btn_yes", weak(), &ListenStoryCtrl::onYes);
            bind(v.get(), "btn_no", weak(), &ListenStoryCtrl::onNo);
        }
    }
    if (!engine::alive(load_) && !LoadViewFB.empty()) {
        if (auto v = engine::instantiate(LoadViewFB, gameObject())) {
            v->setActive(false);
            load_ = v->weak();
            bind(v.get(), "BtnClose", weak(), &ListenStoryCtrl::onLoadClose);
        }
    }
}

void ListenStoryCtrl::showView(GameObject* view, bool on) {
    if (!view) return;
    auto* popups = PopupManager::Instance();
    if (on) {
        view->setActive(true);
        if (popups) popups->AddUIInPopup(view);
    } else {
        // The reverse of the opening order: the view leaves the popup layer before it is switched
        // off.
        if (popups) popups->RemoveUIInPopup(view, true);
        view->setActive(false);
    }
}

GameObject* ListenStoryCtrl::outUI() const {
    auto* c = engine::alive(visualizerContainer);
    return c ? c->find("OutUI") : nullptr;
}

void ListenStoryCtrl::run(const std::string& url) {
    ensureViews();
    // Only stored here; DownloadIE() reads it once the child has said yes.
    audioUrl = url;
    if (GameObject* q = inquiryView()) {
        showView(q, true);
        if (auto* rt = q->getComponent<engine::RectTransform>()) rt->setAnchoredPosition({0, 340});
    } else {
        engine::Log::error("ListenStoryCtrl>>> no question dialog");
    }
    running_ = true;
}

void ListenStoryCtrl::onYes() {
    showView(inquiryView(), false);
    if (GameObject* l = loadView()) {
        showView(l, true);
        l->transform.localPosition = {0, 0, 0};
    }
    // Resets the label, which may still show the error of an earlier attempt.
    setLoadingText(kLoading);
    // An older download is ended before the handle is overwritten, since it could not be stopped
    // afterwards.
    stopTask(download_);
    download_ = startTask(DownloadIE());
}

void ListenStoryCtrl::onNo() {
    showView(inquiryView(), false);
    onClose();
}

void ListenStoryCtrl::stopDownload() {
    stopTask(download_);
    download_ = {};
    showView(loadView(), false);
}

void ListenStoryCtrl::onLoadClose() {
    stopDownload();
    onClose();
}

void ListenStoryCtrl::onOutClose() {
    // While a story plays, the task is still waiting out its length. Left running, it would later
    // wake up and close whatever is open by then.
    stopTask(download_);
    download_ = {};
    if (auto* m = MusicManeger::Instance()) {
        m->stopStory();
        // The stopped task no longer reaches its own toggleMusic(true), so the background music is
        // brought back here.
        m->toggleMusic(true);
    }
    closeVisualizer();
    onClose();
}

void ListenStoryCtrl::onClose() {
    running_ = false;  // first: the idle interaction waits while a story is on
    if (auto* w = WaitInteractMgr::Instance()) w->askToInvokeWaitInteract(0);
}

// Ends the story from any state: question open, loading or playing. Each part copes with not being
// active.
void ListenStoryCtrl::doStopInAnyTime() {
    showView(inquiryView(), false);
    stopDownload();
    if (auto* m = MusicManeger::Instance()) m->stopStory();
    closeVisualizer();
    running_ = false;
}

void ListenStoryCtrl::setLoadingText(const std::string& t) {
    GameObject* l = loadView();
    GameObject* o = l ? l->find("Text") : nullptr;
    if (auto* label = o ? o->getComponent<engine::Text>() : nullptr) label->setText(t);
}

void ListenStoryCtrl::closeVisualizer() {
    if (auto* v = Visualizer::Instance()) {
        v->setAudioSource(nullptr);
        // The fade-in must end before alpha is set to 0, or it would raise the value again.
        engine::tweens().killTweensOf(v->canvasGroup());
        if (auto* g = v->canvasGroup()) g->setAlpha(0);
        v->gameObject()->setActive(false);
    }
    if (GameObject* out = outUI()) out->setActive(false);
    if (auto* c = engine::alive(visualizerContainer))
        if (auto* popups = PopupManager::Instance()) popups->RemoveUIInPopup(c, true);
}

engine::FrameTask ListenStoryCtrl::DownloadIE() {
    // A copy, because a new run() may change audioUrl while this task is suspended, and the
    // address is needed again for the duration.
    const std::string url = audioUrl;
    auto req = BackendApi::Get(url, engine::ReplyKind::Audio);
    co_await engine::waitFor(req);
    std::shared_ptr<engine::AudioClip> clip;
    std::string why;
    if (req->succeeded()) {
        // Gives no clip when the bytes cannot be decoded and puts the reason in `why`, so both
        // kinds of failure meet in the check below.
        clip = engine::AudioClip::fromMp3("story", req->bytes(), &why);
    } else {
        why = req->error();
    }
    if (!clip) {
        // An answer that is not audio fails like a broken connection: nothing would play.
        engine::Log::error("ListenStoryCtrl>>> ", why);
        setLoadingText(kLoadError);
        // Keeps the error text on screen for a second before the view closes.
        co_await engine::seconds(1);
        showView(loadView(), false);
        onClose();
        co_return;
    }
    showView(loadView(), false);
    auto* music = MusicManeger::Instance();
    if (music) {
        music->playStory(clip);
        // The background music is silenced while the story plays; the end of this task or
        // onOutClose() turns it on again.
        music->toggleMusic(false);
    }
    if (auto* v = Visualizer::Instance()) {
        v->setAudioSource(music ? engine::alive(music->storyMusic) : nullptr);
        v->gameObject()->setActive(true);
        if (auto* g = v->canvasGroup()) {
            engine::tweens().killTweensOf(g);
            // The one-second fade starts from the current alpha, so a half-visible visualizer does
            // not jump.
            engine::tweens().value(g, g->alpha(), 1.0f, 1.0, &setAlpha);
        }
    }
    if (GameObject* out = outUI()) out->setActive(true);
    if (auto* c = engine::alive(visualizerContainer)) {
        c->setActive(true);
        if (auto* popups = PopupManager::Instance()) popups->AddUIInPopup(c);
    }
    double d = AndroidMcroPhoneMgr::Instance()->getAudioDuration(url);
    // Without a reported duration the clip's own length is used plus half a second: a clip of 120
    // seconds waits 120.5.
    if (d <= 0) d = clip->length() + 0.5;
    // The end is judged by time alone, not by the player's state, so a value that is too short
    // would close the view during the story.
    co_await engine::seconds(d);
    engine::Log::log("ListenStoryCtrl>>> the story has ended after ", d, " s");
    closeVisualizer();
    onClose();
    if (music) music->toggleMusic(true);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ListenStoryCtrl)
ENGINE_HANDLER(pibo::ListenStoryCtrl, onOutClose)
ENGINE_HANDLER(pibo::ListenStoryCtrl, onYes)
ENGINE_HANDLER(pibo::ListenStoryCtrl, onNo)
ENGINE_HANDLER(pibo::ListenStoryCtrl, onLoadClose)
