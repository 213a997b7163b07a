#pragma once
#include <memory>
#include <string>

#include "engine/anim/Material.h"

namespace pibo {

// The emission materials of the level models and their emission textures (normal and bright
// "2" variants), authored as a configuration asset (config/assets/NAME.json) that names them.
class PiboMats {
public:
    std::shared_ptr<engine::Material> lv9BodyMat, coverTranspMat, lv9HeadMat, lv9EyeMat;
    std::string lv9BodyEmTex, lv9HeadEmTex, lv9BodyEmTex2, lv9HeadEmTex2;
    std::shared_ptr<engine::Material> lv3BodyMat;
    std::string lv3BodyEmTex, lv3BodyEmTex2;
    std::shared_ptr<engine::Material> lv4BodyMat;
    std::string lv4BodyEmTex, lv4BodyEmTex2;
    std::shared_ptr<engine::Material> lv7BodyMat;
    std::string lv7BodyEmTex, lv7BodyEmTex2;

    // The asset of that name; fields it does not name stay empty (logged as an error when the
    // file cannot be read).
    static PiboMats load(const std::string& name);
    void serialize(engine::FieldBinder& b);
};

}  // namespace pibo
