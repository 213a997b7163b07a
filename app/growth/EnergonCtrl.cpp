#include "app/growth/EnergonCtrl.h"

#include "app/growth/UserFirstInfo.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"
#include "engine/tween/TweenManager.h"

namespace pibo {

void EnergonCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("view", view);
}

engine::Text* EnergonCtrl::numTxt() {
    auto v = view.lock();
    auto* o = v ? v->find("num/Text") : nullptr;
    return o ? o->getComponent<engine::Text>() : nullptr;
}

engine::Image* EnergonCtrl::iconBar() {
    auto v = view.lock();
    auto* o = v ? v->find("icon_bar") : nullptr;
    return o ? o->getComponent<engine::Image>() : nullptr;
}

engine::GameObject* EnergonCtrl::iconLightning() {
    auto v = view.lock();
    return v ? v->find("icon_lightning") : nullptr;
}

void EnergonCtrl::showUI(bool b) {
    if (auto v = view.lock())
        v->setActive(b);
    else
        engine::Log::error("EnergonCtrl>>> no widget to show");
}

void EnergonCtrl::updateNum(int n) {
    if (auto* t = numTxt())
        t->setText(std::to_string(n));
    else
        engine::Log::error("EnergonCtrl>>> no block count label under the widget");
}

void EnergonCtrl::updateNumEat(int n) {
    float share = static_cast<float>(n) / MAX_COUNT;
    if (auto* bar = iconBar()) {
        engine::tweens().valueTo(
            bar, [](const engine::Image& i) { return i.fillAmount(); },
            [](engine::Image& i, float f) { i.setFillAmount(f); }, share, 0.5f);
    } else {
        engine::Log::error("EnergonCtrl>>> no day bar under the widget");
    }
    if (share == 1.0f)
        if (auto* lightning = iconLightning()) lightning->setActive(true);
}

void EnergonCtrl::updateFaceCoverByNumEat() {
    int eaten = UserFirstInfo::Instance() ? UserFirstInfo::Instance()->energonEat : 0;
    // The face cover is an emission on Pibo's cover material, which the scene does not provide yet.
    engine::Log::warning("EnergonCtrl>>> face cover not applied for ", eaten,
                         " blocks eaten: Pibo's cover material is not available");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::EnergonCtrl)
