#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/frame/MonoSington.h"
#include "engine/core/Resources.h"
#include "engine/task/FrameTask.h"
#include "engine/tween/Sequence.h"

namespace pibo {

// The daily sign-in: Pibo asks how the child feels, the child taps a mood face, the backend
// records it and returns the day's awards, which fly in and join the balances.
class SignInCtrl : public MonoSington<SignInCtrl> {
public:
    using Json = nlohmann::ordered_json;

    engine::Prefab viewFB;
    engine::Prefab AwardFB;
    engine::Prefab AwardDescFB;

    std::weak_ptr<engine::GameObject> view;
    std::weak_ptr<engine::GameObject> content;       // the mood panel
    std::weak_ptr<engine::GameObject> contentAward;  // the award panel
    std::weak_ptr<engine::GameObject> congrats;
    std::weak_ptr<engine::GameObject> present;
    std::weak_ptr<engine::GameObject> awardContainer;
    std::weak_ptr<engine::GameObject> awardDescContainer;

    int level = 1;
    std::weak_ptr<engine::GameObject> curPlr;  // the level's model under "player1-5"
    std::optional<Json> jd;                    // the last sign-in reply
    int givingPCoin = 0;
    int givingEnergon = 0;

    void serialize(engine::FieldBinder& b) override;
    void start() override;

    // Opens the sign-in for the given level.
    void showup(int level);
    // A mood face was tapped (faces counted from 0).
    void onBqClick(int i);
    engine::TaskHandle reqData(int id);
    void addAwards();
    void addAwardItem(const std::string& name, int num);
    void addAwardDesc(int i, const std::string& name, int num);
    void addToBalance();
    std::string getMotionNameOnGetGift(const std::string& emotion) const;
    void resetView();
    void disableBqBtns();
    void playBqIntro();

private:
    engine::GameObject* ensureView();
    engine::GameObject* faces() const;
    engine::GameObject* rig(const char* part) const;
    void popupAt(float y);
    void grow(engine::GameObject* panel);
    void playGiftMotion(const std::string& mood);
    engine::FrameTask showupIE();
    engine::FrameTask onBqClickIE(int i);
    engine::FrameTask reqDataIE(int id);
    void refetchBalances();

    engine::TaskHandle sequence_;
    engine::Sequence bqIntroSeq;
    bool balanceAdded_ = false;  // this sign-in's awards went to the balances already
};

}  // namespace pibo
