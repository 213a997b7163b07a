#pragma once

#include "app/frame/Provided.h"

namespace pibo {

// The conversation's menu icons on the main screen (implemented by the conversation's screen).
class MenuIcons : public Provided<MenuIcons> {
public:
    virtual void showUI(bool b) = 0;
    // The habit badge on the first icon: hidden at 0, "99+" from 100.
    virtual void setupHabitIcon(int isDK) = 0;

protected:
    ~MenuIcons() = default;
};

}  // namespace pibo
