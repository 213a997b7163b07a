/*
 * Turns a line of text into sound on one shared voice channel. A line is looked up in the local
 * audio cache first; on a miss it goes to Youdao or to a Tuling request, whose reply gives the
 * addresses of the clips to download. The playing paths meet in Play, which records the line
 * before it starts the clip, and then wait on a duration and, for cached clips and frame segments,
 * on UntilHeard. Completions run at the end of those waits, so stopping a task also drops its
 * completion. The cached-clip task runs on FileManager and the others on AIUIManager.
 */
#include "app/conversation/VoiceLine.h"

#include <vector>

#include "app/conversation/AIImplement.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/AiWiFiRes.h"
#include "app/conversation/AndroidMcroPhoneMgr.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/FileManager.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/SoDataManager.h"
#include "app/frame/TextUnits.h"
#include "app/frame/TulinData.h"
#include "app/frame/UIManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mp3Decoder.h"
#include "engine/core/Engine.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/InputField.h"

namespace pibo {

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kPageLimit = 120;  // lines up to this many characters wait their reported length
constexpr const char* kTokenInvalid = "token invalid value";

engine::AudioSource* talkChannel() {
    auto* mm = MusicManeger::Instance();
    return mm ? engine::alive(mm->talkMusic) : nullptr;
}

void clearChatInput() {
    if (auto* um = UIManager::Instance())
        if (auto* f = engine::alive(um->tuLinApi)) f->setText("");
}

// Returns the request it sent, so that the caller can wait on it and then read the reply from the
// same object.
std::shared_ptr<engine::HttpRequest> send(std::shared_ptr<engine::HttpRequest> r) {
    return engine::Engine::current().http().send(std::move(r));
}

// A synthesis that failed: no reply, a refused token, or an error the service marks.
bool ttsFailed(const engine::HttpRequest& req, const Json& reply) {
    // The refused token is searched for in the raw text, so it is found even when the reply does
    // not parse as JSON.
    return !req.succeeded() || req.text().find(kTokenInvalid) != std::string::npos || AIImplement::ServiceError(reply);
}

// The Tuling synthesis request of a line: the shared record carries the text.
std::shared_ptr<engine::HttpRequest> sendTulingTts(TulinData& data, const std::string& text) {
    data.SetTextStr("");
    data.SetText(text);
    auto req = engine::HttpRequest::post(data.GetTtsUrl(), engine::ReplyKind::Audio);
    // The body is dumped to a string here, before the caller waits, so a later line that rewrites
    // the shared record cannot change this request.
    req->body(data.GetTtsParameters().toJson().dump(), "application/json").header("Content-Type", "application/json");
    return send(req);
}

}  // namespace

// ---- lines ------------------------------------------------------------------------------------

void VoiceLine::Say(const std::string& text, VoiceMode mode, std::function<void()> done, bool showText) {
    auto* ui = AIUIManager::Instance();
    if (!ui) return;
    // This must come before startTask: the other way round, the new line would be among those it
    // stops. Without a UI manager nothing is stopped, because the method has already returned.
    AIImplement::Instance()->StopLinesAndTurns();
    ui->startTask(SayIE(text, mode, showText, std::move(done)));
}

// The text and the completion are taken by value because the coroutine outlives the call that
// started it. A local clip wins over both voices. Otherwise the Youdao voice is handed over whole,
// and the Tuling voice continues here in two forms: WithFrame plays every segment and keeps none,
// the other mode plays the first address and caches it.
engine::FrameTask VoiceLine::SayIE(std::string text, VoiceMode mode, bool showText, std::function<void()> action) {
    auto* ui = AIUIManager::Instance();
    auto* fm = FileManager::Instance();
    auto* so = SoDataManager::Instance();
    auto data = so ? so->tulinData : nullptr;
    auto* ai = AIImplement::Instance();
    if (!ui || !fm || !data) co_return;
    const bool withFrame = mode == VoiceMode::WithFrame;
    auto show = [&] {
        ui->SwitchAICallBack(1);
        ai->ShowStory(text);
    };
    const bool youdao = ai->SwitchTulinTone();
    // The prefix keeps the two voices apart in the cache: the same sentence has one entry as plain
    // text for Tuling and another under "bd_" for Youdao.
    const std::string key = youdao ? "bd_" + text : text;
    if (fm->CheckLocalAudio(key)) {
        if (withFrame || showText) show();
        ReadLocalAudio(key, action, text);
        co_return;
    }
    if (youdao) {
        // The frame line shows its text before the Youdao voice starts, the voice-only one after.
        if (withFrame) show();
        SayInYoudao(text, action);
        if (!withFrame && showText) show();
        co_return;
    }
    auto req = sendTulingTts(*data, text);
    co_await engine::waitFor(req);
    const std::string reply = req->text();
    const Json j = engine::parseJsonOrDiscarded(reply);
    if (ttsFailed(*req, j)) {
        // Dropped, but its caller goes on (a wake-word turn listens again).
        engine::Log::error(withFrame ? "访问AIwifi语音合成接口异常" : "access the api of tulin tts is fail");
        if (action) action();
        co_return;
    }
    if (withFrame) {
        // Every segment is played and none is kept.
        std::vector<std::string> nlp;
        // A reply without an "nlp" array, or with entries that are not strings, just gives fewer
        // segments. With none, the loop is skipped and the closing steps below still run.
        if (j.is_object())
            if (auto it = j.find("nlp"); it != j.end() && it->is_array())
                for (auto& a : *it)
                    if (a.is_string()) nlp.push_back(a.get<std::string>());
        const bool paged = TextUnits::length(text) > kPageLimit;
        bool first = true;
        for (size_t i = 0; i < nlp.size(); ++i) {
            const std::string& address = nlp[i];
            // Overwritten for each segment, so after the loop it holds the last one, which is what
            // WordToVoice replays.
            AIImplement::recordVoiceUrl = address;
            auto get = send(engine::HttpRequest::get(address, engine::ReplyKind::Audio));
            co_await engine::waitFor(get);
            ui->SwitchAICallBack(1);
            // Paged once: a pager restarted at every segment would fall back to the first page.
            if (i == 0) ai->ShowStory(text);
            ui->ScrollFrameToStartIfTall();
            auto clip = ClipOf(*get, "tuling line");
            // The whole text is recorded once, with the first segment that gives a clip. If
            // segment 0 cannot be decoded, `first` stays true and segment 1 records it instead.
            if (Play(clip, first ? std::optional<std::string>(text) : std::nullopt)) first = false;
            int d = GetAudioLengthByFile(address);
            // A reported 3 waits 3.5 seconds. A reported 0 waits 20.5 seconds for a text of 121
            // characters but 0.5 for one of 120, and UntilHeard then covers whatever is still
            // playing.
            if (d == 0) d = paged ? 20 : 0;
            co_await engine::seconds(d + 0.5);
            co_await UntilHeard(clip);
        }
        // The frame must not close while the text is still being paged, so the clean-up and the
        // completion wait for both the sound and the pages.
        co_await ai->UntilPaged();
        clearChatInput();
        ui->SwitchAICallBack(0);
        ui->ClearWriteInput();
        if (action) action();
        co_return;
    }
    auto root = AiWiFiRes::Root::Read(j);
    if (!root || root->url.empty()) {
        engine::Log::error("access the api of tulin tts is fail: unreadable reply");
        co_return;
    }
    if (root->token) data->SetToken(*root->token);
    AIImplement::recordVoiceUrl = root->url.front();
    auto get = send(engine::HttpRequest::get(root->url.front(), engine::ReplyKind::Audio));
    co_await engine::waitFor(get);
    auto clip = ClipOf(*get, "tuling line");
    if (!clip) {
        // Nothing that is not a clip stands in the cache; the line ends and its caller goes on.
        if (action) action();
        co_return;
    }
    if (showText) {
        ui->SwitchAICallBack(1);
        ui->SetReplyText(text);
    }
    Play(clip, text);
    // Only a synthesis that arrived whole is kept: a cut one would be replayed cut for good.
    if (std::string why; engine::Mp3Decoder::isWhole(get->bytes(), &why))
        fm->WriteAudio(get->bytes(), key);
    else
        engine::Log::error("tuling line is not kept: ", why);
    // The wait is half as long again as the clip, so a clip of 4 seconds holds the frame and the
    // completion for 6.
    co_await engine::seconds(1.5 * clip->length());
    if (showText) ui->SwitchAICallBack(0);
    if (action) action();
}

// Looks in the cache itself, so it can be called directly and not just from SayIE. The music is
// switched off before the voice is started and switched on again here only in the NORMAL state; in
// other states this method leaves it off.
void VoiceLine::SayInYoudao(const std::string& text, std::function<void()> action) {
    auto* mm = MusicManeger::Instance();
    if (mm) mm->toggleMusic(false);
    if (auto* ui = AIUIManager::Instance()) ui->SwitchAICallBack(1);
    auto* fm = FileManager::Instance();
    if (fm && fm->CheckLocalAudio("bd_" + text))
        ReadLocalAudio("bd_" + text, std::move(action), text);
    else if (auto* yd = YoudaoTtsManager::Instance())
        yd->YoudaoTts(text, std::move(action));
    if (mm && GlobalConfig::Instance()->gameState() == GameState::NORMAL) mm->toggleMusic(true);
}

std::shared_ptr<engine::AudioClip> VoiceLine::ClipOf(const engine::HttpRequest& req, const std::string& what) {
    if (!req.succeeded()) {
        engine::Log::error(what, " download failed: ", req.error());
        return nullptr;
    }
    std::string err;
    auto clip = engine::AudioClip::fromMp3(req.url(), req.bytes(), &err);
    if (!clip) engine::Log::error(what, " is not audio: ", err);
    return clip;
}

// ---- cached clips -----------------------------------------------------------------------------

bool VoiceLine::Play(const std::shared_ptr<engine::AudioClip>& clip, const std::optional<std::string>& said) {
    // True means that there was a clip, not that it is audible: the line is recorded and true
    // returned even when there is no voice channel.
    if (!clip) return false;
    if (said) RecordSay(*said);
    if (auto* talk = talkChannel()) {
        talk->setClip(clip);
        talk->play();
    }
    return true;
}

std::shared_ptr<engine::AudioClip> VoiceLine::PlayCached(const std::string& key,
                                                         const std::optional<std::string>& said) {
    auto bytes = FileManager::ReadAudio(key);
    if (!bytes) {
        engine::Log::error("lost music ", key);
        return nullptr;
    }
    std::string err;
    auto clip = engine::AudioClip::fromMp3(FileManager::EncAndCut(key), *bytes, &err);
    if (!clip) {
        engine::Log::error("lost music ", key, ": ", err);
        return nullptr;
    }
    // Checked before Play, which would otherwise record a line that has no channel to sound on.
    if (!talkChannel()) {
        engine::Log::error("lost music: no voice channel");
        return nullptr;
    }
    Play(clip, said);
    return clip;
}

void VoiceLine::RecordSay(const std::string& text) {
    bool frame = false;
    // The frame's state is read at this moment, so a caller that wants it recorded as shown has to
    // open the frame before it calls Play, as SayIE does.
    if (auto* ui = AIUIManager::Instance())
        if (engine::GameObject* cb = engine::alive(ui->CallBack)) frame = cb->activeInHierarchy();
    engine::Engine::current().events().record("say", {{"text", text}, {"frame", frame}, {"spoken", true}});
}

int VoiceLine::GetAudioLengthByFile(const std::string& path) {
    return AndroidMcroPhoneMgr::Instance()->getAudioDuration(path);
}

engine::WaitUntil VoiceLine::UntilHeard(std::shared_ptr<engine::AudioClip> clip) {
    // The lambda shares ownership of the clip, so its address cannot be reused by another clip
    // while it is compared with the channel's. A null clip ends the wait at once, which lets
    // callers pass on the result of a failed load unchecked.
    return engine::until([clip = std::move(clip)] {
        auto* talk = talkChannel();
        return !clip || !talk || talk->clip() != clip || !talk->isPlaying();
    });
}

void VoiceLine::ReadLocalAudio(const std::string& key, std::function<void()> done, std::optional<std::string> said) {
    auto* fm = FileManager::Instance();
    if (!fm) return;
    fm->stopTask(rlaCr_);
    rlaCr_ = fm->startTask(ReadLocalAudioCr(key, std::move(done), std::move(said)));
}

void VoiceLine::StopRlaCr() {
    // Ends only the task that waits, so its completion never runs. The voice channel itself is not
    // touched here.
    if (auto* fm = FileManager::Instance()) fm->stopTask(rlaCr_);
}

engine::FrameTask VoiceLine::ReadLocalAudioCr(std::string key, std::function<void()> done,
                                              std::optional<std::string> said) {
    co_await engine::nextFrame();  // the load
    auto clip = PlayCached(key, said);
    // Asked for even when the clip could not be loaded: the task then still waits, hides the frame
    // and calls `done`, so a lost clip does not stall the caller.
    int duration = GetAudioLengthByFile(FileManager::Location(key));
    engine::Log::log("ReadLocalAudio duration: ", duration);
    // The length is that of the key, prefix included: a Youdao line of 118 characters has a key of
    // 121 and so passes the limit of 120. With no reported duration it waits 21 seconds, a shorter
    // one 1 second.
    if (duration == 0 && TextUnits::length(key) > kPageLimit) duration = 20;
    co_await engine::seconds(duration + 1);
    co_await UntilHeard(clip);
    co_await AIImplement::Instance()->UntilPaged();
    // A standard exception from the completion is logged here and does not leave the task.
    try {
        if (auto* ui = AIUIManager::Instance()) ui->SwitchAICallBack(0);
        clearChatInput();
        if (done) done();
    } catch (const std::exception& e) {
        engine::Log::error("lost music exception is ", e.what());
    }
}

engine::FrameTask VoiceLine::ReadLocalAudioIE(std::string key, std::function<void()> done,
                                              std::optional<std::string> said) {
    co_await engine::nextFrame();  // the load
    auto clip = PlayCached(key, said);
    // The duration is only asked for on Android. Elsewhere the fixed 2 gives a wait of 3 seconds,
    // and UntilHeard holds on for a longer clip.
    int duration = AppConfig::Instance()->isAndroid() ? GetAudioLengthByFile(FileManager::Location(key)) : 2;
    co_await engine::seconds(duration + 1);
    co_await UntilHeard(clip);
    try {
        if (done) done();
    } catch (const std::exception& e) {
        engine::Log::error("lost music exception is ", e.what());
    }
}

}  // namespace pibo
