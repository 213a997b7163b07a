#pragma once
#include <functional>
#include <memory>
#include <string>

namespace engine {
class GameObject;
class WebViewObject;
}  // namespace engine

namespace pibo {

// How the mini-games and the questionnaire open a page: a web view on its own scene object,
// faded in, as large as the screen and then anchored to an area of the app's frame. A page
// that asks to close is refused (its cache cleared); only the app's close button closes it.
class WebPageOpener {
public:
    static constexpr double kFadeSeconds = 0.4;

    // Whether the page arrived as a page (no transport error, no HTTP error status).
    using Loaded = std::function<void(bool ok)>;

    // The web view's object ("webviewobj"), or null when none could be made. With `showNow`
    // false the view loads unseen until `reveal`.
    static std::shared_ptr<engine::GameObject> open(const std::string& url, engine::GameObject* area,
                                                    Loaded onLoaded = {}, bool showNow = true);
    static void reveal(engine::WebViewObject& view);
    static engine::WebViewObject* viewOf(const std::weak_ptr<engine::GameObject>& obj);
};

}  // namespace pibo
