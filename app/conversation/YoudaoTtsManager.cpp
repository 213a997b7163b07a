/*
 * Turns text into speech: it signs a request, checks the mp3 that comes back, stores it as a file
 * and has VoiceLine play that file by name. Init fetches the key pair that Request signs with, so
 * it has to finish before speech is asked for. YoudaoTts takes whole lines and splits long ones,
 * while YoudaoTtsShortIE is awaited piece by piece by the streamed chat. On each path IsAudio
 * stands between the reply and the cache, so a bad reply is neither stored nor played.
 */
#include "app/conversation/YoudaoTtsManager.h"

#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/VoiceLine.h"
#include "app/frame/AppConfig.h"
#include "app/frame/BackendApi.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/FileManager.h"
#include "app/frame/TextUnits.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"

namespace pibo {

std::string YoudaoTtsManager::APP_KEY;
std::string YoudaoTtsManager::APP_SECRET;

void YoudaoTtsManager::Init() { startTask(GetYoudaoInfo()); }

void YoudaoTtsManager::setKeys(std::string appKey, std::string appSecret) {
    // The old values leave the log's masking before they are overwritten, since afterwards they
    // are no longer known. On the first call both are empty and there is nothing to remove.
    if (!APP_KEY.empty()) engine::Log::removeSecret(APP_KEY);
    if (!APP_SECRET.empty()) engine::Log::removeSecret(APP_SECRET);
    APP_KEY = std::move(appKey);
    APP_SECRET = std::move(appSecret);
    engine::Log::addSecret(APP_KEY);
    engine::Log::addSecret(APP_SECRET);
}

engine::FrameTask YoudaoTtsManager::GetYoudaoInfo() {
    auto req = BackendApi::Get(BackendApi::MainHostUrl(kInfoPath));
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error(">>>there is an error in getYdInfo...", req->error());
        co_return;
    }
    // The reply carries the credentials: it is read here and never logged, not even when it is
    // malformed.
    Json reply = engine::parseJsonOrDiscarded(req->text());
    // Points into reply, which must stay alive and unchanged while the list is read.
    const Json* data = nullptr;
    if (reply.is_object())
        if (auto d = reply.find("data"); d != reply.end() && d->is_array()) data = &*d;
    if (!data) {
        engine::Log::error(">>>there is an error in getYdInfo...the reply holds no list of keys");
        co_return;
    }
    std::string appKey, appSecret;
    // Entries of the wrong shape are skipped, and of two with the same tag the later one wins.
    for (auto& e : *data) {
        if (!e.is_object()) continue;
        auto tag = e.find("only_tag");
        auto value = e.find("value");
        if (tag == e.end() || value == e.end() || !tag->is_string() || !value->is_string()) continue;
        if (*tag == "youdao_app_id")
            appKey = value->get<std::string>();
        else if (*tag == "youdao_secret_key")
            appSecret = value->get<std::string>();
    }
    // Half a pair cannot sign a request; keep the keys empty rather than claim success.
    if (appKey.empty() || appSecret.empty()) {
        // Names what is absent: with both gone it reads "youdao_app_id and youdao_secret_key",
        // with just the secret gone "youdao_secret_key".
        std::string missing = appKey.empty() ? "youdao_app_id" : "";
        if (appSecret.empty()) missing += missing.empty() ? "youdao_secret_key" : " and youdao_secret_key";
        engine::Log::error(">>>there is an error in getYdInfo...the reply lacks ", missing);
        co_return;
    }
    setKeys(std::move(appKey), std::move(appSecret));
    engine::Log::log(">>>get the yd_info success");
}

// ---- synthesis ----------------------------------------------------------------------------------

AuthV3Util::Params YoudaoTtsManager::createRequestParams(const std::string& text) {
    return {{"q", text}, {"voiceName", "shushuaizhu"}, {"format", "mp3"}};
}

std::shared_ptr<engine::HttpRequest> YoudaoTtsManager::Request(const std::string& text) {
    // The text and voice settings must be in place before signing, as addAuthParams works on this
    // list.
    AuthV3Util::Params p = createRequestParams(text);
    AuthV3Util::addAuthParams(APP_KEY, APP_SECRET, p);
    auto req = engine::HttpRequest::post(AppConfig::Instance()->str("youdao", "ttsUrl"), engine::ReplyKind::Audio);
    // Sends the fields in this fixed order. A parameter whose name is not listed here is not sent,
    // so a new one in createRequestParams must be added here too.
    for (const char* name : {"q", "appKey", "salt", "curtime", "signType", "sign", "voiceName", "format"})
        for (auto& [k, v] : p)
            if (k == name) req->field(k, v);
    req->header("Content-Type", "application/x-www-form-urlencoded");
    return engine::Engine::current().http().send(req);
}

// Expects a finished request. The checks go from the transfer to decoding to completeness, and the
// first that fails is the one logged.
bool YoudaoTtsManager::IsAudio(const engine::HttpRequest& req) {
    if (!req.succeeded()) {
        engine::Log::error("youdao tts failed: ", req.error());
        return false;
    }
    std::string err;
    if (!engine::AudioClip::fromMp3("youdao", req.bytes(), &err)) {
        engine::Log::error("youdao tts reply is not audio: ", err, " ", req.text().substr(0, 200));
        return false;
    }
    // It is kept in the cache: a cut or damaged synthesis would be replayed so for good.
    if (!engine::Mp3Decoder::isWhole(req.bytes(), &err)) {
        engine::Log::error("youdao tts reply is not whole: ", err);
        return false;
    }
    return true;
}

std::string YoudaoTtsManager::getPath(const std::string& name) { return FileManager::Location(name); }

void YoudaoTtsManager::PlayAudio(const std::string& name, const std::optional<std::string>& said) {
    VoiceLine::PlayCached(name, said);
}

void YoudaoTtsManager::YoudaoTts(const std::string& text, std::function<void()> action) {
    // The limit counts text units, not bytes: 399 units are one request, 400 go through story
    // mode.
    if (TextUnits::length(text) < kStoryChars) {
        startTask(YoudaoTtsIE(text, std::move(action)));
    } else {
        // A story takes over from whatever this component is still running. It must come before
        // startTask, or it would stop the new story as well.
        stopAllTasks();
        startTask(StoryModeIE(text, std::move(action)));
    }
}

engine::FrameTask YoudaoTtsManager::YoudaoTtsIE(std::string text, std::function<void()> action) {
    auto* ui = AIUIManager::Instance();
    if (ui) ui->ShowLoading();
    auto req = Request(text);
    if (!req) {
        engine::Log::error("there is an error in get the audio resource");
        co_return;
    }
    co_await engine::waitFor(req);
    if (ui) ui->CloseLoading();
    if (!IsAudio(*req)) {
        // Not a clip: nothing is cached or played, and the conversation goes on.
        if (action) action();
        co_return;
    }
    auto* fm = FileManager::Instance();
    if (!fm) co_return;
    // Stored before playing, because ReadLocalAudio finds the clip by this name. Unlike
    // YoudaoTtsShortIE, this path does not look for an existing clip first.
    fm->WriteAudio(req->bytes(), "bd_" + text);
    VoiceLine::Instance()->ReadLocalAudio("bd_" + text, std::move(action), text);
}

engine::FrameTask YoudaoTtsManager::StoryModeIE(std::string text, std::function<void()> action) {
    auto* ui = AIUIManager::Instance();
    auto* emo = EmotionPlayer::Current();
    emo->PlayThinkAnim();
    if (ui) {
        ui->SwitchAICallBack(1);
        ui->SetReplyText("");
    }
    auto* fm = FileManager::Instance();
    const size_t n = TextUnits::length(text);
    // A text of 950 units is cut at 0, 400 and 800. Each part is requested only after the wait for
    // the one before it.
    for (size_t at = 0; at < n; at += kStoryChars) {
        const std::string part = TextUnits::sub(text, at, kStoryChars);
        if (ui) ui->ShowLoading();
        auto req = Request(part);
        co_await engine::waitFor(req);
        emo->StopThinkAnim();
        if (ui) ui->CloseLoading();
        // A part that failed is left out and the story goes on with the next.
        if (!IsAudio(*req) || !fm) continue;
        fm->WriteAudio(req->bytes(), "bd_" + part);
        // PlayAudio does not report when the clip ends, so the loop waits for the length measured
        // from the file plus one second: 13 seconds for a length of 12. Without the wait the next
        // part would cut in.
        const int length = VoiceLine::GetAudioLengthByFile(getPath("bd_" + part));
        PlayAudio("bd_" + part, part);
        co_await engine::seconds(length + 1);
    }
    // Holds back action and the closing of the reply frame until this wait is over.
    co_await AIImplement::Instance()->UntilPaged();
    if (action) {
        action();
        co_await engine::nextFrame();
    }
    if (ui) ui->SwitchAICallBack(0);
}

engine::FrameTask YoudaoTtsManager::YoudaoTtsShortIE(std::string text, std::function<void()> action) {
    auto* fm = FileManager::Instance();
    auto* ui = AIUIManager::Instance();
    if (!fm) co_return;
    // The text itself is the cache key, so a piece heard before is played without a request. The
    // prefix keeps these clips apart from the "bd_" ones.
    const std::string key = "yd_" + text;
    if (!fm->CheckLocalAudio(key)) {
        auto req = Request(text);
        if (!req) {
            engine::Log::error("there is an error in get the audio resource");
            co_return;
        }
        co_await engine::waitFor(req);
        // The task ends normally on a bad reply, so the awaiting PlayerTDTts moves on to the next
        // piece.
        if (!IsAudio(*req)) {
            if (ui) ui->CloseLoading();
            if (action) action();
            co_return;
        }
        fm->WriteAudio(req->bytes(), key);
    }
    if (ui) ui->CloseLoading();
    auto* voice = VoiceLine::Instance();
    voice->StopRlaCr();
    // Awaited rather than started on its own, which makes the caller speak one piece at a time.
    // action is handed on here, so it is not called a second time in this method.
    co_await voice->ReadLocalAudioIE(key, std::move(action), text);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::YoudaoTtsManager)
