/*
 * Fetches pages over HTTP into memory and tracks the state of a view over the scene: its address,
 * bytes, title, alpha and frame. Starting a load cancels the previous one, then runs a frame task
 * that suspends until the reply is in, stores the result and calls the owner's callbacks. Those
 * callbacks are looked up when they are due, so init belongs before loadURL. Loads, showing,
 * hiding and closing are written to the engine's event log, and fetched pages also go into one map
 * shared by all views.
 */
#include "engine/web/WebViewObject.h"

#include <algorithm>
#include <cctype>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

bool isWebAddress(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// The text between <title> and </title>, whitespace trimmed; tags matched without regard to case.
std::string titleOf(const std::string& html) {
    std::string lower = html;
    // Lowercasing byte by byte keeps the length, so offsets found in `lower` are valid in `html`.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The tag is searched without its ">" so that attributes may follow: `<title lang="en"> Hi
    // </title>` yields "Hi".
    size_t open = lower.find("<title");
    if (open == std::string::npos) return {};
    size_t start = lower.find('>', open);
    size_t end = start == std::string::npos ? std::string::npos : lower.find("</title>", start);
    if (end == std::string::npos) return {};
    std::string t = html.substr(start + 1, end - start - 1);
    const size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::map<std::string, std::string>& WebViewObject::cache() {
    static std::map<std::string, std::string> pages;
    return pages;
}

void WebViewObject::record(const char* what, const Json& fields) const {
    auto* eng = Engine::currentOrNull();
    if (!eng) return;
    Json rec = Json::object();
    rec["what"] = what;
    rec["object"] = gameObject() ? gameObject()->path() : std::string();
    // Copied last, so a field called "what" or "object" would replace the value set above.
    for (auto& [k, v] : fields.items()) rec[k] = v;
    eng->events().record("webview", rec);
}

void WebViewObject::loadURL(const std::string& url) {
    // The old task is stopped before its request is aborted; otherwise it could resume on the
    // aborted request and report that to the callbacks.
    stopTask(load_);
    if (request_ && !request_->isDone()) Engine::current().http().abort(request_);
    request_.reset();
    url_ = url;
    loaded_ = false;
    page_.clear();
    title_.clear();
    load_ = startTask(loadIE(url));
}

FrameTask WebViewObject::loadIE(std::string url) {
    record("load", {{"url", url}});
    if (!isWebAddress(url)) {
        record("error", {{"url", url}, {"error", "not a web address"}});
        if (callbacks_.error) callbacks_.error("not a web address: " + url);
        co_return;
    }
    loading_ = true;
    request_ = Engine::current().http().send(HttpRequest::get(url));
    // The task holds its own reference because loadURL and onDestroy reset `request_` while it may
    // still be waiting.
    auto req = request_;
    co_await waitFor(req);
    loading_ = false;
    if (req->isTransportError()) {
        record("error", {{"url", url}, {"error", req->error()}});
        if (callbacks_.error) callbacks_.error(req->error());
        co_return;
    }
    page_ = req->bytes();
    title_ = titleOf(page_);
    cache()[url] = page_;
    loaded_ = true;
    // A 404 passes the transport check: its body is kept and cached, httpError receives 404, and
    // pageFinished still follows.
    if (req->isHttpError() && callbacks_.httpError) callbacks_.httpError(req->responseCode());
    record("finished", {{"url", url}, {"status", req->responseCode()}, {"title", title_}});
    if (callbacks_.pageFinished) callbacks_.pageFinished(url);
}

void WebViewObject::show(double fadeSeconds, bool edgeTransition, std::function<void()> completion) {
    visible_ = true;
    edge_ = edgeTransition;
    record("show", {{"fade", fadeSeconds}, {"edge", edgeTransition}});
    // Zero or less skips the tween, so `completion` runs before show returns.
    if (fadeSeconds <= 0) {
        alpha_ = 1;
        if (completion) completion();
        return;
    }
    auto& tw = TweenManager::current();
    tw.value(this, alpha_, 1.0f, fadeSeconds, [](WebViewObject& v, float a) {
          v.alpha_ = a;
      }).onComplete(std::move(completion));
}

void WebViewObject::hide() {
    visible_ = false;
    alpha_ = 0;
    record("hide", Json::object());
}

void WebViewObject::setFrame(float x, float y, float width, float height) {
    // Dropping the anchor is what makes the explicit frame count, since frame() prefers a living
    // area.
    anchor_.reset();
    frame_ = {x, y, width, height};
}

void WebViewObject::anchorTo(GameObject* area) {
    if (!area) return;
    anchor_ = area->weak();
    const Frame f = frame();
    record("anchor", {{"area", area->path()}, {"frame", {f.x, f.y, f.width, f.height}}});
}

WebViewObject::Frame WebViewObject::frame() const {
    // Worked out afresh on each call. Screen corners (100, 50) and (300, 200) give {100, 50, 200,
    // 150}; a dead area, or one without a RectTransform, falls back to the last explicit frame.
    GameObject* area = alive(anchor_);
    if (!area || !area->getComponent<RectTransform>()) return frame_;
    const UiRect r = RectTransform::canvasRectOf(*area);
    const Vec2 lo = RectTransform::canvasToScreen(r.min), hi = RectTransform::canvasToScreen(r.max);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void WebViewObject::requestClose() {
    const bool allowed = !callbacks_.shouldClose || callbacks_.shouldClose();
    record("close_asked", {{"url", url_}, {"allowed", allowed}});
    if (allowed && gameObject()) engine::destroy(gameObject());
}

void WebViewObject::clearCache() {
    // Loaded views keep their own copy in `page_`, so their content stays readable.
    cache().clear();
    if (auto* eng = Engine::currentOrNull()) eng->events().record("webview", {{"what", "cache_cleared"}});
}

void WebViewObject::onDestroy() {
    if (request_ && !request_->isDone())
        if (auto* eng = Engine::currentOrNull()) eng->http().abort(request_);
    request_.reset();
    record("destroyed", {{"url", url_}});
}

ENGINE_COMPONENT(WebViewObject)

}  // namespace engine
