#pragma once
#include <string>

#include "app/frame/MonoSington.h"

namespace pibo {

// Starts the main scene's managers in a fixed order and chains the steps that wait for the
// child's data from the backend.
class OfficalSceneMgr : public MonoSington<OfficalSceneMgr> {
public:
    void start() override;

    // The start-up chain, each step run when the data of the one before has arrived.
    void onUserInfo();        // A: the child's record is in
    void onExpTimeKnown();    // B: the experience period is known
    void onLoginFrequency();  // C: the login-frequency record is in
    void onGreetingDone();    // D: the greeting has finished

private:
    engine::FrameTask InitIE();
    static void step(const char* name);
};

}  // namespace pibo
