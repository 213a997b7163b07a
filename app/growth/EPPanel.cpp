#include "app/growth/EPPanel.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"

namespace pibo {

void EPPanel::serialize(engine::FieldBinder& b) { b("ep", ep); }

void EPPanel::updateView(const PlayerData& data) {
    auto* bar = engine::alive(ep);
    auto value = engine::lenientNumber(engine::Json(data.ep));
    if (bar && value) bar->setValue(std::min(static_cast<float>(*value) / 100.0f, 1.0f));
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::EPPanel)
