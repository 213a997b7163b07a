#pragma once

#include "app/frame/Provided.h"

namespace pibo {

// The settings' icons on the main screen (implemented by the settings manager).
class SettingIcons : public Provided<SettingIcons> {
public:
    virtual void showUI(bool b) = 0;

protected:
    ~SettingIcons() = default;
};

}  // namespace pibo
