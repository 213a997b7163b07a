#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/frame/Sington.h"
#include "engine/anim/Material.h"

namespace pibo {

// The sky backgrounds and the one shown now. Index 5 is the time-of-day sky, which shows one of
// three sky types.
class SwitchBGController : public Sington<SwitchBGController> {
public:
    static constexpr int kBackgroundCount = 16;
    static constexpr int kTimeOfDayIndex = 5;
    static constexpr int kTypeCount = 3;

    // The sky materials "Materials/SwitchBG/0".."15" and, for the time-of-day types 1 to 3,
    // "Materials/SwitchBG/type/0".."2".
    std::vector<std::shared_ptr<engine::Material>> BGMaterials;
    std::vector<std::shared_ptr<engine::Material>> BGTypeMaterials;
    int index_ = 0;
    int type = 0;

    // Starts afresh (a reload of the main scene begins from the saved choice, not from the last
    // state): fills both material lists and shows the saved background (background 0 for a saved
    // time-of-day sky, whose type depends on the level; an index outside the list counts as 0).
    void Load();
    // Shows background `bgIndex` without saving it.
    void SwitchBG(int bgIndex);
    // Shows the time-of-day sky `skyType` (1 to 3) for `bgIndex` and saves the choice.
    void SwitchBG(int bgIndex, int skyType);
    void UpdateBG();

    // The saved background index; a value outside the list counts as 0.
    static int SavedIndex();

private:
    void showSky(const std::shared_ptr<engine::Material>& material);
    void playMusic(int bgIndex);
};

}  // namespace pibo
