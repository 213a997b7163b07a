/*
 * Connects the app to the Spark chat and speech synthesis plug-ins of the host. StartChat logs the
 * question to the backend, adds it to the history in continuous mode and passes it to the plug-in;
 * a reply comes back through OnSparkReply or handle_stream_data, is kept in last_content for the
 * next question, and is spoken by handle_audio. InitSDK has to succeed before StartChat can reach
 * the plug-in, and Init has to make the mode popup before SwitchXFYunStatus can show it. Host
 * calls are wrapped in try blocks, so a failing plug-in is logged and the app goes on.
 */
#include "app/conversation/XFYunManager.h"

#include "app/conversation/AIController.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/host/HostBridge.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace pibo {

using engine::GameObject;

namespace {

void toast(const std::string& msg) {
    if (auto* pm = PopupManager::Instance()) pm->ToastMsg(msg);
}

// Null as soon as one step of the path is absent, so callers must check it.
engine::Text* replyLabel() {
    auto* ui = AIUIManager::Instance();
    GameObject* cb = ui ? engine::alive(ui->CallBack) : nullptr;
    GameObject* t = cb ? cb->find("Frame/viewport/content/Text") : nullptr;
    return t ? t->getComponent<engine::Text>() : nullptr;
}

}  // namespace

void XFYunManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("InputPwd2StartRes", InputPwd2StartRes)("initOnStart", initOnStart);
}

void XFYunManager::start() {
    // With the flag off nothing is set up here, and Init and InitSDK have to be called from
    // elsewhere.
    if (!initOnStart) return;
    Init();
    InitSDK();
}

void XFYunManager::Init() {
    // Each call empties the chat history, even when the popup already exists and the rest is
    // skipped.
    talk_array = engine::Json::array();
    auto& scenes = engine::Engine::current().scenes();
    GameObject* canvas = scenes.find("UI/MainCanvas");
    if (!canvas) canvas = scenes.findWithTag("MainCanvas");
    // Keeps a second call from making a second popup. If the scene took the old one with it, the
    // weak pointer is dead and a new one is made.
    if (engine::alive(InputPwd2StartGO) || InputPwd2StartRes.empty()) return;
    auto popup = engine::instantiate(InputPwd2StartRes, canvas);
    if (!popup) {
        engine::Log::error("XFYunManager>>> the mode popup cannot be made");
        return;
    }
    popup->transform.localPosition = {0, 0, 0};
    popup->setActive(false);
    InputPwd2StartGO = popup->weak();
    auto wire = [&](const char* name, std::function<void()> fn) {
        GameObject* o = popup->find(name);
        auto* button = o ? o->getComponent<engine::Button>() : nullptr;
        if (button)
            button->onClick.addListener(std::move(fn));
        else
            engine::Log::warning("XFYunManager>>> the popup has no button ", name);
    };
    // The listeners look the manager up when clicked and do not capture `this`, so a popup that
    // outlives the manager finds null and does nothing.
    wire("SparkTalk", [] {
        if (auto* x = Instance()) x->ActivateSpark();
    });
    wire("TulinTalk", [] {
        if (auto* x = Instance()) x->UnactivateSpark();
    });
    wire("Close", [] {
        if (auto* x = Instance()) x->closePopup();
    });
}

void XFYunManager::closePopup() {
    GameObject* popup = engine::alive(InputPwd2StartGO);
    if (!popup) return;
    if (auto* pm = PopupManager::Instance()) pm->RemoveUIInPopup(popup, false);
    // Off the popup stack alone it would stay on the screen: the close button hides it too.
    popup->setActive(false);
}

void XFYunManager::SwitchXFYunStatus() {
    GameObject* popup = engine::alive(InputPwd2StartGO);
    if (!popup) {
        engine::Log::warning("XFYunManager>>> no mode popup (Init first)");
        return;
    }
    popup->setActive(true);
    if (auto* pm = PopupManager::Instance()) pm->AddUIInPopup(popup);
}

// Fetches the host activity once and keeps it; a failed attempt stores nothing, so the next call
// tries again.
bool XFYunManager::ensureActivity() {
    if (jcontext) return true;
    try {
        jcontext = engine::Engine::current().host().getStaticField(kActivityClass, "currentActivity").asObject();
        return true;
    } catch (const std::exception& e) {
        engine::Log::error("XFYunManager>>> no host activity: ", e.what());
        return false;
    }
}

void XFYunManager::InitSDK() {
    if (!ensureActivity()) return;
    auto& host = engine::Engine::current().host();
    try {
        instanceObject = host.callStatic(kSparkClass, "getInstance").asObject();
        host.call(*instanceObject, "initSDK", {engine::HostValue(*jcontext)});
    } catch (const std::exception& e) {
        // The plug-in object may already be set when initSDK throws. Clearing it makes StartChat
        // and SetTtsActive treat the plug-in as not connected.
        instanceObject.reset();
        engine::Log::error("XFYunManager>>>InitSDK failed: ", e.what());
    }
}

void XFYunManager::UnInitSDK() {
    if (!instanceObject) return;
    try {
        engine::Engine::current().host().call(*instanceObject, "unInitSDK");
    } catch (const std::exception& e) {
        engine::Log::error("XFYunManager>>>UnInitSDK failed: ", e.what());
    }
    // Cleared even after a failed call, so a second UnInitSDK returns at once and only InitSDK
    // connects again.
    instanceObject.reset();
}

void XFYunManager::ActivateSpark() {
    // Choosing Spark also turns the continuous mode on. UnactivateSpark changes only SUPER_TALK
    // and leaves this flag as it is.
    isContinues = true;
    GlobalConfig::Instance()->SUPER_TALK = 1;
    toast("已切换至知识库");
}

void XFYunManager::UnactivateSpark() {
    GlobalConfig::Instance()->SUPER_TALK = 0;
    toast("已切换至图灵智能对话");
}

void XFYunManager::Toggle_Continues_dialog() {
    isContinues = !isContinues;
    if (isContinues && GlobalConfig::Instance()->SUPER_TALK == 1)
        toast("已开启星火连续对话模式");
    else
        toast("已关闭连续对话模式，请确保开启星火模型");
}

void XFYunManager::SetTtsActive() {
    // The flag flips whether or not the plug-in is connected, because handle_audio reads it to
    // choose between the host's voice and the app's.
    isTtsActive = !isTtsActive;
    if (instanceObject) {
        try {
            engine::Engine::current().host().call(*instanceObject, "setTtsStatus", {engine::HostValue(isTtsActive)});
        } catch (const std::exception& e) {
            engine::Log::error("XFYunManager>>>setTtsStatus failed: ", e.what());
        }
    } else {
        engine::Log::warning("XFYunManager>>>setTtsStatus: the Spark plug-in is not connected");
    }
    toast(isTtsActive ? "已关闭普通语音合成，正在使用流式语音合成" : "已关闭流式语音合成，正在使用普通语音合成");
}

void XFYunManager::StartChat(const std::string& content) {
    UpdateAISay(content, 1, 1, 0);
    EmotionPlayer::Current()->PlayThinkAnim();
    std::string text = content;
    if (isContinues) {
        // The previous answer is added just before the new question, which keeps the roles in
        // order. After question A and answer B, asking C sends user A, assistant B, user C.
        // Outside continuous mode only the bare question is sent and the history does not grow.
        if (!last_content.empty()) talk_array.push_back({{"role", "assistant"}, {"content", last_content}});
        talk_array.push_back({{"role", "user"}, {"content", content}});
        // The replace handler swaps invalid UTF-8 for a replacement character. The default handler
        // would throw, and this line is outside the try block.
        text = talk_array.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
    }
    if (auto* ui = AIUIManager::Instance()) ui->ShowLoading();
    if (!instanceObject) {
        engine::Log::error("XFYunManager>>>startChat: the Spark plug-in is not connected");
        return;
    }
    try {
        engine::Engine::current().host().call(*instanceObject, "startChat", {engine::HostValue(text)});
    } catch (const std::exception& e) {
        engine::Log::error("XFYunManager>>>startChat failed: ", e.what());
    }
}

void XFYunManager::OnSparkReply(const std::string& content) {
    // An empty reply is dropped before it can overwrite last_content, so the history keeps the
    // last real answer.
    if (content.empty()) return;
    last_content = content;
    handle_audio(content);
}

bool XFYunManager::ensureTts() {
    if (xfttsObject) return true;
    try {
        xfttsObject = engine::Engine::current().host().callStatic(kTtsClass, "getInstance").asObject();
        return true;
    } catch (const std::exception& e) {
        engine::Log::error("XFYunManager>>> no synthesis plug-in: ", e.what());
        return false;
    }
}

// Gets the activity and the synthesis object on first use, so it works without InitSDK. The "say"
// event is recorded only after both host calls have returned; if one throws, the line is not
// logged as spoken.
void XFYunManager::speakNative(const std::string& content, bool inFrame) {
    if (!ensureActivity() || !ensureTts()) return;
    auto& host = engine::Engine::current().host();
    try {
        host.call(*xfttsObject, "init", {engine::HostValue(*jcontext)});
        host.call(*xfttsObject, "start_tts", {engine::HostValue(content)});
        engine::Engine::current().events().record(
            "say", {{"text", content}, {"frame", inFrame}, {"spoken", true}, {"voice", "host"}});
    } catch (const std::exception& e) {
        engine::Log::error("XFYunManager>>>start_tts failed: ", e.what());
    }
}

void XFYunManager::handle_audio(const std::string& content) {
    if (isTtsActive) {
        engine::Log::log("正在使用安卓原生进行tts...");
        if (auto* ui = AIUIManager::Instance()) ui->SwitchAICallBack(1);
        if (engine::Text* label = replyLabel()) {
            // An earlier reply may still be typing into this label, and its tween would go on
            // writing over the new text.
            engine::TweenManager::current().killTweensOf(label);
            label->setText("");
            engine::TweenManager::current().typewriter(label, content, 3.0,
                                                       [](engine::Text& t, const std::string& s) { t.setText(s); });
        }
        speakNative(content, true);
        return;
    }
    // The app's voice with the reply frame; a voice-mode turn listens again once it is spoken.
    AIController::Instance()->TuLinWTV(content, [] {
        if (GlobalConfig::Instance()->gameState() == GameState::WAKEUP)
            if (auto* bw = BaiduWakeUp::Instance()) bw->GoonChat();
    });
}

void XFYunManager::handle_stream_data(const std::string& content) {
    // Unlike OnSparkReply this accepts empty content; StartChat then adds no assistant entry for
    // it.
    last_content = content;
    handle_audio(content);
}

void XFYunManager::StartTts() { speakNative("测试是否可以正常播放tts", false); }

void XFYunManager::check_audio_status() {
    auto* m = MusicManeger::Instance();
    auto talk = m ? m->talkMusic.lock() : nullptr;
    // No music manager or no voice channel counts as Available, since nothing can be playing.
    audioStatus = talk && talk->isPlaying() ? AudioStatus::UnAvailable : AudioStatus::Available;
}

void XFYunManager::UpdateAISay(const std::string& content, int type, int ltime, int status) {
    (void)type;  // the log always sends type 1
    startTask(UpdateAISayIE(content, ltime, status));
}

// Takes the content by value because the request is awaited after the caller has returned. The
// numbers are sent as strings.
engine::FrameTask XFYunManager::UpdateAISayIE(std::string content, int ltime, int status) {
    const std::string token = ChildRecord::TokenOrGlobal();
    auto req = BackendApi::PostWithToken(
        SoDataManager::Url(NewUrlKey::QuestionAisay), token,
        {{"type", "1"}, {"ltime", std::to_string(ltime)}, {"content", content}, {"status", std::to_string(status)}});
    co_await engine::waitFor(req);
    BackendReply reply = BackendReply::parse(req->text());
    // The backend decides whether a welcome message appears: only an isWel of 1 shows WelMsg, and
    // a reply without that field counts as 0.
    if (reply.data.is_object() && engine::lenientInteger(reply.data, "isWel", 0) == 1)
        toast(reply.data.value("WelMsg", std::string()));
}

}  // namespace pibo

// ActivateSpark and UnactivateSpark are not in this list; they are reached through the button
// listeners that Init adds.
ENGINE_COMPONENT(pibo::XFYunManager)
ENGINE_HANDLER(pibo::XFYunManager, Init)
ENGINE_HANDLER(pibo::XFYunManager, SwitchXFYunStatus)
ENGINE_HANDLER(pibo::XFYunManager, InitSDK)
ENGINE_HANDLER(pibo::XFYunManager, UnInitSDK)
ENGINE_HANDLER(pibo::XFYunManager, StartChat)
ENGINE_HANDLER(pibo::XFYunManager, Toggle_Continues_dialog)
ENGINE_HANDLER(pibo::XFYunManager, SetTtsActive)
ENGINE_HANDLER(pibo::XFYunManager, StartTts)
