#pragma once
#include <memory>

#include "app/frame/MonoSington.h"

namespace pibo {

// The daily sign-in with a mood face and the day's awards.
class SignInCtrl : public MonoSington<SignInCtrl> {
public:
    int level = 1;
    std::weak_ptr<engine::GameObject> curPlr;  // the level's model under "player1-5"

    // Opens the sign-in for the given level.
    void showup(int level);
};

}  // namespace pibo
