#include "app/growth/SignInCtrl.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace pibo {

void SignInCtrl::showup(int lv) {
    level = lv;
    if (auto* models = engine::Engine::current().scenes().find("player1-5"))
        if (lv >= 1)
            if (auto* model = models->child(static_cast<size_t>(lv - 1))) curPlr = model->weak();
    // The mood panel, its faces and the awards come with the sign-in view, which is not in the app yet.
    engine::Log::error("SignInCtrl>>> the sign-in view is not available; sign-in for level ", lv, " not shown");
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::SignInCtrl)
