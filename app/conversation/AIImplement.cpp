/*
 * Runs Pibo's conversation turns, log posts and question requests as coroutine tasks started on
 * AIUIManager, so waiting for the network or for audio suspends the task and not its caller. A
 * typed or recorded turn builds the chat parameters from TulinData, posts them, tries once more
 * when the token is refused, then shows the reply and plays its audio, chosen by the child's
 * level. The reply and the values taken from it sit in members that both kinds of turn write, so a
 * later turn overwrites an earlier one's. Long replies are shown by a separate pager task, and
 * spoken lines are handed to VoiceLine.
 */
#include "app/conversation/AIImplement.h"

#include <fstream>
#include <random>
#include <sstream>

#include "app/character/ExpObjMgr.h"
#include "app/character/Utils.h"
#include "app/conversation/AIController.h"
#include "app/conversation/AIUIManager.h"
#include "app/conversation/BaiduWakeUp.h"
#include "app/conversation/VoiceLine.h"
#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/EmotionPlayer.h"
#include "app/frame/GlobalConfig.h"
#include "app/frame/MusicManeger.h"
#include "app/frame/PopupManager.h"
#include "app/frame/SoDataManager.h"
#include "app/frame/TextUnits.h"
#include "app/frame/TulinData.h"
#include "app/frame/UIManager.h"
#include "app/growth/UserFirstInfo.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace pibo {

// Address of the segment played last. Both turns overwrite it for each segment, so after a turn it
// holds the final one.
std::string AIImplement::recordVoiceUrl;

namespace {

constexpr size_t kPageLimit = 120;  // replies up to this many characters are set whole
// Looked for in the raw reply, before any parsing.
constexpr const char* kTokenInvalid = "token invalid value";
constexpr const char* kRest = "Pibo想休息一下";
constexpr const char* kUpgrade = "这个问题得等Pibo升级才能解答喔~";

// A missing UIManager or a destroyed input field reads as empty text, so a typed turn then answers
// with the empty-input line.
std::string chatInputText() {
    auto* um = UIManager::Instance();
    auto* f = um ? engine::alive(um->tuLinApi) : nullptr;
    return f ? f->text() : std::string();
}

void clearChatInput() {
    if (auto* um = UIManager::Instance())
        if (auto* f = engine::alive(um->tuLinApi)) f->setText("");
}

// Callers that go on to wait pass a copy of their pointer, or wait on the one returned here.
std::shared_ptr<engine::HttpRequest> send(std::shared_ptr<engine::HttpRequest> r) {
    return engine::Engine::current().http().send(std::move(r));
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Missing, null and non-text values all give nullopt, so an empty string stays distinct from an
// absent one.
std::optional<std::string> jsonStr(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The pointer leads into j itself and dangles once j is reassigned; take what is needed from it
// before a co_await when j is the shared res.
const Json* funcOf(const Json& j) {
    auto it = j.find("func");
    return it != j.end() && it->is_object() ? &*it : nullptr;
}

int audioDuration(const std::string& address) { return VoiceLine::GetAudioLengthByFile(address); }

}  // namespace

// ---- shared pieces ----------------------------------------------------------------------------

// The text of an answer may hold "err" anywhere ("Jerry", "strawberry"), so the raw text says nothing.
bool AIImplement::ServiceError(const Json& j) {
    // A reply that did not parse is not a service error here; callers have to check for an object
    // themselves.
    if (!j.is_object()) return false;
    // A null or empty "err" means no error, while any other value, even 0 or false, counts as one.
    if (auto e = j.find("err"); e != j.end() && !e->is_null() && !(e->is_string() && e->get<std::string>().empty()))
        return true;
    // A reply without "code" passes; with one, anything other than 200 is an error.
    return j.contains("code") && engine::lenientInteger(j["code"]) != 200;
}

std::shared_ptr<TulinData> AIImplement::tulin() const {
    auto* so = SoDataManager::Instance();
    return so ? so->tulinData : nullptr;
}

// Gives 0 when there is no child record, no level text, or text that std::stoi refuses or cannot
// fit. Leading digits are enough: "3a" gives 3.
int AIImplement::Level() {
    const ChildRecord* record = ChildRecord::Current();
    const std::optional<std::string> level = record ? record->LevelText() : std::nullopt;
    if (!level) return 0;
    try {
        return std::stoi(*level);
    } catch (const std::exception&) {
        return 0;
    }
}

// Levels 4 and up hear the reply text spoken as one line; levels up to 3, including the 0 of an
// unknown level, hear the reply's own audio segments.
bool AIImplement::SwitchTulinTone() const { return Level() > 3; }

// Stops the running tasks, then the frame and the text tweens they may have left behind. It has to
// run before a new turn is started, or that turn would be stopped as well.
void AIImplement::StopLinesAndTurns() {
    auto* ui = AIUIManager::Instance();
    if (!ui) return;
    ui->stopAllTasks();
    ui->SwitchAICallBack(0);
    ui->KillTextTweens();
}

// ---- the text turn ----------------------------------------------------------------------------

void AIImplement::GetTuLinApi(std::function<void()> action) {
    auto* ui = AIUIManager::Instance();
    if (!ui) return;
    StopLinesAndTurns();
    ui->startTask(getTuLinData(std::move(action)));
}

// One typed turn, from the input field to the log post. It moves on through early exits: empty
// input, a token refused twice, or a reply without an emotion code each speak a fixed line and end
// the turn without calling action.
engine::FrameTask AIImplement::getTuLinData(std::function<void()> action) {
    auto* ui = AIUIManager::Instance();
    auto data = tulin();
    if (!ui || !data) co_return;
    ui->ShowLoading();
    data->SetType(5);
    int status = 0;
    // Copied now because the input field is cleared during the turn, while the log post at the end
    // still needs the text.
    const std::string text = chatInputText();
    if (text.empty()) {
        TuLinTts(kEmptyInput);
        ui->CloseLoading();
        co_return;
    }
    data->SetTextStr(text);
    // Built after the type and text are set, since the parameters are taken from the current state
    // of data.
    parameters = data->GetchatParameters()->toJson().dump();
    auto req = engine::HttpRequest::post(data->GetChatUrl());
    req->field("parameters", parameters);
    send(req);
    co_await engine::waitFor(req);
    std::string reply = req->text();
    if (contains(reply, kTokenInvalid)) {
        // One refresh: the refused reply carries a new token.
        Json j = engine::parseJsonOrDiscarded(reply);
        // Without a token in the refused reply the second request goes out with the old one still
        // in data.
        if (auto t = j.is_object() ? jsonStr(j, "token") : std::nullopt) data->SetToken(*t);
        // Saved before the next line overwrites the member; the second request carries both the
        // old and the rebuilt parameters, in that order.
        const std::string old = parameters;
        parameters = data->GetchatParameters()->toJson().dump();
        auto again = engine::HttpRequest::post(data->GetChatUrl());
        again->field("parameters", old).field("parameters", parameters);
        send(again);
        co_await engine::waitFor(again);
        reply = again->text();
        if (contains(reply, kTokenInvalid)) {
            ui->CloseLoading();
            TuLinTts(kRest);
            co_return;
        }
    }
    Json parsed = engine::parseJsonOrDiscarded(reply);
    // On a service error all of the reply handling is skipped: the turn only closes the loading
    // sign and posts its log.
    if (!ServiceError(parsed)) {
        if (GlobalConfig::Instance()->gameState() == GameState::WAKEUP)
            if (auto* bw = BaiduWakeUp::Instance()) bw->StartWakeUp();
        // parsed is emptied by the move, so everything below reads res. A reply that is not an
        // object becomes a null Json and is caught by the emotion check.
        res = parsed.is_object() ? std::move(parsed) : Json();
        if (auto asr = res.is_object() ? jsonStr(res, "asr") : std::nullopt) tuLin_asrResult = *asr;
        auto emo = res.is_object() ? res.find("emotion") : res.end();
        // An integer emotion code is what marks a reply as usable in this turn; one sent as text,
        // such as "10200", is turned down too.
        if (!res.is_object() || emo == res.end() || !emo->is_number_integer()) {
            ui->CloseLoading();
            TuLinTts(kUpgrade);
            co_return;
        }
        playMotion(emo->get<int>());
        // A good reply may also bring a new token, which is kept for the next request.
        if (auto t = jsonStr(res, "token")) data->SetToken(*t);
        const Json* func = funcOf(res);
        if (func && func->contains("operateState") && (*func)["operateState"] == 1003) status = 1003;
        resResult = jsonStr(res, "tts").value_or("");
        ui->SwitchAICallBack(1);
        // Exactly 120 characters are still set whole; 121 go to the pager.
        const bool paged = TextUnits::length(resResult) > kPageLimit;
        if (!paged)
            ui->SetReplyText(resResult);
        else
            ShowStory(resResult);
        // Both addresses are copied out before the first wait, because res is shared and may be
        // replaced while this task is suspended.
        const std::optional<std::string> funcUrl = func ? jsonStr(*func, "url") : std::nullopt;
        const std::optional<std::string> end = jsonStr(res, "end");
        // Three ways to sound the reply: segments for levels up to 3; above that the func audio if
        // there is one, or else the end audio, or else the reply text as a spoken line.
        if (!SwitchTulinTone()) {
            std::vector<std::string> nlp;
            if (auto it = res.find("nlp"); it != res.end() && it->is_array())
                for (auto& a : *it)
                    if (a.is_string()) nlp.push_back(a.get<std::string>());
            // Stays true until a segment really plays, so the reply text goes along with the first
            // playable clip: if the first download fails, the second segment carries it.
            bool first = true;
            for (const auto& address : nlp) {
                tuLinAnswer = address;
                recordVoiceUrl = address;
                auto get = send(engine::HttpRequest::get(address, engine::ReplyKind::Audio));
                co_await engine::waitFor(get);
                ui->SwitchAICallBack(1);
                auto clip = VoiceLine::ClipOf(*get, "tuling segment");
                if (VoiceLine::Play(clip, first ? std::optional<std::string>(resResult) : std::nullopt)) first = false;
                duration = audioDuration(address);
                // With no known length, a paged reply holds for 20 seconds to give the pager time,
                // and a short one moves on after the half second below. A known length of 7 gives
                // a wait of 7.5 seconds.
                if (duration == 0) duration = paged ? 20 : 0;
                co_await engine::seconds(duration + 0.5);
                co_await VoiceLine::UntilHeard(clip);
            }
            // The pager can outlast the audio: 140 characters in steps of 14 take 10 steps of 3
            // seconds, so 30 seconds in all. The frame is closed only after this wait.
            co_await UntilPaged();
            clearChatInput();
            ui->SwitchAICallBack(0);
            ui->ClearWriteInput();
            co_await engine::seconds(1);
            if (funcUrl) {
                auto get = send(engine::HttpRequest::get(*funcUrl, engine::ReplyKind::Audio));
                co_await engine::waitFor(get);
                auto clip = VoiceLine::ClipOf(*get, "tuling func audio");
                VoiceLine::Play(clip);
                // Without this wait the end audio would be started over the func audio; a failed
                // download has no length to wait for.
                if (clip) co_await engine::seconds(clip->length());
            }
            if (end) {
                auto get = send(engine::HttpRequest::get(*end, engine::ReplyKind::Audio));
                co_await engine::waitFor(get);
                VoiceLine::Play(VoiceLine::ClipOf(*get, "tuling end audio"));
            }
            // Runs once the end audio has been started, not once it has been heard.
            if (action) action();
        } else if (funcUrl) {
            // The music is off while the clip plays and comes back only if the game state is
            // NORMAL by then, so a state entered in the meantime keeps it off.
            if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(false);
            auto get = send(engine::HttpRequest::get(*funcUrl, engine::ReplyKind::Audio));
            co_await engine::waitFor(get);
            VoiceLine::Play(VoiceLine::ClipOf(*get, "tuling func audio"));
            co_await engine::seconds(audioDuration(*funcUrl));
            if (GlobalConfig::Instance()->gameState() == GameState::NORMAL)
                if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(true);
        } else if (!end) {
            // The line takes over action; this turn does not wait for it and goes straight on to
            // the log post.
            BaiduTts(resResult, action);
        } else {
            if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(false);
            auto get = send(engine::HttpRequest::get(*end, engine::ReplyKind::Audio));
            co_await engine::waitFor(get);
            VoiceLine::Play(VoiceLine::ClipOf(*get, "tuling end audio"));
            co_await engine::seconds(audioDuration(*end));
            if (GlobalConfig::Instance()->gameState() == GameState::NORMAL)
                if (auto* mm = MusicManeger::Instance()) mm->toggleMusic(true);
            clearChatInput();
        }
    }
    ui->CloseLoading();
    // Logs what the child typed, not Pibo's reply, with a fixed length of 1. The status is 1003
    // when the reply's func asked for it, otherwise 0.
    UpdateAISay(text, 1, 1, status);
}

// ---- the recorded-speech turn ------------------------------------------------------------------

void AIImplement::RecordAndReques(const std::string& fileName, std::function<void()> onComplete) {
    // Unlike GetTuLinApi this does not stop running lines and turns first.
    if (auto* ui = AIUIManager::Instance()) ui->startTask(RecordAndRequesIE(fileName, std::move(onComplete)));
}

// Takes its arguments by value because the coroutine outlives the call that started it; a
// reference to the caller's file name could dangle after the first wait.
engine::FrameTask AIImplement::RecordAndRequesIE(std::string fileName, std::function<void()> onComplete) {
    auto* ui = AIUIManager::Instance();
    auto data = tulin();
    if (!ui || !data) co_return;
    data->SetType(0);
    data->SetAsr(2);
    int status = 0;
    parameters = data->GetchatParameters()->toJson().dump();
    std::string speech;
    std::ifstream in(fileName, std::ios::binary);
    if (in) {
        std::ostringstream s;
        s << in.rdbuf();
        speech = s.str();
    }
    // Reached when the file could not be opened. An empty file does not count: its speech is sent
    // as zero bytes.
    if (!in) {
        // The line cancels this turn: the request still goes out, its reply is not handled.
        engine::Log::error("RecordAndReques>>> cannot read ", fileName);
        TuLinTts("我的伙伴,你聊的太快了,Pibo反应不过来,可以聊慢一点吗");
        // A block of 1024 zero bytes takes the place of the recording, so the request still has a
        // speech part.
        speech.assign(1024, '\0');
    }
    auto req = engine::HttpRequest::post(data->GetChatUrl());
    req->field("parameters", parameters).binaryField("speech", speech, "speech.wav", "audio/wav");
    send(req);
    co_await engine::waitFor(req);
    std::string reply = req->text();
    if (contains(reply, kTokenInvalid)) {
        Json j = engine::parseJsonOrDiscarded(reply);
        if (auto t = j.is_object() ? jsonStr(j, "token") : std::nullopt) data->SetToken(*t);
        const std::string old = parameters;
        // Rebuilt after SetToken so that the second request carries the new token; the same
        // recording is sent again with it.
        parameters = data->GetchatParameters()->toJson().dump();
        auto again = engine::HttpRequest::post(data->GetChatUrl());
        again->field("parameters", old)
            .binaryField("speech", speech, "speech.wav", "audio/wav")
            .field("parameters", parameters);
        send(again);
        co_await engine::waitFor(again);
        reply = again->text();
        if (contains(reply, kTokenInvalid)) {
            TuLinTts(kRest);
            co_return;
        }
    }
    res = engine::parseJsonOrDiscarded(reply);
    // A service error ends the turn without a spoken line but still calls onComplete. An
    // unparsable reply is not caught here; it fails the token check below.
    if (ServiceError(res)) {
        if (onComplete) onComplete();
        co_return;
    }
    // In this turn a text token, not the emotion code, marks the reply as usable.
    auto token = res.is_object() ? jsonStr(res, "token") : std::nullopt;
    if (!token) {
        // Drops the unusable reply so that later readers of res do not find half of one.
        res = Json();
        TuLinTts(kUpgrade);
        co_return;
    }
    data->SetToken(*token);
    const Json* func = funcOf(res);
    if (func && func->contains("operateState") && (*func)["operateState"] == 1003) status = 1003;
    resResult = jsonStr(res, "tts").value_or("");
    // The question words are looked for in the chat input field, not in the "asr" text of the
    // reply.
    const std::string input = chatInputText();
    for (const auto& k : AIController::Instance()->keyword)
        if (input.find(k) != std::string::npos) {
            // The motion plays on the model's first child, so a model without children is passed
            // over.
            if (engine::GameObject* model = Utils::Instance()->SwitchPiboStatus(0))
                if (model->childCount() > 0) EmotionPlayer::Current()->EmotionSwitch(model->child(0), "blink-think", 5);
            // One match is enough; a second word must not start the motion again.
            break;
        }
    ui->SwitchAICallBack(1);
    if (TextUnits::length(resResult) <= kPageLimit)
        ui->SetReplyText(resResult);
    else
        ShowStory(resResult);
    // For levels above 3 onComplete is called as soon as the line has been handed over, without
    // waiting for it to be heard.
    if (SwitchTulinTone()) {
        BaiduTts(resResult);
        if (onComplete) onComplete();
        co_return;
    }
    std::vector<std::string> nlp;
    if (auto it = res.find("nlp"); it != res.end() && it->is_array())
        for (auto& a : *it)
            if (a.is_string()) nlp.push_back(a.get<std::string>());
    // Copied before the loop, whose waits would leave a reference into the shared res open to
    // replacement.
    const std::string asr = jsonStr(res, "asr").value_or("");
    bool first = true;
    for (const auto& address : nlp) {
        tuLinAnswer = address;
        recordVoiceUrl = address;
        auto get = send(engine::HttpRequest::get(address, engine::ReplyKind::Audio));
        co_await engine::waitFor(get);
        auto clip = VoiceLine::ClipOf(*get, "tuling segment");
        // The log is posted once per segment, so three segments make three posts with the same
        // text. The length is cut to whole seconds, 3.8 becoming 3, and is 0 when the clip failed
        // to load.
        UpdateAISay(asr, 2, clip ? int(clip->length()) : 0, status);
        if (VoiceLine::Play(clip, first ? std::optional<std::string>(resResult) : std::nullopt)) first = false;
        co_await engine::seconds(audioDuration(address) + 1);
        co_await VoiceLine::UntilHeard(clip);
    }
    co_await engine::seconds(1);
    // Looked up afresh instead of reusing func: the waits above may have let res change, which
    // would leave the earlier pointer dangling.
    if (const Json* f = funcOf(res))
        if (auto url = jsonStr(*f, "url")) {
            auto get = send(engine::HttpRequest::get(*url, engine::ReplyKind::Audio));
            co_await engine::waitFor(get);
            auto clip = VoiceLine::ClipOf(*get, "tuling func audio");
            VoiceLine::Play(clip);
            if (clip) co_await engine::seconds(clip->length());
        }
    if (auto end = jsonStr(res, "end")) {
        // Turns the music down so that the end audio can be heard over it.
        if (engine::GameObject* m = engine::Engine::current().scenes().find("MusicManager"))
            if (auto* src = m->getComponent<engine::AudioSource>()) src->setVolume(0.05f);
        auto get = send(engine::HttpRequest::get(*end, engine::ReplyKind::Audio));
        co_await engine::waitFor(get);
        VoiceLine::Play(VoiceLine::ClipOf(*get, "tuling end audio"));
    }
    // The pager runs as its own task and may still be adding text after the last clip, so the
    // frame stays open until it is done.
    co_await UntilPaged();
    ui->SwitchAICallBack(0);
    if (onComplete) onComplete();
}

// ---- pager, motions, logs -------------------------------------------------------------------

engine::TaskHandle AIImplement::ShowStory(const std::string& text) {
    // Without the UI manager there is no task to run, and the caller gets an empty handle.
    auto* ui = AIUIManager::Instance();
    if (!ui) return {};
    // One pager at a time: a restarted pager begins again from the first characters.
    ui->stopTask(pager_);
    // Remembered so that the next call can stop this pager before starting its own.
    pager_ = ui->startTask(ShowStoryIE(text));
    return pager_;
}

// Shows the text growing from its start, not page by page: each step sets the first 14, 28, 42 and
// so on characters. A text of 30 takes three steps and 9 seconds, as the last step also holds for
// 3 seconds.
engine::FrameTask AIImplement::ShowStoryIE(std::string text) {
    auto* ui = AIUIManager::Instance();
    if (!ui) co_return;
    ui->SetReplyText("");
    const size_t n = TextUnits::length(text);
    for (size_t shown = 0; shown < n;) {
        // The last step usually passes the end of the text (42 for a text of 30), so
        // TextUnits::sub is relied on to stop at the end.
        shown += 14;
        ui->SetReplyText(TextUnits::sub(text, 0, shown));
        ui->UpdateText();
        co_await engine::seconds(3);
    }
}

// Picks a motion name from the reply's emotion code and the growth level. Chance enters only
// through roll, so a fixed roll gives a fixed name: code 10300 at level 4 with a roll of 2 gives
// "happy-happy2". Levels outside 1 to 5 give an empty name.
std::string AIImplement::MotionFor(int emotion, int level, const std::function<int(int, int)>& roll) {
    enum Cat { Happy, Angry, Fear, Sad, Other } cat = Other;
    switch (emotion) {
    case 10200:
    case 10300:
    case 10400:
    case 10500:
    case 10900:
    case 11000: cat = Happy; break;
    case 20100:
    case 20200:
    case 20300:
    case 20400:
    case 20500: cat = Angry; break;
    case 20800:
    case 20900: cat = Fear; break;
    case 21000:
    case 21100:
    case 21200: cat = Sad; break;
    // A code not listed above, such as 20600, stays Other and gets one of the level's "blink"
    // motions.
    default: break;
    }
    // Numbers start at 1, and hi has to match the count of variants that exist for that motion at
    // that level.
    auto n = [&](int hi) { return std::to_string(roll(1, hi)); };
    switch (level) {
    case 1:
        switch (cat) {
        case Happy: return "happy-Happy1";
        case Angry: return "angry-Angry" + n(2);
        case Sad: return "sad-Sad1";
        case Fear: return "fear-Fear1";
        default: return "blink-hello";
        }
    case 2:
    case 3:
    case 4:
    case 5: {
        // Angry and sad have four variants at each of levels 2 to 5; the other moods differ by
        // level and are sorted out below.
        if (cat == Angry) return "angry-Angry" + n(4);
        if (cat == Sad) return "sad-Sad" + n(4);
        // Level 2 rolls among four, level 3 has a fixed motion, levels 4 and 5 roll among three.
        if (cat == Happy) return level == 2 ? "happy-happy" + n(4) : level == 3 ? "happy-happy1" : "happy-happy" + n(3);
        if (cat == Fear) return level == 3 ? "fear-Fear1" : "fear-Fear" + n(2);
        if (level == 2) return "blink-Body1";
        if (level == 3) return "blink-Hand3";
        if (level == 4) return "blink-Hand2";
        return "blink-Angry" + n(2);
    }
    default: return "";
    }
}

// The level comes from UserFirstInfo here, not from Level(), and counts as 1 when that object does
// not exist.
void AIImplement::playMotion(int emotion) {
    auto* ufi = UserFirstInfo::Instance();
    const int level = ufi ? ufi->level : 1;
    // Seeded once and shared by all calls, so successive motions come from one random sequence.
    static std::mt19937 rng{std::random_device{}()};
    const std::string motion =
        MotionFor(emotion, level, [](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); });
    // Leaves before SwitchPiboStatus, so a level without motions does not touch the model.
    if (motion.empty()) return;
    engine::GameObject* model = Utils::Instance()->SwitchPiboStatus(0);
    auto* exp = ExpObjMgr::Instance();
    if (!model || model->childCount() == 0) return;
    EmotionPlayer::Current()->EmotionSwitch(model->child(0), exp ? exp->getExpObj(level) : nullptr, motion, 0);
}

// The type argument is dropped: the 1 and 2 passed by the two turns do not reach the request,
// whose "type" field is a fixed "1".
engine::TaskHandle AIImplement::UpdateAISay(const std::string& content, int /*type*/, int ltime, int status) {
    auto* ui = AIUIManager::Instance();
    return ui ? ui->startTask(UpdateAISayIE(content, ltime, status)) : engine::TaskHandle();
}

// Returns nullptr when there is no child token or no address, so the result has to be checked
// before it is waited for.
std::shared_ptr<engine::HttpRequest> AIImplement::PostAISay(const std::string& content, int ltime, int status) {
    const ChildRecord* record = ChildRecord::Current();
    const std::optional<std::string> token = record ? record->Token() : std::nullopt;
    const std::string url = SoDataManager::Url(NewUrlKey::QuestionAisay);
    if (!token || url.empty()) return nullptr;
    return BackendApi::Post(url, {{"token", *token},
                                  {"type", "1"},
                                  {"ltime", std::to_string(ltime)},
                                  {"content", content},
                                  {"status", std::to_string(status)}});
}

engine::FrameTask AIImplement::UpdateAISayIE(std::string content, int ltime, int status) {
    auto req = PostAISay(content, ltime, status);
    if (!req) co_return;
    co_await engine::waitFor(req);
    Json reply = engine::parseJsonOrDiscarded(req->text());
    if (!reply.is_object()) co_return;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) co_return;
    // A toast needs both an "isWel" of 1 and a text "WelMsg"; with either one lacking, the reply
    // is ignored.
    if (data->value("isWel", 0) == 1)
        if (auto msg = jsonStr(*data, "WelMsg"))
            if (auto* pm = PopupManager::Instance()) pm->ToastMsg(*msg);
}

void AIImplement::ConnectToVesk() {
    auto* ui = AIUIManager::Instance();
    if (!ui) {
        engine::Log::error("调用方法失败,未实例化脚本");
        return;
    }
    ui->startTask(ConnectToVeskCorotine());
}

// Fetches a title and has Pibo say it, unless the child's level rules it out. A failed request, a
// reply without a title or a missing token ends it silently.
engine::FrameTask AIImplement::ConnectToVeskCorotine() {
    const ChildRecord* record = ChildRecord::Current();
    const std::optional<std::string> token = record ? record->Token() : std::nullopt;
    const std::string url = SoDataManager::Url(NewUrlKey::QuestionOneday);
    if (!token || url.empty()) co_return;
    auto req = BackendApi::Post(url, {{"token", *token}});
    co_await engine::waitFor(req);
    engine::Log::log("QuestionOneday>>>", req->text());
    // The code is searched for in the raw text, so "-200" anywhere in the reply, even inside the
    // title, drops it.
    if (!req->succeeded() || contains(req->text(), "-200")) co_return;
    Json reply = engine::parseJsonOrDiscarded(req->text());
    std::string title;
    if (reply.is_object())
        if (auto data = reply.find("data"); data != reply.end() && data->is_object())
            title = jsonStr(*data, "title").value_or("");
    if (title.empty()) co_return;
    const int level = Level();
    // Titles with "成长" are skipped at level 5, and titles with "阶段" are spoken at level 1 alone.
    // At level 3 the first kind is spoken and the second is not; an unknown level, 0, behaves the
    // same way.
    if ((contains(title, "成长") && level == 5) || (contains(title, "阶段") && level != 1)) co_return;
    TuLinTTS(title, true);
}

// ---- lines ------------------------------------------------------------------------------------

void AIImplement::TuLinTts(const std::string& text, std::function<void()> action) {
    VoiceLine::Instance()->Say(text, VoiceMode::WithFrame, std::move(action));
}

// Differs from TuLinTts by its capitals alone, so take care which one is called: this one speaks
// in VoiceOnly mode and leaves showing the text to isShowText.
void AIImplement::TuLinTTS(const std::string& text, bool isShowText, std::function<void()> action) {
    VoiceLine::Instance()->Say(text, VoiceMode::VoiceOnly, std::move(action), isShowText);
}

// Goes through SayInYoudao, a different path from the Say used by the two methods above.
void AIImplement::BaiduTts(const std::string& text, std::function<void()> action) {
    VoiceLine::Instance()->SayInYoudao(text, std::move(action));
}

// ---- question quests --------------------------------------------------------------------------

namespace {
// Question requests go out with whatever TokenOrGlobal gives, whereas PostAISay and
// ConnectToVeskCorotine use the child record's token and stop without one.
std::string questToken() { return ChildRecord::TokenOrGlobal(); }
}  // namespace

// The callback runs at most once, and only for a record with an "id"; every failure ends in the
// log or silently, so a caller must not count on being called back.
engine::TaskHandle AIImplement::LoadQuestData(std::function<void(const Json& record)> callback) {
    auto* ui = AIUIManager::Instance();
    return ui ? ui->startTask(LoadQuestDataIE(std::move(callback))) : engine::TaskHandle();
}

engine::FrameTask AIImplement::LoadQuestDataIE(std::function<void(const Json& record)> callback) {
    const std::string url = SoDataManager::Url(NewUrlKey::QuestionSearch);
    if (url.empty()) co_return;
    auto req = BackendApi::Post(url, {{"token", questToken()}, {"cate", "2"}, {"school_id", "1"}});
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        engine::Log::error("QuestionSearch>>> ", req->error());
        co_return;
    }
    // As with the daily title, "-200" is matched anywhere in the raw reply.
    if (req->text().find("-200") != std::string::npos) {
        engine::Log::log("QuestionSearch 接口有问题");
        co_return;
    }
    Json reply = engine::parseJsonOrDiscarded(req->text());
    auto data = reply.is_object() ? reply.find("data") : reply.end();
    // A star needs a question to open: a reply without a record places none.
    if (!reply.is_object() || data == reply.end() || !data->is_object() || !data->contains("id")) {
        engine::Log::error("QuestionSearch>>> no question in the reply: ", req->text());
        co_return;
    }
    // The record belongs to this coroutine's local reply and is gone once the task ends; a
    // callback that keeps it has to copy it.
    if (callback) callback(*data);
}

engine::TaskHandle AIImplement::UpdateQuestAnswer(int id, const std::string& label) {
    auto* ui = AIUIManager::Instance();
    return ui ? ui->startTask(UpdateQuestAnswerIE(id, label)) : engine::TaskHandle();
}

// Posts the chosen answer once and shows the service's message, if it sends one. The label is held
// by value because the task outlives its caller.
engine::FrameTask AIImplement::UpdateQuestAnswerIE(int id, std::string label) {
    const std::string url = SoDataManager::Url(NewUrlKey::QuestionSubmit);
    if (url.empty()) co_return;
    auto req = BackendApi::Post(url, {{"id", std::to_string(id)}, {"label", label}, {"token", questToken()}});
    co_await engine::waitFor(req);
    if (!req->succeeded()) {
        // The answer is not sent again.
        engine::Log::error("QuestionSubmit>>> ", req->error());
        co_return;
    }
    engine::Log::log("QuestionSubmit>>> ", req->text());
    Json reply = engine::parseJsonOrDiscarded(req->text());
    auto data = reply.is_object() ? reply.find("data") : reply.end();
    if (data == reply.end() || !data->is_object()) co_return;
    // A missing "isWel" counts as 0. Unlike UpdateAISayIE, an "isWel" of 1 raises the toast even
    // without a "WelMsg", then with an empty text.
    if (engine::lenientInteger(*data, "isWel", 0) == 1)
        if (auto* pm = PopupManager::Instance())
            pm->ToastMsg(data->contains("WelMsg") ? engine::jsonText((*data)["WelMsg"]) : std::string());
}

}  // namespace pibo
