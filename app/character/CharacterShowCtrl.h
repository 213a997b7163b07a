#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace pibo {

class CharacterImageCtrl;

// The turntable of the detail panel: shows the model of a level in the 3D show view
// "Con_Pibo/CharacterShow", seen by its camera "PlayerCam", and lets the child turn it.
class CharacterShowCtrl : public engine::Component {
public:
    std::weak_ptr<CharacterImageCtrl> characterImg;
    // Camera position per design level (index level - 1).
    std::vector<engine::Vec3> CAMERA_POS = {
        {12, 0.5f, 1.3f}, {9, 0.5f, 1.3f},  {6, 0.5f, 1.3f},  {3, 0.5f, 1.3f},   {0, 0.5f, 1.3f},
        {-3, 0.5f, 1.3f}, {-6, 0.5f, 1.3f}, {-9, 0.5f, 1.7f}, {-12, 0.5f, 1.7f},
    };
    std::weak_ptr<engine::GameObject> characterShowView;
    std::weak_ptr<engine::GameObject> camera;
    std::weak_ptr<engine::GameObject> characterModel;

    void init();
    void show(int level);
    void hide();

    void serialize(engine::FieldBinder& b) override;
};

}  // namespace pibo
