#pragma once
#include "app/frame/MonoSington.h"

namespace pibo {

// The loading scene's start-up: background load of the main scene, and its activation once the
// host link, the version check and the load are all in place.
class LoadSceneMgr : public MonoSington<LoadSceneMgr> {
public:
    // Kept per engine rather than per component: a token message during the main scene restarts
    // it instead of the start-up.
    struct Flags {
        bool isAndCon = false;
        bool checkUpdate = false;
    };
    static Flags& flags();

    void start() override;
    void update() override;
    void reloadScene();

private:
    engine::FrameTask StartIE();
};

}  // namespace pibo
