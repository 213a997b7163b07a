#include "app/growth/PlayerPCoinCtrl.h"

#include "app/growth/DecimalText.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/log/Log.h"

namespace pibo {

void PlayerPCoinCtrl::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("view", view);
}

engine::Text* PlayerPCoinCtrl::numTxt() {
    auto v = view.lock();
    auto* o = v ? v->find("Text") : nullptr;
    return o ? o->getComponent<engine::Text>() : nullptr;
}

void PlayerPCoinCtrl::updateNum(float num) {
    if (auto* t = numTxt())
        t->setText(DecimalText::of(num));
    else
        engine::Log::error("PlayerPCoinCtrl>>> no coin label under the widget");
}

void PlayerPCoinCtrl::setPosX(float x) {
    auto& p = gameObject()->transform.localPosition;
    p = {x, p.y, 0};
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::PlayerPCoinCtrl)
