#pragma once

#include "app/frame/Sington.h"

namespace pibo {

// Remembers the chosen background in the local settings store.
class SwitchBGImplement : public Sington<SwitchBGImplement> {
public:
    static constexpr const char* kIndexKey = "SkyBoxMaterial";
    static constexpr const char* kTypeKey = "BgImgType";

    // Saves the index, and the time-of-day sky type when the index is the time-of-day option.
    void UpdateBG(int index, int type);
};

}  // namespace pibo
