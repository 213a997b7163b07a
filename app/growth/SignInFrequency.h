#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/MonoSington.h"
#include "engine/json/JsonFwd.h"

namespace pibo {

enum class SignInFreqState { WAIT_START = 0, UNDERWAY = 1, END = 2, NOT_EXE = 3 };

// The greeting that depends on how often the child comes back, or the fall-down when Pibo's
// health is low; the start-up goes on when it has finished.
class SignInFrequency : public MonoSington<SignInFrequency> {
public:
    using Json = nlohmann::ordered_json;

    std::vector<std::weak_ptr<engine::GameObject>> expressionObjs;
    std::weak_ptr<engine::GameObject> heartEffect;
    std::weak_ptr<engine::GameObject> zEffect;
    std::weak_ptr<engine::GameObject> sleepAudSrc;

    std::weak_ptr<engine::GameObject> curPlr;
    int type = 1;
    std::string text;
    int level = 1;
    SignInFreqState state = SignInFreqState::WAIT_START;

    void serialize(engine::FieldBinder& b) override;
    SignInFrequency* act(const Json& data, int level);
    // A continuation set after the greeting already ended (no greeting to play) runs at once.
    void OnComplete(std::function<void()> callback);
    void invokeCompleteCB();
    bool isSleeping() const { return type == 2 && state == SignInFreqState::UNDERWAY; }
    void stopSleep();
    void notExe() { state = SignInFreqState::NOT_EXE; }
    // The awakening popup's button was pressed after the fall-down.
    void onAwaken();

private:
    engine::GameObject* rig(const char* part) const;
    engine::GameObject* face() const;
    void setFaceSpeed(float s);
    void greetHearts();
    void greetSleep();
    void greetAngry();
    void wake();
    void fallDown();
    void finish();
    static engine::Vec3 heartPos(int level);
    static engine::Vec3 zPos(int level);
    std::function<void()> onComplete_;
    bool completePending_ = false;
    int awakenListener_ = 0;
};

}  // namespace pibo
