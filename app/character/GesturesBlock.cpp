/*
 * Registers the marker with the engine; it has no behaviour.
 */
#include "app/character/GesturesBlock.h"

#include "engine/core/ComponentRegistry.h"

ENGINE_COMPONENT(pibo::GesturesBlock)
