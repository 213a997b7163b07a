/*
 * Routes a tap in the scene to what it hit. GetTouch asks Utils for the object under the pointer:
 * a body part gets a reaction and is counted for the backend, a child of the question container
 * opens its question. The counting runs in windows: the first touch starts ReportIE, later ones
 * raise touchNum, and a successful report resets the shared counters for the next window.
 */
#include "app/character/TouchManager.h"

#include "app/character/Player_Body_Collider_Controller.h"
#include "app/character/Utils.h"
#include "app/conversation/AIController.h"
#include "app/frame/BackendApi.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
constexpr int kBodyPartLayer = 8;  // the layer of Pibo's body-part colliders
constexpr int kReportWindowSeconds = 7;
}  // namespace

// Every input kind for Pibo ends here, in the body-reaction controller's one entry point.
void TouchManager::advancedInput(AdvInputType type) {
    engine::Log::log("TouchManager>>>advancedInput ", AdvInputTypeName(type));
    Player_Body_Collider_Controller::Instance()->GetOverSceneObject(type);
}

void TouchManager::GetTouch() {
    engine::GameObject* hit = Utils::Instance()->GetSceneObject3D();
    if (!hit) return;
    if (hit->layer() == kBodyPartLayer) {
        // The report names the part touched last, the tap that opens the window included.
        temName = hit->name();
        // Closed while a window is open, so one report task runs at a time. touchNum starts at 1
        // for the opening touch: two more touches within the window make it 3.
        if (enable)
            startTask(ReportIE());
        else
            ++touchNum;
        advancedInput(AdvInputType::NOTHING);
    }
    if (hit->parent() && hit->parent()->name() == "QuestionContainer")
        AIController::Instance()->onQuestionClick(hit->name());
}

engine::FrameTask TouchManager::ReportIE() {
    enable = false;
    // Seven waits of one second, with interval going from 0 to 7. The counter is a member, so it
    // has to be zeroed below or the next window would end at once.
    while (interval < kReportWindowSeconds) {
        ++interval;
        co_await engine::seconds(1.0);
    }
    auto req = BackendApi::Post(SoDataManager::Url(NewUrlKey::Touched),
                                {{"bodyId", temName.empty() ? std::string("0") : temName},
                                 {"num", std::to_string(touchNum)},
                                 {"token", GlobalConfig::Instance()->GetToken()}});
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("TouchManager>>> touch report failed: ", req->error());
        co_return;  // no further window opens in this run
    }
    enable = true;
    interval = 0;
    touchNum = 1;
    engine::Log::log("TouchManager>>> touch report ", req->text());
    BackendReply reply = BackendReply::parse(req->text());
    // A reply without isWel counts as 0 and shows no toast.
    if (reply.data.is_object() && engine::lenientInteger(reply.data, "isWel", 0) == 1)
        if (auto* pm = PopupManager::Instance())
            pm->ToastMsg(reply.data.contains("WelMsg") ? engine::jsonText(reply.data["WelMsg"]) : std::string());
    co_await engine::nextFrame();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::TouchManager)
ENGINE_HANDLER(pibo::TouchManager, GetTouch)
