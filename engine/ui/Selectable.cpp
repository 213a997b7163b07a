/*
 * Answers whether a control may be operated; acceptsInput() adds the active state, ray cast
 * blocking and the event system's switch to what isInteractable() checks.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/FieldBinder.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"

namespace engine {

bool Selectable::isInteractable() const { return interactable_ && CanvasGroup::interactableAt(gameObject()); }

bool Selectable::acceptsInput() const {
    return isActiveAndEnabled() && isInteractable() && CanvasGroup::blocksRaycastsAt(gameObject()) &&
           EventSystem::inputEnabled();
}

void Selectable::serialize(FieldBinder& b) { b.field("interactable", interactable_); }

}  // namespace engine
