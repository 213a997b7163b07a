#include "app/conversation/ToWord.h"

#include <openssl/evp.h>

#include <cstdint>

#include "app/conversation/AIUIManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/UIManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Text.h"

namespace pibo {

namespace {

struct Registered {
    std::weak_ptr<ToWord> button;
};

std::weak_ptr<ToWord>& registered() { return engine::Engine::current().slots().get<Registered>().button; }

std::string base64(const std::string& bytes) {
    if (bytes.empty()) return {};
    // Four characters for each started group of three bytes: 4 bytes give 8 characters.
    // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

void emptyInput(const std::weak_ptr<engine::InputField>& field) {
    if (auto f = field.lock()) f->setText("");
}

}  // namespace

ToWord* ToWord::Instance() { return registered().lock().get(); }

ToWord::State& ToWord::state() { return engine::Engine::current().slots().get<State>(); }

void ToWord::serialize(engine::FieldBinder& b) {
    b("cuid", cuid)("format", format)("rate", rate)("channel", channel)("baiduAPI", baiduAPI)("aud", aud)("bgm", bgm)(
        "block", block)("noticeParent", noticeParent)("noticeIndex", noticeIndex)("checkInternet", checkInternet)(
        "tulinApiInput", tulinApiInput);
}

void ToWord::awake() {
    registered() = std::static_pointer_cast<ToWord>(shared_from_this());
    state().token = engine::Engine::current().settings().getString("BaiduToken", "");
    if (!state().token.empty()) engine::Log::addSecret(state().token);
    // The authored address may name the backend; none at all takes the configured one.
    auto* config = AppConfig::Instance();
    baiduAPI = config->resolve(baiduAPI.empty() ? config->str("baidu", "asrUrl") : baiduAPI);
}

void ToWord::start() {
    if (gameObject()->childCount() > 0) _recordAnimation = gameObject()->child(0)->weak();
}

void ToWord::onDestroy() {
    if (registered().lock().get() == this) registered().reset();
}

void ToWord::PointerEnter() {
    if (engine::GameObject* parent = gameObject()->parent()) {
        siblingIndex = parent->siblingIndex();
        parent->setAsLastSibling();
    }
    if (auto b = block.lock()) b->gameObject()->setActive(true);
    if (auto* a = engine::alive(_recordAnimation)) a->setActive(true);
    if (auto* ui = AIUIManager::Instance()) ui->HoldIdleInteraction();
    StartMic(60);
}

void ToWord::PointerExit() {
    if (engine::GameObject* parent = gameObject()->parent()) parent->setSiblingIndex(siblingIndex);
    if (auto b = block.lock()) b->gameObject()->setActive(false);
    if (auto* a = engine::alive(_recordAnimation)) a->setActive(false);
    EndMic({});
    if (auto* ui = AIUIManager::Instance()) ui->ReleaseIdleInteractionWhenAnswered();
}

void ToWord::StartMic(int durationTime) {
    // Lowered even when no microphone is found below; EndMic raises it again in each case.
    if (auto m = bgm.lock()) m->setVolume(0.05f);
    auto& mic = engine::Engine::current().device().microphone();
    if (mic.devices().empty()) return;
    if (mic.isRecording("")) mic.end("");
    engine::Log::log("Start");
    durationTime_ = durationTime;
    auto recording = mic.start("", false, durationTime, rate);
    if (!recording) {
        showNotice("麦克风\n没有打开喔\n请先打开录音权限");
        emptyInput(tulinApiInput);
        return;
    }
    // A second holder of the clip, for GetClipData to fall back on when there is no audio source.
    clip_ = recording;
    if (auto a = aud.lock()) a->setClip(recording);
}

void ToWord::EndMic(std::function<void(const std::string&)> cb) {
    auto& mic = engine::Engine::current().device().microphone();
    audioLength = mic.isRecording("") ? mic.getPosition("") / rate : 10;
    mic.end("");
    if (auto m = bgm.lock()) m->setVolume(0.164f);
    clipByte = GetClipData();
    len = static_cast<int>(clipByte.size());
    state().speech = base64(clipByte);
    if (!clipByte.empty()) {
        std::function<void(std::string)> done;
        if (cb) done = [cb](std::string text) { cb(text); };
        startTask(GetAudioString(baiduAPI, std::move(done)));
    } else {
        showNotice("网络不好\n请检查网络状态\n并重新打开~");
        emptyInput(tulinApiInput);
    }
}

std::string ToWord::GetClipData() {
    auto a = aud.lock();
    // An attached audio source decides, even if its clip is missing; clip_ counts only without
    // one.
    std::shared_ptr<engine::AudioClip> clip = a ? a->clip() : clip_;
    if (!clip || clip->data().empty()) {
        engine::Log::warning("录音数据为空");
        return {};
    }
    const auto& samples = clip->data();
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (float s : samples) {
        // Truncation towards zero, as the service's reference conversion does.
        const auto v = static_cast<int16_t>(s * 32767.0f);
        // Low byte first: a sample of 0.5 becomes 16383, or 0x3FFF, and is written as FF 3F.
        // Nothing is clamped, so samples must lie between -1 and 1.
        bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xff));
        bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
    }
    return bytes;
}

std::string ToWord::requestBody() const {
    engine::Json body = {{"format", format}, {"rate", rate}, {"channel", channel},      {"token", state().token},
                         {"cuid", cuid},     {"len", len},   {"speech", state().speech}};
    return body.dump();
}

engine::FrameTask ToWord::fetchToken() {
    auto* config = AppConfig::Instance();
    const std::string id = config->str("baidu", "apiKey"), secret = config->str("baidu", "secretKey");
    auto req = engine::HttpRequest::post(config->str("baidu", "tokenUrl"));
    req->field("grant_type", config->str("baidu", "grant_Type", "client_credentials"))
        .field("client_id", id)
        .field("client_secret", secret);
    engine::Engine::current().http().send(req);
    co_await engine::waitFor(req);
    engine::Json reply = engine::parseJsonOrDiscarded(req->text());
    if (req->succeeded() && reply.is_object() && reply.contains("access_token") && reply["access_token"].is_string()) {
        state().token = reply["access_token"].get<std::string>();
        engine::Log::addSecret(state().token);
    } else {
        engine::Log::warning("ToWord>>> no Baidu access token: ", req->error());
    }
}

engine::FrameTask ToWord::GetAudioString(std::string url, std::function<void(std::string)> cb) {
    try {
        if (state().token.empty()) co_await fetchToken();
        auto req = engine::HttpRequest::post(url);
        req->body(requestBody(), "application/json");
        engine::Engine::current().http().send(req);
        co_await engine::waitFor(req);
        if (req->isTransportError()) {
            state().audioToString.clear();
            engine::Log::log("网络好像有问题喔\n可以再说一次吗");
        } else {
            engine::Json reply = engine::parseJsonOrDiscarded(req->text());
            const bool ok = reply.is_object() && reply.value("err_msg", engine::Json()) == "success." &&
                            reply.contains("result") && reply["result"].is_array() && !reply["result"].empty() &&
                            reply["result"][0].is_string();
            if (ok) {
                state().audioToString = reply["result"][0].get<std::string>();
                engine::Log::log("ToWord>>>heard: ", state().audioToString);
                auto* ui = UIManager::Instance();
                if (auto field = ui ? ui->tuLinApi.lock() : nullptr) field->setText(state().audioToString);
                if (state().tulingTextTurn)
                    state().tulingTextTurn();
                else
                    engine::Log::warning("ToWord>>> no Tuling text turn to hand the text to");
            } else {
                engine::Log::log("Pibo没有听清楚\n可以再说一次吗");
            }
        }
        if (cb) cb(state().audioToString);
    } catch (const std::exception& e) {
        engine::Log::error("百度语音没有启动", e.what());
        engine::Log::error("可以试着说久一点喔~");
    }
}

// The two halves are independent: a missing parent or an index out of range skips the panel, and
// the label is still set if it exists.
void ToWord::showNotice(const std::string& text) {
    engine::GameObject* parent = engine::alive(noticeParent);
    if (parent && noticeIndex >= 0 && noticeIndex < static_cast<int>(parent->childCount()))
        parent->child(static_cast<size_t>(noticeIndex))->setActive(true);
    engine::GameObject* check = engine::alive(checkInternet);
    if (check && check->childCount() > 0)
        if (auto* label = check->child(0)->getComponent<engine::Text>()) label->setText(text);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ToWord)
ENGINE_HANDLER(pibo::ToWord, PointerEnter)
ENGINE_HANDLER(pibo::ToWord, PointerExit)
