#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

// A post-processing volume reduced to its profile: effects by name, each with numbered float
// parameters that the renderer would read.
class PostProcessVolume : public Component {
public:
    std::vector<std::string> effects;            // effect names, in profile order
    std::vector<std::vector<float>> parameters;  // parameters of each effect

    void serialize(FieldBinder& b) override;
    // 0 when the effect or the parameter does not exist.
    float parameter(size_t effect, size_t index) const;
    // False (and nothing changes) when the effect or the parameter does not exist.
    bool setParameter(size_t effect, size_t index, float value);
};

}  // namespace engine
