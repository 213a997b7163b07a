/*
 * Keeps the child's user record and carries out the backend calls that read or change it. The
 * public calls start a coroutine, which finds its url, posts, waits for the reply and then updates
 * the shared state and runs the callback. GetUserInfo has to bring the first record, using the
 * token of GlobalConfig; calls that take the token from the record wait one frame for it and are
 * otherwise dropped. A refresh swaps the whole record, while attribute and coin replies change
 * single fields in place. An early exit skips the callbacks, so callers cannot count on being
 * called back.
 */
#include "app/growth/PlayerInfo.h"

#include <algorithm>

#include "app/frame/GlobalConfig.h"
#include "app/frame/LineSpeaker.h"
#include "app/frame/SoDataManager.h"
#include "app/growth/DecimalText.h"
#include "app/growth/EPPanel.h"
#include "app/growth/MiniPlayerInfoPanel.h"
#include "app/startup/ReturnToApp.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/json/JsonMapper.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

// The constant exists for its initializer, which registers the provider during static
// initialization. Handing over a function instead of a pointer lets the instance be looked up when
// the record is asked for.
const bool kChildRecord = ChildRecord::Provide([]() -> ChildRecord* { return PlayerInfo::Instance(); });

bool contains(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

// Reads a user-info reply; null (and logged) when it is not a Player_Vesk. Only field paths and
// kinds are logged: the reply carries the token.
std::shared_ptr<Player_Vesk> readVesk(const std::string& text, const char* what) {
    auto vesk = std::make_shared<Player_Vesk>();
    auto report = engine::JsonMapper::global().read(text, *vesk);
    // The record is handed out only when every field was read without a problem. One that is
    // partly filled is dropped, so it cannot replace a good record.
    if (report.ok()) return vesk;
    if (!report.parsed) {
        engine::Log::error(what, ">>> the reply is not JSON");
    } else {
        std::string problems;
        for (auto& p : report.problems) problems += (problems.empty() ? "" : "; ") + p;
        engine::Log::error(what, ">>> the reply is not a user record: ", problems);
    }
    return nullptr;
}

}  // namespace

// An empty optional means there is no record yet; an empty string means the record is there but
// its level text is blank. The same holds for Token().
std::optional<std::string> PlayerInfo::LevelText() const {
    if (const PlayerData* d = playerData()) return d->level;
    return std::nullopt;
}

std::optional<std::string> PlayerInfo::Token() const {
    if (const PlayerData* d = playerData()) return d->token;
    return std::nullopt;
}

std::string PlayerInfo::Url(UrlKey key) { return SoDataManager::Url(key); }

std::string PlayerInfo::Url(NewUrlKey key) { return SoDataManager::Url(key); }

// Called after the one-frame wait of the request coroutines. A false result ends the request
// before anything is sent, and neither its completion nor its error callback runs.
bool PlayerInfo::hasRecordFor(const char* what) const {
    if (playInfo) return true;
    engine::Log::warning(what, ">>> no user info yet; the request is dropped");
    return false;
}

// ---- user info ---------------------------------------------------------------------------

void PlayerInfo::Init(std::function<void()> onComplete) {
    // Reset to an empty object so that readers find an object, not old data, until
    // getLoginFrequency brings a reply.
    loginFreq = Json::object();
    GetUserInfo(std::move(onComplete));
}

engine::TaskHandle PlayerInfo::GetUserInfo(std::function<void()> onComplete) {
    return startTask(GetUserInfoIE(std::move(onComplete)));
}

engine::FrameTask PlayerInfo::GetUserInfoIE(std::function<void()> onComplete) {
    // Taken from the config because on the first call there is no record to take it from.
    std::string token = GlobalConfig::Instance()->GetToken();
    if (token.empty()) {
        engine::Log::log("GetUserInfo>>> no token, turn to login");
        ReturnToApp::Instance()->JumpLogin();
        co_return;
    }
    std::string url = Url(UrlKey::UserInfo);
    if (url.empty()) co_return;
    auto req = BackendApi::PostWithToken(url, token);
    co_await engine::waitFor(req);
    const std::string& text = req->text();
    // Searched in the raw text before any parsing, so "-200" anywhere in the reply sends the user
    // to the login.
    if (contains(text, "-200")) {
        engine::Log::log("token is vaild,will be turn to login scene");
        ReturnToApp::Instance()->JumpLogin();
        co_return;
    }
    // Stored once the reply has passed the "-200" test but before the record is read, so an
    // unreadable record does not undo it.
    GlobalConfig::Instance()->SetToken(token);
    auto vesk = readVesk(text, "GetUserInfo");
    // A record loaded earlier stays in place, and `onComplete` is not called; the user only hears
    // the line.
    if (!vesk) {
        const char* line = "信息更新失败,建议重启程序~";
        if (auto* ui = LineSpeaker::Current())
            ui->PlayTuLinVoice(line, VoiceMode::WithFrame);  // with the reply frame
        else
            engine::Log::error("GetUserInfo>>> no conversation UI to say: ", line);
        co_return;
    }
    // Set before the callback, which can then already read the new record through this object.
    playInfo = std::move(vesk);
    if (onComplete) onComplete();
}

engine::TaskHandle PlayerInfo::refreshPlayerInfo(std::function<void(const PlayerData&)> onComplete) {
    return startTask(refreshPlayerInfoIE(std::move(onComplete)));
}

void PlayerInfo::refreshPlayerInfoForOut() { refreshPlayerInfo(); }

engine::FrameTask PlayerInfo::refreshPlayerInfoIE(std::function<void(const PlayerData&)> onComplete) {
    // Gives a load that is just finishing one frame to deliver the record. It does not wait for a
    // whole request, so a call made much too early is dropped.
    if (!playInfo) co_await engine::nextFrame();
    if (!hasRecordFor("refreshPlayerInfo")) co_return;
    std::string url = Url(UrlKey::UserInfo);
    if (url.empty()) co_return;
    auto req = BackendApi::PostWithToken(url, playInfo->data.token);
    co_await engine::waitFor(req);
    // An invalid-token reply carries no record; taking it would blank the token and attributes.
    if (BackendApi::DropsInvalidToken("refreshPlayerInfo", req->text())) co_return;
    auto vesk = readVesk(req->text(), "refreshPlayerInfo");
    if (!vesk) co_return;
    // Copied, not moved: the local pointer keeps this record alive while `onComplete` holds a
    // reference to it, even if the callback causes playInfo to be replaced.
    playInfo = vesk;
    if (onComplete) onComplete(vesk->data);
    // Runs after the callback and reads playInfo afresh, so the panels also show what the callback
    // changed in the record.
    updatePlayerInfoPanel();
}

void PlayerInfo::updatePlayerInfoPanel() {
    if (!playInfo) return;
    // This extra share keeps the record alive through both updateView calls, should one of them
    // lead to playInfo being replaced.
    auto keep = playInfo;
    auto& scenes = engine::Engine::current().scenes();
    if (auto* obj = scenes.findByName("MiniPlayerInfoPanel"))
        if (auto* panel = obj->getComponent<MiniPlayerInfoPanel>()) panel->updateView(keep->data);
    if (auto* obj = scenes.findByName("EPPanel"))
        if (auto* panel = obj->getComponent<EPPanel>()) panel->updateView(keep->data);
}

// ---- attributes --------------------------------------------------------------------------

float PlayerInfo::ClampAttribute(float v) {
    // Exactly -1 passes through unchanged, while other negative values become 0: -0.5 and -3 give
    // 0, -1 stays -1, 130 gives 100.
    if (v < 0) v = v == -1.0f ? -1.0f : 0.0f;
    return std::min(v, 100.0f);
}

engine::TaskHandle PlayerInfo::actPoint(float hp, float mp, float sp, float op, float ep, int level,
                                        std::function<void()> onComplete) {
    // This form sends all six attributes each time, so the caller has to supply a value for each.
    // The form with a key sends just that one.
    FormFields fields{{"hp", DecimalText::of(hp)}, {"mp", DecimalText::of(mp)}, {"sp", DecimalText::of(sp)},
                      {"op", DecimalText::of(op)}, {"ep", DecimalText::of(ep)}, {"level", DecimalText::of(level)}};
    return startTask(actPointIE(std::move(fields), std::move(onComplete)));
}

engine::TaskHandle PlayerInfo::actPoint(const std::string& key, float value, std::function<void()> onComplete) {
    return startTask(actPointIE({{key, DecimalText::of(value)}}, std::move(onComplete)));
}

engine::TaskHandle PlayerInfo::actPointV2(float hp, float mp, float sp, float op, float ep, int level,
                                          std::function<void()> onComplete) {
    // Only hp, mp and ep are limited here; sp, op and level are sent as given. An sp of 150 goes
    // out as 150.
    return actPoint(ClampAttribute(hp), ClampAttribute(mp), sp, op, ClampAttribute(ep), level, std::move(onComplete));
}

engine::TaskHandle PlayerInfo::actPointV2(const std::string& key, float value, std::function<void()> onComplete) {
    // The limit applies whatever the key is, unlike in the form with six values: "sp" with 150
    // goes out as 100.
    return actPoint(key, ClampAttribute(value), std::move(onComplete));
}

engine::FrameTask PlayerInfo::actPointIE(FormFields fields, std::function<void()> onComplete) {
    if (!playInfo) co_await engine::nextFrame();
    if (!hasRecordFor("actPoint")) co_return;
    std::string url = Url(UrlKey::UpdateAttr);
    if (url.empty()) co_return;
    auto req = BackendApi::PostWithToken(url, playInfo->data.token, fields);
    co_await engine::waitFor(req);
    // Checked before the reply is parsed and merged, so an invalid-token reply leaves the record's
    // attributes as they were.
    if (BackendApi::DropsInvalidToken("actPoint", req->text())) co_return;
    auto reply = BackendReply::parse(req->text());
    if (!reply.ok()) co_return;
    // Merged before `onComplete`, so the callback sees the new values. The panels are not redrawn
    // here; that takes updatePlayerInfoPanel.
    updatePlayerInfo(reply.data);
    if (onComplete) onComplete();
}

void PlayerInfo::updatePlayerInfo(const Json& data) {
    if (!playInfo || !data.is_object()) return;
    // Going by the known keys, not by what the reply contains, keeps a reply from changing other
    // fields such as the token. Each key listed here must also be known to attribute(), which
    // returns null for others and is dereferenced below.
    for (auto& key : PlayerData::AttributeKeys()) {
        auto it = data.find(key);
        // Absent, null, array and object values leave the old text. With hp 80 and mp null, hp
        // takes the text of 80 and mp keeps what it had.
        if (it == data.end() || !it->is_primitive() || it->is_null()) continue;
        *playInfo->data.attribute(key) = engine::jsonText(*it);
    }
}

// ---- coins -------------------------------------------------------------------------------

engine::TaskHandle PlayerInfo::actPcoin(int change, int type, std::function<void()> onComplete,
                                        std::function<void(const std::string&)> onError) {
    return startTask(actPcoinIE(change, type, std::move(onComplete), std::move(onError)));
}

engine::TaskHandle PlayerInfo::actPcoinV2(int change, int type, std::function<void()> onComplete) {
    // No error callback is passed on, so a refused change ends without telling the caller.
    return actPcoin(change, type, std::move(onComplete));
}

engine::FrameTask PlayerInfo::actPcoinIE(int change, int type, std::function<void()> onComplete,
                                         std::function<void(const std::string&)> onError) {
    if (!playInfo) co_await engine::nextFrame();
    if (!hasRecordFor("actPcoin")) co_return;
    std::string url = Url(UrlKey::UpdatePcoin);
    if (url.empty()) co_return;
    auto req = BackendApi::PostWithToken(url, playInfo->data.token,
                                         {{"pcoin", DecimalText::of(change)}, {"type", DecimalText::of(type)}});
    co_await engine::waitFor(req);
    auto reply = BackendReply::parse(req->text());
    // A reply that cannot be parsed calls neither callback; `onError` is for replies that were
    // read but carry a code other than 200.
    if (!reply.parsed) co_return;
    if (reply.code == 200) {
        // The reply's data is the new balance itself and replaces the old text. `change` is never
        // added locally, so a change of -5 shows only as the balance the backend returns.
        updatePlayerPcoin(reply.data);
        // Runs on code 200 even when the reply carried no usable balance and pcoin was left alone.
        if (onComplete) onComplete();
    } else if (onError) {
        onError(reply.msg);
    }
}

void PlayerInfo::updatePlayerPcoin(const Json& data) {
    if (!playInfo) return;
    // A balance that is missing or not a scalar would blank the shown coins.
    if (data.is_null() || !data.is_primitive()) {
        engine::Log::warning("updatePlayerPcoin>>> the reply carries no balance");
        return;
    }
    playInfo->data.pcoin = engine::jsonText(data);
}

engine::TaskHandle PlayerInfo::UpdatePcoins(float number, float type,
                                            std::function<void(const std::string&)> callback) {
    return startTask(UpdatePcoinsIE(number, type, std::move(callback)));
}

// Unlike actPcoinIE, this neither checks the reply nor touches the record. The callback gets the
// raw text, and a caller that wants the new balance in the record has to refresh it.
engine::FrameTask PlayerInfo::UpdatePcoinsIE(float number, float type,
                                             std::function<void(const std::string&)> callback) {
    if (!playInfo) co_await engine::nextFrame();
    if (!hasRecordFor("UpdatePcoins")) co_return;
    std::string url = Url(UrlKey::UpdatePcoin);
    if (url.empty()) co_return;
    // This endpoint takes the token last.
    auto req = BackendApi::Post(
        url, {{"pcoin", DecimalText::of(number)}, {"type", DecimalText::of(type)}, {"token", playInfo->data.token}});
    co_await engine::waitFor(req);
    if (callback) callback(req->text());
}

// ---- behaviour ---------------------------------------------------------------------------

engine::TaskHandle PlayerInfo::addBehavior(int eventtype, int event, int mode, std::string result,
                                           std::optional<std::string> memo) {
    return startTask(addBehaviorIE(eventtype, event, mode, std::move(result), std::move(memo)));
}

engine::TaskHandle PlayerInfo::addBehaviorV2(int eventtype, int event, int mode, std::string result,
                                             std::optional<std::string> memo) {
    return addBehavior(eventtype, event, mode, std::move(result), std::move(memo));
}

engine::FrameTask PlayerInfo::addBehaviorIE(int eventtype, int event, int mode, std::string result,
                                            std::optional<std::string> memo) {
    if (!playInfo) co_await engine::nextFrame();
    if (!hasRecordFor("addBehavior")) co_return;
    std::string url = Url(UrlKey::AddBehavior);
    if (url.empty()) co_return;
    FormFields fields{{"eventtype", DecimalText::of(eventtype)},
                      {"event", DecimalText::of(event)},
                      {"mode", DecimalText::of(mode)},
                      {"result", result}};
    // Left out of the form when no memo was given; an empty but present memo is still sent as an
    // empty field.
    if (memo) fields.emplace_back("memo", *memo);
    auto req = BackendApi::PostWithToken(url, playInfo->data.token, fields);
    co_await engine::waitFor(req);
    if (BackendApi::DropsInvalidToken("addBehavior", req->text())) co_return;
    // Success is only logged: nothing in the record changes, and there is no callback to tell the
    // caller.
    if (BackendReply::parse(req->text()).ok()) engine::Log::log("addBehavior success");
}

// ---- login frequency ---------------------------------------------------------------------

engine::TaskHandle PlayerInfo::getLoginFrequency(std::function<void()> callback) {
    return startTask(getLoginFrequencyIE(std::move(callback)));
}

engine::FrameTask PlayerInfo::getLoginFrequencyIE(std::function<void()> callback) {
    std::string url = Url(NewUrlKey::GetLoginFreq);
    if (url.empty()) co_return;
    // Uses the config's token and needs no record, so this can run before GetUserInfo has
    // finished.
    auto req = BackendApi::PostWithToken(url, GlobalConfig::Instance()->GetToken());
    co_await engine::waitFor(req);
    auto reply = BackendReply::parse(req->text());
    // On a failed reply the earlier loginFreq stays and the callback is not run. On success the
    // data replaces it whole, without merging.
    if (!reply.ok()) co_return;
    loginFreq = reply.data;
    if (callback) callback();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::PlayerInfo)
