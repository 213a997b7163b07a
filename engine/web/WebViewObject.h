#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/json/JsonFwd.h"
#include "engine/task/FrameTask.h"

namespace engine {

class HttpRequest;
class RectTransform;

// An embedded browser view over the scene, as a component on its own object. The page is
// fetched over HTTP; once its reply is in, the page has finished loading. Scripts are not run
// and nothing is painted here: what the page is (address, title, bytes) is kept for whoever
// draws or inspects the view. A page's own request to close (its script calling
// window.close()) reaches `requestClose`, and the owner decides whether the view goes.
class WebViewObject : public Component {
public:
    struct Callbacks {
        std::function<void(const std::string& url)> pageFinished;
        // The page could not be fetched at all (no reply).
        std::function<void(const std::string& error)> error;
        // The page arrived with an HTTP status of 400 or more (it still finishes loading).
        std::function<void(long status)> httpError;
        // The page asks to close; true lets the view destroy itself. Without it, it may.
        std::function<bool()> shouldClose;
    };

    struct Frame {
        float x = 0, y = 0, width = 0, height = 0;  // screen pixels, origin lower left
    };

    void init(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Starts fetching `url` (http or https); a load in progress is abandoned.
    void loadURL(const std::string& url);
    // Shows the view, fading its alpha in over `fadeSeconds` (0: at once); `edgeTransition`
    // would slide it in from an edge. `completion` runs when it is fully shown.
    void show(double fadeSeconds, bool edgeTransition, std::function<void()> completion = {});
    void hide();
    // The view's frame in screen pixels.
    void setFrame(float x, float y, float width, float height);
    // From now on the frame follows the screen rect of `area` while it lives.
    void anchorTo(GameObject* area);
    // The page's script asks to close the view.
    void requestClose();
    // Empties the browser's cache of fetched pages (shared by every view, as on a device).
    static void clearCache();
    static size_t cachedPages() { return cache().size(); }

    const std::string& url() const { return url_; }
    bool loading() const { return loading_; }
    bool pageLoaded() const { return loaded_; }
    const std::string& page() const { return page_; }
    // The text of the page's <title>, empty without one.
    const std::string& title() const { return title_; }
    bool visible() const { return visible_; }
    float alpha() const { return alpha_; }
    bool edgeTransition() const { return edge_; }
    Frame frame() const;

    void onDestroy() override;

private:
    FrameTask loadIE(std::string url);
    void record(const char* what, const Json& fields) const;
    static std::map<std::string, std::string>& cache();

    Callbacks callbacks_;
    std::string url_;
    std::string page_;
    std::string title_;
    bool loading_ = false;
    bool loaded_ = false;
    bool visible_ = false;
    bool edge_ = false;
    float alpha_ = 0;
    Frame frame_;
    std::weak_ptr<GameObject> anchor_;
    TaskHandle load_;
    std::shared_ptr<HttpRequest> request_;
};

}  // namespace engine
