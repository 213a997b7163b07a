#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frame/BackendApi.h"
#include "app/frame/ChildRecord.h"
#include "app/frame/MonoSington.h"
#include "app/frame/UrlData.h"
#include "app/growth/PlayerData.h"
#include "app/growth/PlayerState.h"
#include "app/growth/Player_Vesk.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// The copy of the logged-in child's user record that the app works with. Every change goes to
// the backend first; the local copy is overwritten from the reply. All requests are tasks of
// this component.
class PlayerInfo : public MonoSington<PlayerInfo>, public ChildRecord {
public:
    // The last user-info reply; null until the first one has been read.
    std::shared_ptr<Player_Vesk> playInfo;
    // The login-frequency record ("data" of its reply); an empty object until it arrives.
    Json loginFreq = Json::object();
    PlayerState state = PlayerState::NORMAL;

    // The player data, or null while no user info has arrived.
    PlayerData* playerData() const { return playInfo ? &playInfo->data : nullptr; }
    std::optional<std::string> LevelText() const override;
    std::optional<std::string> Token() const override;

    void Init(std::function<void()> onComplete);
    engine::TaskHandle GetUserInfo(std::function<void()> onComplete);
    engine::TaskHandle refreshPlayerInfo(std::function<void(const PlayerData&)> onComplete = {});
    void refreshPlayerInfoForOut();
    void updatePlayerInfoPanel();

    // Attribute writes. -1 tells the backend to leave an attribute as it is; onComplete runs only
    // when the backend accepted the write, after the local copy was updated.
    engine::TaskHandle actPoint(float hp, float mp, float sp, float op, float ep, int level,
                                std::function<void()> onComplete = {});
    engine::TaskHandle actPoint(const std::string& key, float value, std::function<void()> onComplete = {});
    // As actPoint, with hp, mp and ep (or the one value) clamped first.
    engine::TaskHandle actPointV2(float hp, float mp, float sp, float op, float ep, int level,
                                  std::function<void()> onComplete = {});
    engine::TaskHandle actPointV2(const std::string& key, float value, std::function<void()> onComplete = {});
    // -1 passes, other negatives become 0, nothing above 100.
    static float ClampAttribute(float v);
    void updatePlayerInfo(const Json& data);

    // Coin changes (negative to spend). The handle lets a caller stop a pending change.
    engine::TaskHandle actPcoin(int change, int type, std::function<void()> onComplete = {},
                                std::function<void(const std::string& msg)> onError = {});
    engine::TaskHandle actPcoinV2(int change, int type, std::function<void()> onComplete = {});
    void updatePlayerPcoin(const Json& data);
    engine::TaskHandle UpdatePcoins(float number, float type, std::function<void(const std::string& reply)> callback);

    engine::TaskHandle addBehavior(int eventtype, int event, int mode, std::string result,
                                   std::optional<std::string> memo = std::nullopt);
    engine::TaskHandle addBehaviorV2(int eventtype, int event, int mode, std::string result,
                                     std::optional<std::string> memo = std::nullopt);

    engine::TaskHandle getLoginFrequency(std::function<void()> callback);

    PlayerState getState() const { return state; }
    void setState(PlayerState s) { state = s; }

private:
    engine::FrameTask GetUserInfoIE(std::function<void()> onComplete);
    engine::FrameTask refreshPlayerInfoIE(std::function<void(const PlayerData&)> onComplete);
    engine::FrameTask actPointIE(FormFields fields, std::function<void()> onComplete);
    engine::FrameTask actPcoinIE(int change, int type, std::function<void()> onComplete,
                                 std::function<void(const std::string&)> onError);
    engine::FrameTask UpdatePcoinsIE(float number, float type, std::function<void(const std::string&)> callback);
    engine::FrameTask addBehaviorIE(int eventtype, int event, int mode, std::string result,
                                    std::optional<std::string> memo);
    engine::FrameTask getLoginFrequencyIE(std::function<void()> callback);

    // A write waits one frame for the user info when it is not there yet; false: drop the write.
    bool hasRecordFor(const char* what) const;
    static std::string Url(UrlKey key);
    static std::string Url(NewUrlKey key);
};

}  // namespace pibo
