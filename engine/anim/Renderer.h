#pragma once
#include <memory>
#include <vector>

#include "engine/anim/Material.h"
#include "engine/core/Component.h"

namespace engine {

// Draws its object with a list of materials. The shared materials are the library's (every
// renderer naming one sees its changes); material() gives this renderer a private copy.
class Renderer : public Component {
public:
    void serialize(FieldBinder& b) override;

    std::shared_ptr<Material> sharedMaterial() const;
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return shared_; }
    void setSharedMaterial(std::shared_ptr<Material> m);
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> ms);

    // The private copy of material slot `i`, made on first use ("name (Instance)").
    std::shared_ptr<Material> material(size_t i = 0);
    size_t materialCount() const { return shared_.size(); }
    bool hasInstance(size_t i = 0) const { return i < instances_.size() && instances_[i]; }
    // What slot `i` draws with: the private copy when there is one.
    std::shared_ptr<Material> effectiveMaterial(size_t i = 0) const;

private:
    std::vector<std::shared_ptr<Material>> shared_;
    std::vector<std::shared_ptr<Material>> instances_;
};

}  // namespace engine
