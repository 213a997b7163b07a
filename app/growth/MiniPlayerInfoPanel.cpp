#include "app/growth/MiniPlayerInfoPanel.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {
void showShare(const std::weak_ptr<engine::Slider>& slider, float value) {
    if (auto* s = engine::alive(slider)) s->setValue(std::min(value / 100.0f, 1.0f));
}

// Attribute texts that are not numbers leave their bar as it is.
void showAttribute(const std::weak_ptr<engine::Slider>& slider, const std::string& text) {
    if (auto v = engine::lenientNumber(engine::Json(text))) showShare(slider, static_cast<float>(*v));
}
}  // namespace

void MiniPlayerInfoPanel::serialize(engine::FieldBinder& b) {
    b("head", head)("userName", userName)("hp", hp)("mp", mp);
}

void MiniPlayerInfoPanel::updateHP(float value) { showShare(hp, value); }
void MiniPlayerInfoPanel::updateMP(float value) { showShare(mp, value); }

void MiniPlayerInfoPanel::updateView(const PlayerData& data) {
    if (auto* t = engine::alive(userName)) t->setText(data.realName);
    showAttribute(hp, data.hp);
    showAttribute(mp, data.mp);
    // Pictures from a URL need the image download, which the app does not have yet.
    if (!data.avatar.empty())
        engine::Log::warning("MiniPlayerInfoPanel>>> avatar not loaded: pictures from URLs are not supported yet");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::MiniPlayerInfoPanel)
