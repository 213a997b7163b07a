#pragma once
#include "app/frame/MonoSington.h"

namespace pibo {

// The loading scene's start-up: background load of the main scene, and its activation once the
// host link, the version check and the load are all in place.
class LoadSceneMgr : public MonoSington<LoadSceneMgr> {
public:
    // Process-wide: a token message during the main scene restarts it instead of the start-up.
    static inline bool isAndCon = false;
    static inline bool checkUpdate = false;

    void start() override;
    void update() override;
    void reloadScene();

private:
    engine::FrameTask StartIE();
};

}  // namespace pibo
