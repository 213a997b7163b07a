/*
 * Registers the marker that GesturesMgr's capture rule looks for.
 */
#include "app/character/GesturesPass.h"

#include "engine/core/ComponentRegistry.h"

ENGINE_COMPONENT(pibo::GesturesPass)
