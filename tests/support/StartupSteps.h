#pragma once
// The main scene's start-up steps in the order they run, as its "InitIE>>> " log lines name them.
#include <string>
#include <vector>

namespace pibo::test {

inline const std::vector<std::string>& startupSteps() {
    static const std::vector<std::string> steps = {
        "YoudaoTtsManager.Init",
        "PlayerInfo.Init",
        "UIPositionData.Init",
        "MusicManeger.Init",
        "PopupManager.Init",
        "AndroidMcroPhoneMgr.Init",
        "ReturnToApp.Init",
        "AIUIManager.Init",
        "YiyanUIMgr.Init",
        "SettingManager.Init",
        "AITalkSheets.Init",
        "BaiduWakeUp.Init",
        "SoDataManager.Init",
        "SwitchBGMgr.Init",
        "PiboMatMgr.resetMat",
        "Visualizer.Init",
        "ShakePhoneMgr.InitAndStart",
        "A: the child's record is in",
        "B: the experience period is known",
        "C: the login-frequency record is in",
        "D: the greeting has finished",
    };
    return steps;
}

}  // namespace pibo::test
