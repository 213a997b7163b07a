#pragma once
#include "engine/core/Component.h"

namespace engine {

class GameObject;

// Alpha, interactability and ray-cast blocking for a subtree. The effective state of an
// object combines every enabled group at or above it (alpha multiplies, the flags AND) up to
// and including the first group that ignores its parents.
class CanvasGroup : public Component {
public:
    float alpha() const { return alpha_; }
    void setAlpha(float a);  // clamped to 0..1
    bool interactable() const { return interactable_; }
    void setInteractable(bool on) { interactable_ = on; }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void setBlocksRaycasts(bool on) { blocksRaycasts_ = on; }
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void setIgnoreParentGroups(bool on) { ignoreParentGroups_ = on; }

    void serialize(FieldBinder& b) override;

    static bool interactableAt(const GameObject* obj);
    static bool blocksRaycastsAt(const GameObject* obj);
    static float alphaAt(const GameObject* obj);

private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
