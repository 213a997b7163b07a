#include "app/growth/ExpTimeMgr.h"

#include "engine/core/ComponentRegistry.h"

ENGINE_COMPONENT(pibo::ExpTimeMgr)
