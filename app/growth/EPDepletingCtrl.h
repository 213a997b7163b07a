#pragma once
#include "engine/core/Component.h"

namespace pibo {

// The notice that the roaming energy is used up; its one button leads to the coin exchange.
class EPDepletingCtrl : public engine::Component {
public:
    // The scene's notice ("CharacterPrefab/Canvas/EPDepletingView"), hidden or not.
    static EPDepletingCtrl* Find();

    void show();
    void hide();
    void onBtnClick();
};

}  // namespace pibo
