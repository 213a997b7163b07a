/*
 * Keeps shared materials and, slot by slot, private copies that material() makes on demand.
 * effectiveMaterial() prefers the copy, so replacing a shared material has to drop the copy that
 * would hide it.
 */
#include "engine/anim/Renderer.h"

#include "engine/core/ComponentRegistry.h"

ENGINE_COMPONENT(engine::Renderer)

namespace engine {

void Renderer::serialize(FieldBinder& b) {
    b.field("materials", shared_);
    if (b.reading()) instances_.clear();
}

std::shared_ptr<Material> Renderer::sharedMaterial() const { return shared_.empty() ? nullptr : shared_[0]; }

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (shared_.empty())
        shared_.push_back(std::move(m));
    else
        shared_[0] = std::move(m);
    // Only slot 0 changed, so copies in other slots survive.
    if (!instances_.empty()) instances_[0] = nullptr;
}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> ms) {
    shared_ = std::move(ms);
    instances_.clear();
}

std::shared_ptr<Material> Renderer::material(size_t i) {
    if (i >= shared_.size() || !shared_[i]) return nullptr;
    // instances_ stays empty until a copy is asked for, so it must grow before slot i is indexed.
    if (instances_.size() < shared_.size()) instances_.resize(shared_.size());
    if (!instances_[i]) instances_[i] = shared_[i]->clone(shared_[i]->name() + " (Instance)");
    return instances_[i];
}

std::shared_ptr<Material> Renderer::effectiveMaterial(size_t i) const {
    if (i < instances_.size() && instances_[i]) return instances_[i];
    return i < shared_.size() ? shared_[i] : nullptr;
}

}  // namespace engine
