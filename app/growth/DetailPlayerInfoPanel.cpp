/*
 * Fills and shows the panel with the child's record. show() opens it first and then asks
 * PlayerInfo for a refresh, so old values stay visible until updateView() receives the new record.
 * updateView() also stores the numeric level, which showCharacterPanel() later hands to the
 * turntable. Widgets are weak references, and one that is gone is skipped while the others are
 * still filled.
 */
#include "app/growth/DetailPlayerInfoPanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/character/CharacterShowCtrl.h"
#include "app/growth/MiniPlayerInfoPanel.h"
#include "app/growth/PlayerInfo.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

std::optional<double> numberOf(const std::string& text) { return engine::lenientNumber(engine::Json(text)); }

// A bar at value / 100 (at most full) and its label: the value rounded up, with `suffix`.
void showValue(const std::weak_ptr<engine::Slider>& bar, const std::weak_ptr<engine::Text>& label,
               const std::string& text, const char* suffix) {
    // "36.2" sets the bar to 0.362 and the label to "37/100"; "120" gives a full bar but still
    // reads "120/100", because only the bar is capped.
    auto v = numberOf(text);
    if (!v) return;  // not a number: leave what is shown
    if (auto* s = engine::alive(bar)) s->setValue(std::min(float(*v) / 100.0f, 1.0f));
    if (auto* t = engine::alive(label)) t->setText(std::to_string(static_cast<long long>(std::ceil(*v))) + suffix);
}

}  // namespace

void DetailPlayerInfoPanel::serialize(engine::FieldBinder& b) {
    b("head", head)("userName", userName)("phase", phase)("stars", stars)("pCoin", pCoin)("hpBar", hpBar)(
        "hpValue", hpValue)("mpBar", mpBar)("mpValue", mpValue)("epBar", epBar)("epValue", epValue)("spValue", spValue)(
        "opValue", opValue)("characterPanel", characterPanel)("blackLayer", blackLayer)("panel", panel);
}

void DetailPlayerInfoPanel::start() {
    if (auto* turntable = engine::alive(characterPanel)) turntable->init();
}

engine::GameObject* DetailPlayerInfoPanel::view() {
    engine::GameObject* p = engine::alive(panel);
    return p ? p : gameObject();
}

void DetailPlayerInfoPanel::show() {
    view()->setActive(true);
    auto* info = PlayerInfo::Instance();
    if (!info) {
        engine::Log::error("DetailPlayerInfoPanel>>> no PlayerInfo in the scene");
        return;
    }
    // The refresh may answer after this panel is destroyed, so the callback holds a weak
    // reference. The cast is valid because the reference was made from this very object.
    std::weak_ptr<engine::Component> self = weak();
    info->refreshPlayerInfo([self](const PlayerData& data) {
        if (auto* me = engine::alive(self)) static_cast<DetailPlayerInfoPanel*>(me)->updateView(data);
    });
}

void DetailPlayerInfoPanel::hide() { view()->setActive(false); }

void DetailPlayerInfoPanel::updateView(const PlayerData& data) {
    // An avatar still loading for an earlier record is stopped first, or it could finish late and
    // replace the newer picture. An empty avatar starts no load.
    stopTask(avatarTask_);
    if (!data.avatar.empty()) avatarTask_ = MiniPlayerInfoPanel::loadAvatar(*this, head, data.avatar);
    if (auto* t = engine::alive(userName)) t->setText(data.realName);
    if (auto* t = engine::alive(phase)) t->setText(data.level);
    // A level that is not a number counts as 0 and lights no stars, though its text is still shown
    // as received.
    const long long lv = engine::lenientInteger(engine::Json(data.level)).value_or(0);
    setupStars(int(std::clamp<long long>(lv, INT16_MIN, INT16_MAX)));
    if (auto* t = engine::alive(pCoin)) t->setText(data.pcoin);
    showValue(hpBar, hpValue, data.hp, "/100");
    showValue(mpBar, mpValue, data.mp, "/100");
    showValue(epBar, epValue, data.ep, "/100");
    // The empty reference stands for a missing bar: these two attributes have only a label.
    showValue({}, spValue, data.sp, "");
    showValue({}, opValue, data.op, "");
    // Clamped before narrowing: 40000 becomes 32767, where a bare cast to int16_t would give
    // -25536.
    level = int16_t(std::clamp<long long>(lv, INT16_MIN, INT16_MAX));
}

void DetailPlayerInfoPanel::setupStars(int lv) {
    engine::GameObject* s = engine::alive(stars);
    if (!s) return;
    // Level 3 lights children 0 to 2 and turns the others off. The index is compared as int so
    // that a negative level lights none.
    for (size_t i = 0; i < s->childCount(); ++i) s->child(i)->setActive(int(i) < lv);
}

void DetailPlayerInfoPanel::showCharacterPanel() {
    if (auto* turntable = engine::alive(characterPanel)) turntable->show(level);
    if (auto* dark = engine::alive(blackLayer)) dark->setActive(true);
}

void DetailPlayerInfoPanel::hideCharacterPanel() {
    if (auto* turntable = engine::alive(characterPanel)) turntable->hide();
    if (auto* dark = engine::alive(blackLayer)) dark->setActive(false);
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::DetailPlayerInfoPanel)
ENGINE_HANDLER(pibo::DetailPlayerInfoPanel, show)
ENGINE_HANDLER(pibo::DetailPlayerInfoPanel, hide)
ENGINE_HANDLER(pibo::DetailPlayerInfoPanel, showCharacterPanel)
ENGINE_HANDLER(pibo::DetailPlayerInfoPanel, hideCharacterPanel)
