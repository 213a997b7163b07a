/*
 * Builds a scene object that carries a web view, gives the view its callbacks, loads the address
 * and fades the view in, then returns the object. The caller owns the result and may keep a weak
 * reference, which viewOf turns back into the view when it is needed later.
 */
#include "app/routine/WebPageOpener.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"
#include "engine/web/WebViewObject.h"

namespace pibo {

std::shared_ptr<engine::GameObject> WebPageOpener::open(const std::string& url, engine::GameObject* area) {
    auto obj = engine::GameObject::create("webviewobj");
    if (!obj) return nullptr;
    // The raw pointer is used just within this function; the component belongs to the object that
    // is returned.
    auto* view = obj->addComponent<engine::WebViewObject>();
    view->init({
        .pageFinished = [](const std::string&) { engine::Log::log("webview OnPageFinished>>>"); },
        .error = [](const std::string& e) { engine::Log::error("webview OnError>>> ", e); },
        .httpError = [](long status) { engine::Log::error("webview OnHttpError>>> ", status); },
        .shouldClose =
            [] {
                engine::Log::log("webview OnShouldClose");
                engine::WebViewObject::clearCache();
                return false;
            },
    });
    view->loadURL(url);
    view->show(kFadeSeconds, false, [] { engine::Log::log("webview completionHandler>>>"); });
    const auto& device = engine::Engine::current().device();
    const int w = device.screenWidth(), h = device.screenHeight();
    view->setFrame(0, 0, float(w), float(h));
    engine::Log::log("Screen.width=", w, ", Screen.height=", h);
    view->anchorTo(area);
    return obj;
}

// Gives null both when the object has gone and when it has no web view, so one null test covers
// the two cases.
engine::WebViewObject* WebPageOpener::viewOf(const std::weak_ptr<engine::GameObject>& obj) {
    engine::GameObject* o = engine::alive(obj);
    return o ? o->getComponent<engine::WebViewObject>() : nullptr;
}

}  // namespace pibo
