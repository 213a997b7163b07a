#pragma once
#include <memory>

#include "engine/anim/Material.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace pibo {

// One lamp of the exercise light show: on a beat it brightens to `factor` times its rest
// emission and fades back, at a speed that grows with the beat's loudness.
class LampCtrl : public engine::Component {
public:
    static constexpr const char* kColorProperty = "_EmissionColor";
    engine::Color restColor{0.1058824f, 0.1058824f, 0.1058824f, 1};
    float factor = 32;
    std::weak_ptr<engine::GameObject> bulb;  // renders the light when set, else this object

    float nLevel = 0;
    bool active = false;
    float tBright = 0;
    float tDark = 1;

    void serialize(engine::FieldBinder& b) override;
    void update() override;

    // Gives the lamp its own copy of `mat`, at rest.
    void init(const std::shared_ptr<engine::Material>& mat);
    void blink(float v);
    void doStop();
    engine::Color color() const;

private:
    void apply(float t);
    std::shared_ptr<engine::Material> mat_;
};

}  // namespace pibo
