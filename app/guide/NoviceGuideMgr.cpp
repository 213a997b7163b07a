/*
 * Fetches from the backend which guides are finished, shows the matching panel and writes newly
 * finished guides back. start() begins the fetch, and its reply opens the main guide or, when that
 * is finished, hands over to the day. Hints are asked for by feature name and wait for a fetch if
 * no state has arrived yet. The flags live in NoviceGuideConfig, which the fetch fills, the show
 * methods read and the finish methods update before they send their write.
 */
#include "app/guide/NoviceGuideMgr.h"

#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/SoDataManager.h"
#include "app/guide/NoviceGuideBranch.h"
#include "app/guide/NoviceGuideConfig.h"
#include "app/guide/NoviceGuideMain.h"
#include "app/routine/OneDayMgr.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
// Held weakly so that the cache does not keep a manager alive after its scene has dropped it.
std::weak_ptr<NoviceGuideMgr>& registered() {
    static std::weak_ptr<NoviceGuideMgr> s;
    return s;
}

// A guide value counts as finished unless it is "0" (or missing).
bool finishedValue(const Json& data, const char* key) {
    // The JSON type decides: the string "1" or the number 1 gives true, "0" or 0 gives false. A
    // string is compared as text, so "false" counts as finished, while an object or an array does
    // not.
    auto it = data.find(key);
    if (it == data.end() || it->is_null()) return false;
    if (it->is_string()) return it->get<std::string>() != "0";
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_boolean()) return it->get<bool>();
    return false;
}
}  // namespace

// An expired cache entry leads to a new scene search, and a hit is cached again. Callers must
// expect null, both without an engine and when the scene holds no manager.
NoviceGuideMgr* NoviceGuideMgr::getInstance() {
    if (auto* p = engine::alive(registered())) return p;
    auto* eng = engine::Engine::currentOrNull();
    if (!eng) return nullptr;
    auto* found = eng->scenes().findObjectOfType<NoviceGuideMgr>(true);
    if (found) registered() = std::static_pointer_cast<NoviceGuideMgr>(found->shared_from_this());
    return found;
}

void NoviceGuideMgr::serialize(engine::FieldBinder& b) { b("main", main)("branch", branch); }

void NoviceGuideMgr::start() {
    startTask(getNoviceGuideIE([this] { onStateAtStart(); }));
}

NoviceGuideMain* NoviceGuideMgr::mainPanel() const {
    auto* o = engine::alive(main);
    return o ? o->getComponent<NoviceGuideMain>() : nullptr;
}

NoviceGuideBranch* NoviceGuideMgr::branchPanel() const {
    auto* o = engine::alive(branch);
    return o ? o->getComponent<NoviceGuideBranch>() : nullptr;
}

// `onGot` runs only after a usable reply. Each failure leaves early with isGotData still false, so
// a later askForShowBranch() fetches again.
engine::FrameTask NoviceGuideMgr::getNoviceGuideIE(std::function<void()> onGot) {
    // The guide reads the stored token itself, not the user record's copy.
    auto req =
        BackendApi::PostWithToken(SoDataManager::Url(UrlKey::GetNoviceGuide), GlobalConfig::Instance()->GetToken());
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("getNoviceGuide>>> ", req->error());
        co_return;
    }
    if (BackendApi::DropsInvalidToken("getNoviceGuide", req->text())) co_return;
    auto reply = BackendReply::parse(req->text());
    if (!reply.ok() || !reply.data.is_object()) {
        engine::Log::error("getNoviceGuide>>> no guide state in the reply");
        co_return;
    }
    auto* cfg = NoviceGuideConfig::Instance();
    cfg->mainIsFinished = finishedValue(reply.data, "main");
    for (const auto& fun : NoviceGuideConfig::features())
        cfg->branchConfig[fun].isFinished = finishedValue(reply.data, NoviceGuideConfig::backendKey(fun).c_str());
    // Set after all flags are stored and before the callback, so whoever sees it true reads the
    // fetched state.
    isGotData = true;
    if (onGot) onGot();
}

// Runs only as the callback of the fetch made by start(), so mainIsFinished already holds the
// backend's answer here.
void NoviceGuideMgr::onStateAtStart() {
    if (NoviceGuideConfig::Instance()->mainIsFinished) {
        if (auto* day = OneDayMgr::getActiveInst())
            day->run();
        else
            engine::Log::error("NoviceGuideMgr>>> no OneDayMgr in the scene");
    } else if (auto* m = mainPanel()) {
        m->show();
    } else {
        engine::Log::error("NoviceGuideMgr>>> no main guide panel");
    }
}

void NoviceGuideMgr::askForShowBranch(const std::string& fun) {
    if (!isGotData) {
        // `fun` is captured by value because the reply comes after this call has returned.
        startTask(getNoviceGuideIE([this, fun] { showBranch(fun); }));
        return;
    }
    showBranch(fun);
}

void NoviceGuideMgr::showBranch(const std::string& fun) {
    auto& items = NoviceGuideConfig::Instance()->branchConfig;
    // Only an entry marked finished suppresses the hint; a feature without an entry in the table
    // is shown.
    auto it = items.find(fun);
    if (it != items.end() && it->second.isFinished) return;
    if (auto* b = branchPanel())
        b->show(fun);
    else
        engine::Log::error("NoviceGuideMgr>>> no hint panel");
}

// The local flag is set before the write is sent, so showBranch() holds the hint back at once,
// whatever becomes of the request.
void NoviceGuideMgr::branchFinish(const std::string& fun) {
    auto& items = NoviceGuideConfig::Instance()->branchConfig;
    if (auto it = items.find(fun); it != items.end()) it->second.isFinished = true;
    startTask(setNoviceGuideIE(NoviceGuideConfig::backendKey(fun)));
}

void NoviceGuideMgr::mainFinish() {
    auto* cfg = NoviceGuideConfig::Instance();
    // Repeated calls end here, so the write for "main" goes out once.
    if (cfg->mainIsFinished) return;
    cfg->mainIsFinished = true;
    startTask(setNoviceGuideIE("main"));
}

// `key` is taken by value because the coroutine goes on after the caller's string may be gone.
engine::FrameTask NoviceGuideMgr::setNoviceGuideIE(std::string key) {
    // The write carries the user record's token; before the record is in, the stored one (they agree).
    std::string token = ChildRecord::TokenOrGlobal();
    auto req = BackendApi::PostWithToken(SoDataManager::Url(UrlKey::SetNoviceGuide), token, {{key, "1"}});
    co_await engine::waitFor(req);
    if (BackendApi::DropsInvalidToken("setNoviceGuide", req->text())) co_return;
    if (!BackendReply::parse(req->text()).ok() || !req->succeeded()) engine::Log::error("setNoviceGuide fail");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::NoviceGuideMgr)
