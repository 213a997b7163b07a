/*
 * Shows a web questionnaire in a popup frame and reports its closing to the backend. work() builds
 * the frame from UIFB, opens the page over its "rect" and keeps weak references to both; doStop()
 * takes them down, clears running_ and starts recordIE(), which posts the questionnaire's id. The
 * id in qid has to stay set until that report has copied it.
 */
#include "app/routine/PsychQueCtrl.h"

#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/routine/WaitInteractMgr.h"
#include "app/routine/WebPageOpener.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

using engine::GameObject;

void PsychQueCtrl::serialize(engine::FieldBinder& b) { b("UIFB", UIFB); }

void PsychQueCtrl::work(const std::string& url, const std::string& id) {
    // A questionnaire still open is closed first, without re-arming idle interaction. This has to
    // come before qid is overwritten below, or the old one would be reported under the new id.
    if (running_) doStop(false);
    GameObject* canvas = engine::Engine::current().scenes().find("MainCanvas");
    auto f = engine::instantiate(UIFB, canvas ? canvas : gameObject());
    if (!f) {
        engine::Log::error("PsychQueCtrl>>> no questionnaire frame template");
        return;
    }
    // Its "closebtn" is bound to onCloseClick, which stops and re-arms.
    frame = f->weak();
    if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(f.get());
    auto view = WebPageOpener::open(url, f->find("rect"));
    if (view) webView = view->weak();
    qid = id;
    running_ = true;
}

void PsychQueCtrl::doStop(bool continueToWaitInteract) {
    GameObject* f = engine::alive(frame);
    if (f)
        if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(f, true);
    if (GameObject* v = engine::alive(webView)) engine::destroy(v);
    if (f) engine::destroy(f);
    webView.reset();
    frame.reset();
    running_ = false;
    if (continueToWaitInteract)
        if (auto* wi = WaitInteractMgr::Instance()) wi->askToInvokeWaitInteract(0);
    // recordIE() takes the id by value, so a new work() may change qid while the request is still
    // waiting.
    startTask(recordIE(qid));
}

engine::FrameTask PsychQueCtrl::recordIE(std::string id) {
    const std::string url = SoDataManager::Url(NewUrlKey::RecordPsyQueWriteNum);
    // With no address configured the task ends here and nothing is sent.
    if (url.empty()) co_return;
    const std::string token = ChildRecord::TokenOrGlobal();
    auto req = BackendApi::PostWithToken(url, token, {{"qid", id}});
    co_await engine::waitFor(req);
    if (req->succeeded())
        engine::Log::log("recordPsyQuestionWriteNUm接口返回:", req->text());
    else
        engine::Log::error("recordPsyQuestionWriteNUm接口返回:", req->error());
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::PsychQueCtrl)
ENGINE_HANDLER(pibo::PsychQueCtrl, onCloseClick)
