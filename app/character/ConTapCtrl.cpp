#include "app/character/ConTapCtrl.h"

#include "engine/core/ComponentRegistry.h"

namespace pibo {

void ConTapCtrl::OnConTap() {
    ++count;
    // Re-arming the name replaces the pending clear.
    invoke("Clear", kSeriesGapSeconds, [this] { Clear(); });
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::ConTapCtrl)
