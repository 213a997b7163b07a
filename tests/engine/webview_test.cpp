// The web view stand-in against a page server on loopback: the page is fetched over HTTP and its
// load finishing is what reports it, a page's own request to close goes to the owner, the shared
// cache empties, and a view destroyed mid-load reports nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/web/WebViewObject.h"
#include "support/TempDir.h"
#include "support/loopback_server.h"

using namespace engine;
using testsupport::LoopbackServer;

namespace {

// Gives a test its own engine on a temporary config directory and its own HTTP server. The route
// handlers run on the server's threads while the test ticks the engine, so a page load needs both
// ticks and real time, which runUntil supplies. Members are destroyed in reverse order, so the
// engine goes before the server and the directory it was built on.
class WebViewTest : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer srv;
    std::unique_ptr<Engine> eng;
    // Counted up on a server thread and read by the test, hence atomic; slowGo below crosses
    // threads the other way.
    std::atomic<int> hits{0};
    std::atomic<bool> slowGo{false};

    // The routes are registered before the server starts, and the scene file is written before
    // loadScene asks for it. The page cache is reached through static functions rather than this
    // engine, so it is emptied here to make cachedPages() count from zero.
    void SetUp() override {
        srv.server.Get("/game/", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            // The title test expects the bare text back, so the tag has to be matched whatever its
            // case and the blanks around the text trimmed.
            res.set_content("<html><head><TITLE> Pibo跳天梯 </TITLE></head><body>跳!</body></html>", "text/html");
        });
        srv.server.Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<title>Not here</title>", "text/html");
        });
        srv.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
            // Waits for slowGo in 400 steps of 5 ms at the most, about 2 seconds, so the reply can
            // be held back without hanging the server when a test stops early.
            for (int i = 0; i < 400 && !slowGo; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("<title>late</title>", "text/html");
        });
        ASSERT_TRUE(srv.start());
        dir.write("scenes/Main.json", R"({"objects": [
            {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
             "children": [{"name": "Area", "components": [{"type": "RectTransform", "sizeDelta": [400, 300],
                                                           "anchoredPosition": [100, -50]}]}]}]})");
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
        ASSERT_TRUE(eng->scenes().loadScene("Main"));
        WebViewObject::clearCache();
    }
    // Runs before the members are destroyed, so a /slow handler still waiting returns at its next
    // check instead of sitting out its 2 seconds.
    void TearDown() override { slowGo = true; }

    // The local handle to the object is dropped on return and the scene keeps the view alive. The
    // plain pointer is good until the object is destroyed and the engine has ticked.
    WebViewObject* makeView(WebViewObject::Callbacks cb) {
        auto obj = GameObject::create("webviewobj");
        auto* v = obj->addComponent<WebViewObject>();
        v->init(std::move(cb));
        return v;
    }
    // Ticks until `pred` holds, with real time for the page server to answer.
    bool runUntil(const std::function<bool()>& pred) {
        // A condition that already holds costs no tick. Otherwise this gives up after 3000 rounds,
        // which is 50 seconds of engine time but only a few of real time. The condition is
        // evaluated again for the return value, so it must have no side effects.
        for (int i = 0; i < 3000 && !pred(); ++i) {
            eng->tick(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
};

TEST_F(WebViewTest, APageFinishesLoadingWhenItsReplyIsInAndKeepsItsTitle) {
    std::vector<std::string> finished;
    WebViewObject::Callbacks cb;
    cb.pageFinished = [&](const std::string& url) { finished.push_back(url); };
    auto* v = makeView(cb);
    v->loadURL(srv.url("/game/"));
    // loadURL marks the view as loading at once, but the reply is delivered during later ticks, so
    // no callback can have run here.
    EXPECT_TRUE(v->loading());
    EXPECT_TRUE(finished.empty()) << "nothing has been fetched yet";
    ASSERT_TRUE(runUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<std::string>{srv.url("/game/")});
    EXPECT_EQ(hits.load(), 1);
    EXPECT_TRUE(v->pageLoaded());
    EXPECT_EQ(v->title(), "Pibo跳天梯");
    EXPECT_EQ(WebViewObject::cachedPages(), 1u);
    auto rec = eng->events().last("webview");
    ASSERT_TRUE(rec);
    EXPECT_EQ((*rec)["what"], "finished");
    EXPECT_EQ((*rec)["status"], 200);
}

TEST_F(WebViewTest, LoadFailures) {
    // An error page still finishes loading; no reply at all, or an address that is not a web
    // page, reports an error and never finishes.
    struct Case {
        std::string url;
        // Chooses the expected outcome: exactly one pageFinished and no error, or the reverse.
        bool finishes;
        long status;
    } cases[] = {{srv.url("/missing"), true, 404},
                 {"http://127.0.0.1:1/nothing", false, 0},
                 {"file:///etc/passwd", false, 0},
                 {"javascript:alert(1)", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        int finished = 0, errors = 0;
        // Stays 0 unless httpError is called, which is what the cases without any HTTP reply
        // expect.
        long status = 0;
        WebViewObject::Callbacks cb;
        cb.pageFinished = [&](const std::string&) { ++finished; };
        cb.error = [&](const std::string&) { ++errors; };
        cb.httpError = [&](long s) { status = s; };
        auto* v = makeView(cb);
        v->loadURL(c.url);
        ASSERT_TRUE(runUntil([&] { return finished + errors > 0; }));
        EXPECT_EQ(finished, c.finishes ? 1 : 0);
        EXPECT_EQ(errors, c.finishes ? 0 : 1);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(v->pageLoaded(), c.finishes);
        // The callbacks refer to this round's local counters, so the view is destroyed, and the
        // tick carries that out, before those go out of scope.
        destroy(v->gameObject());
        eng->tick(1.0 / 60);
    }
}

TEST_F(WebViewTest, APageThatAsksToCloseStaysWhenTheOwnerRefuses) {
    int asked = 0;
    bool allow = false;
    WebViewObject::Callbacks cb;
    cb.shouldClose = [&] {
        ++asked;
        return allow;
    };
    auto* v = makeView(cb);
    // A weak handle can still be asked about the object after the second close has destroyed it,
    // when v may no longer be used.
    std::weak_ptr<GameObject> obj = v->gameObject()->weak();
    v->loadURL(srv.url("/game/"));
    ASSERT_TRUE(runUntil([&] { return v->pageLoaded(); }));
    v->requestClose();
    eng->tick(1.0 / 60);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(alive(obj), nullptr) << "refused: the view stays";
    EXPECT_TRUE(v->pageLoaded());

    allow = true;
    v->requestClose();
    eng->tick(1.0 / 60);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(alive(obj), nullptr);
    // At least the finished load and the destruction have been recorded by now.
    ASSERT_GE(eng->events().ofKind("webview").size(), 2u);
    EXPECT_EQ(eng->events().last("webview").value()["what"], "destroyed");
}

TEST_F(WebViewTest, TheCacheIsSharedAndClearedForEveryView) {
    auto* a = makeView({});
    auto* b = makeView({});
    a->loadURL(srv.url("/game/"));
    b->loadURL(srv.url("/missing"));
    ASSERT_TRUE(runUntil([&] { return a->pageLoaded() && b->pageLoaded(); }));
    // The 404 page counts as well: a page that finished loading is cached whatever its status.
    EXPECT_EQ(WebViewObject::cachedPages(), 2u);
    WebViewObject::clearCache();
    EXPECT_EQ(WebViewObject::cachedPages(), 0u);
    EXPECT_TRUE(a->pageLoaded()) << "a shown page is not unloaded by clearing the cache";
}

TEST_F(WebViewTest, AViewDestroyedWhileLoadingAbortsItsRequestAndReportsNothing) {
    int finished = 0, errors = 0;
    WebViewObject::Callbacks cb;
    cb.pageFinished = [&](const std::string&) { ++finished; };
    cb.error = [&](const std::string&) { ++errors; };
    auto* v = makeView(cb);
    v->loadURL(srv.url("/slow"));
    // The request is in flight after this one tick, while the server is still holding the reply
    // back.
    eng->tick(1.0 / 60);
    EXPECT_EQ(eng->http().inFlight(), 1u);
    destroy(v->gameObject());
    eng->tick(1.0 / 60);
    EXPECT_EQ(eng->http().inFlight(), 0u);
    // Lets the server answer, then ticks a further second so that a callback wrongly left behind
    // would have time to show up.
    slowGo = true;
    for (int i = 0; i < 60; ++i) eng->tick(1.0 / 60);
    EXPECT_EQ(finished + errors, 0);
}

TEST_F(WebViewTest, ShowFadesInAndTheFrameFollowsItsAnchorArea) {
    auto* v = makeView({});
    bool shown = false;
    v->show(0.4, false, [&] { shown = true; });
    EXPECT_TRUE(v->visible());
    EXPECT_FALSE(v->edgeTransition());
    // 12 frames are 0.2 s, halfway through the 0.4 s fade, so the bounds on alpha are wide. 11
    // more make 23 frames or 0.383 s, and the last 2 make 25 frames or 0.417 s, just past the end.
    for (int i = 0; i < 12; ++i) eng->tick(1.0 / 60);
    EXPECT_GT(v->alpha(), 0.2f);
    EXPECT_LT(v->alpha(), 0.95f);
    for (int i = 0; i < 11; ++i) eng->tick(1.0 / 60);
    EXPECT_FALSE(shown) << "0.38 s: still fading";
    for (int i = 0; i < 2; ++i) eng->tick(1.0 / 60);
    EXPECT_TRUE(shown);
    EXPECT_FLOAT_EQ(v->alpha(), 1.0f);

    v->setFrame(0, 0, 1080, 1920);
    EXPECT_FLOAT_EQ(v->frame().width, 1080);
    GameObject* area = eng->scenes().find("Canvas/Area");
    v->anchorTo(area);
    const Vec2 screen = Canvas::screenSize();
    auto f = v->frame();
    EXPECT_FLOAT_EQ(f.width, 400);
    EXPECT_FLOAT_EQ(f.height, 300);
    // The area's position is measured from the screen's centre, while the frame gives its corner
    // with the lowest x and y, so half the size is taken off. On a 1000 by 1000 screen that is 500
    // + 100 - 200 = 400 across and 500 - 50 - 150 = 300 up.
    EXPECT_FLOAT_EQ(f.x, screen.x / 2 + 100 - 200);
    EXPECT_FLOAT_EQ(f.y, screen.y / 2 - 50 - 150);
    area->getComponent<RectTransform>()->setAnchoredPosition({0, 0});
    EXPECT_FLOAT_EQ(v->frame().x, screen.x / 2 - 200) << "the frame follows the area";
    destroy(area);
    eng->tick(1.0 / 60);
    EXPECT_FLOAT_EQ(v->frame().width, 1080) << "without its area the view keeps its own frame";
}

}  // namespace
