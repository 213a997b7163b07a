#pragma once
#include <memory>

#include "app/frame/MonoSington.h"
#include "engine/anim/Material.h"

namespace pibo {

// Turns the sky: every frame the sky material's rotation follows `rot`.
class RotateSkyBox : public MonoSington<RotateSkyBox> {
public:
    float rot = 0;  // degrees
    std::shared_ptr<engine::Material> skyMaterial;

    void serialize(engine::FieldBinder& b) override;
    void update() override;
};

}  // namespace pibo
