/*
 * Keeps the chat service's settings and the one parameter record its requests share. Settings come
 * from a configuration section through fromConfig, InitChatRequestParam copies them into a new
 * record, and the setters then change that record for each turn. Chat and synthesis point to the
 * same record, so a change made for one is seen by the other.
 */
#include "app/frame/TulinData.h"

#include "app/frame/AppConfig.h"
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/host/HostBridge.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
// Unset and empty differ on the wire: an unset string becomes null, while "" stays "".
Json optStr(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

Json AiWifiInstance::Parameters::toJson() const {
    Json j = Json::object();
    j["ak"] = optStr(ak);
    j["text"] = optStr(text);
    j["uid"] = optStr(uid);
    j["textStr"] = optStr(textStr);
    j["token"] = optStr(token);
    j["flag"] = flag;
    j["tts"] = tts;
    j["tone"] = tone;
    j["type"] = type;
    j["asr"] = asr;
    j["volume"] = volume;
    return j;
}

Json AiWifiInstance::Root::toJson() const {
    Json j = Json::object();
    j["parameters"] = parameters ? parameters->toJson() : Json(nullptr);
    return j;
}

// A missing key takes the default given here, for example 21 for tone. A key of the wrong type, or
// a section that is not an object, makes the JSON library throw.
TulinData TulinData::fromConfig(const Json& s) {
    TulinData d;
    d._chatUrl = s.value("chatUrl", std::string());
    d._ttsUrl = s.value("ttsUrl", std::string());
    d._asrUrl = s.value("asrUrl", std::string());
    d._ak = s.value("ak", std::string());
    d._secret = s.value("secret", std::string());
    d._uid = s.value("uid", std::string());
    d._tts = s.value("tts", 4);
    d._tone = s.value("tone", 21);
    d._volume = s.value("volume", 9);
    d._flag = s.value("flag", 3);
    d._type = s.value("type", 5);
    return d;
}

// On Android the host supplies the user id; elsewhere the configured one is used. A failed host
// call is logged and leaves _uid as it was, since the assignment comes after the call returns. The
// record is built and onComplete runs in both cases, before this method returns.
void TulinData::InitChatRequestParam(std::function<void()> onComplete) {
    if (AppConfig::Instance()->isAndroid()) {
        try {
            auto& host = engine::Engine::current().host();
            // At most the first 16 characters are used; a shorter id is taken whole.
            std::string dev = engine::Engine::current().device().uniqueId().substr(0, 16);
            auto obj = host.construct("com.kelvo.test.atu.uid_create", {});
            _uid = host.callStatic("com.kelvo.test.atu.uid_create", "getUid",
                                   {engine::HostValue(_ak), engine::HostValue(_secret), engine::HostValue(dev)})
                       .asString();
            (void)obj;
        } catch (const std::exception& e) {
            engine::Log::error(std::string("InitChatRequestParam>>> getUid failed: ") + e.what());
        }
    }
    // A fresh record replaces the old one, so a token, text or asr value set earlier is dropped.
    // Pointers handed out before by GetchatParameters still refer to the old record.
    chatParameters = std::make_shared<AiWifiInstance::Parameters>();
    auto& p = *chatParameters;
    p.ak = _ak;
    p.uid = _uid;
    p.tts = _tts;
    p.tone = _tone;
    p.volume = _volume;
    p.flag = _flag;
    p.type = _type;
    ttsParameters.parameters = chatParameters;  // one record shared by chat and synthesis
    engine::Log::log(">>>Initialize the Turing interface is ready>>>");
    if (onComplete) onComplete();
}

// Lets the setters work before InitChatRequestParam by creating the record on demand. Such a
// record has null ak and uid, and ready() already reports true for it.
AiWifiInstance::Parameters& TulinData::params() {
    if (!chatParameters) {
        chatParameters = std::make_shared<AiWifiInstance::Parameters>();
        ttsParameters.parameters = chatParameters;
    }
    return *chatParameters;
}

// Reading creates no record, so asking for the token leaves ready() unchanged.
std::optional<std::string> TulinData::GetToken() const { return chatParameters ? chatParameters->token : std::nullopt; }
void TulinData::SetToken(const std::string& token) { params().token = token; }
void TulinData::SetTextStr(const std::string& textStr) { params().textStr = textStr; }
void TulinData::SetType(int type) { params().type = type; }
void TulinData::SetTts(int tts) { params().tts = tts; }
void TulinData::SetText(const std::string& text) { params().text = text; }
void TulinData::SetAsr(int asr) { params().asr = asr; }
void TulinData::SetTone(int tone) { params().tone = tone; }

// Writes the configured members, not the shared record: a tone changed with SetTone does not show
// here.
std::string TulinData::ToString() const {
    Json j = Json::object();
    j["_chatUrl"] = _chatUrl;
    j["_ttsUrl"] = _ttsUrl;
    j["_asrUrl"] = _asrUrl;
    j["_uid"] = _uid;
    j["_tts"] = _tts;
    j["_tone"] = _tone;
    j["_volume"] = _volume;
    j["_flag"] = _flag;
    j["_type"] = _type;
    return j.dump();
}

}  // namespace pibo
