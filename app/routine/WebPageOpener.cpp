/*
 * Creates a web view on an object of its own, starts the load and reports through a callback
 * whether the page arrived. A view opened hidden goes through the same set-up and is shown later
 * by reveal, which open itself uses when it is to show at once. Callers keep the object weakly and
 * get back to the view through viewOf.
 */
#include "app/routine/WebPageOpener.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"
#include "engine/web/WebViewObject.h"

namespace pibo {

std::shared_ptr<engine::GameObject> WebPageOpener::open(const std::string& url, engine::GameObject* area,
                                                        Loaded onLoaded, bool showNow) {
    auto obj = engine::GameObject::create("webviewobj");
    if (!obj) return nullptr;
    auto* view = obj->addComponent<engine::WebViewObject>();
    auto failed = std::make_shared<bool>(false);  // an error status comes before the page finishes
    // The handlers run after this function may have returned, so they capture by value and share
    // the failure flag. An HTTP error only sets it: after a 404 the page still finishes, and that
    // is when onLoaded gets false. A transport error is reported directly.
    view->init({
        .pageFinished =
            [onLoaded, failed](const std::string&) {
                engine::Log::log("webview OnPageFinished>>>");
                if (onLoaded) onLoaded(!*failed);
            },
        .error =
            [onLoaded](const std::string& e) {
                engine::Log::error("webview OnError>>> ", e);
                if (onLoaded) onLoaded(false);
            },
        .httpError =
            [failed](long status) {
                *failed = true;
                engine::Log::error("webview OnHttpError>>> ", status);
            },
        .shouldClose =
            [] {
                engine::Log::log("webview OnShouldClose");
                engine::WebViewObject::clearCache();
                return false;
            },
    });
    view->loadURL(url);
    if (showNow) reveal(*view);
    const auto& device = engine::Engine::current().device();
    const int w = device.screenWidth(), h = device.screenHeight();
    view->setFrame(0, 0, float(w), float(h));
    engine::Log::log("Screen.width=", w, ", Screen.height=", h);
    view->anchorTo(area);
    return obj;
}

void WebPageOpener::reveal(engine::WebViewObject& view) {
    view.show(kFadeSeconds, false, [] { engine::Log::log("webview completionHandler>>>"); });
}

// Null when the object was destroyed, so a caller can tell a view that is still there from one it
// has to open again.
engine::WebViewObject* WebPageOpener::viewOf(const std::weak_ptr<engine::GameObject>& obj) {
    engine::GameObject* o = engine::alive(obj);
    return o ? o->getComponent<engine::WebViewObject>() : nullptr;
}

}  // namespace pibo
