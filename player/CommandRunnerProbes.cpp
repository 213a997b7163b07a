// Commands that only look: where a target is on screen, the question stars, what the engine
// holds, the open web page.
#include "player/CommandRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "app/character/BodyPartCollider.h"
#include "app/conversation/AIController.h"
#include "engine/anim/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/SecretMasker.h"
#include "engine/net/HttpClient.h"
#include "engine/physics/SphereCollider.h"
#include "engine/task/TaskScheduler.h"
#include "engine/task/TimerQueue.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/RectTransform.h"
#include "engine/web/WebViewObject.h"
#include "host/DesktopHost.h"

namespace pibo::player {

// --- question stars and web pages -------------------------------------------------------------

Outcome CommandRunner::stars() {
    auto* ai = AIController::Instance();
    std::string list;
    // Joins two maps by name: the star objects and the question records. Stars that are gone or
    // hidden are passed over, while one without a record or title is still listed, with an empty
    // title.
    for (auto& [name, star] : ai->AIQuestContent) {
        engine::GameObject* o = engine::alive(star);
        if (!o || !o->activeInHierarchy()) continue;
        auto rec = ai->AIQuestData.find(name);
        const std::string title = rec != ai->AIQuestData.end() && rec->second.contains("title")
                                      ? engine::jsonText(rec->second["title"])
                                      : std::string();
        list += "\n  " + o->path() + ": " + title;
    }
    return done(list.empty() ? "no question star floats in the world" : "question stars:" + list);
}

// --- what the engine holds ----------------------------------------------------------------------

Outcome CommandRunner::stats() {
    // Takes one snapshot of live counts. Nothing is reset, so a leak shows as a number that keeps
    // growing between two calls.
    size_t objects = 0;
    engine_.scenes().walk(
        [&](engine::GameObject&) {
            ++objects;
            return false;  // go on through every object
        },
        true);
    // Stays -1 when the figure cannot be read, which keeps a failure distinct from a real size.
    long long residentKb = -1;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        long long size = 0, resident = 0;
        // The second field of statm is the resident size in pages. With pages of 4096 bytes, 2500
        // pages give 2500 * 4 = 10000 kB.
        if (std::fscanf(f, "%lld %lld", &size, &resident) == 2) residentKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
        std::fclose(f);
    }
    const engine::Json rec = {{"tasks", engine_.tasks().liveCount()},
                              {"timers", engine_.timers().pending()},
                              {"tweens", engine::TweenManager::of(engine_).activeCount()},
                              {"objects", objects},
                              {"requests", engine_.http().inFlight()},
                              {"rss_kb", residentKb}};
    // The same record goes to the event log and into the reply, so the two cannot disagree.
    engine_.events().record("stats", rec);
    return done("stats: " + rec.dump());
}

// Works on the first live web view the walk meets. "close" and "browser" act on it, and any other
// word gets a description. Replies that quote the address pass through the masker first, and a new
// reply must do the same.
Outcome CommandRunner::webPage(const std::string& what) {
    std::string said, error;
    engine::WebViewObject* view = nullptr;
    engine_.scenes().walk(
        [&](engine::GameObject& o) {
            if (auto* v = o.getComponent<engine::WebViewObject>(); v && !v->isDestroyed()) view = v;
            return view != nullptr;
        },
        false);
    if (!view) return refused("no web page is open");
    if (what == "close") {
        // The reply is put together before the close request, while the view still has its address
        // to read.
        said = engine::SecretMasker::shared().mask("the page " + view->url() + " asks to close");
        view->requestClose();
        return done(said);
    }
    if (what == "browser") {
        if (!host_.openInBrowser(view->url(), error)) return refused(error);
        return done(engine::SecretMasker::shared().mask("the system's browser opens " + view->url()));
    }
    const auto f = view->frame();
    char rect[96];
    std::snprintf(rect, sizeof rect, "%.0f %.0f %.0f %.0f", f.x, f.y, f.width, f.height);
    // The questionnaire's address carries the login token.
    return done(engine::SecretMasker::shared().mask("web page " + view->url() +
                                                    (view->pageLoaded() ? " (" + view->title() + ")" : " (loading)") +
                                                    " at " + rect + (view->visible() ? "" : ", hidden")));
}

// Gives the target's rectangle in screen coordinates, by one of four ways: a UI rectangle, a
// sphere, a body part's box, or a bare point for anything else. The four outputs count when it
// returns true; on false, error holds the reason and the outputs may be half filled.
bool CommandRunner::screenRect(const std::string& target, float& x0, float& y0, float& x1, float& y1,
                               std::string& error) {
    engine::GameObject* o = resolve(target, error);
    if (!o) return false;
    if (o->getComponent<engine::RectTransform>()) {
        const engine::UiRect r = engine::RectTransform::canvasRectOf(*o);
        const engine::Vec2 a = engine::RectTransform::canvasToScreen(r.min),
                           b = engine::RectTransform::canvasToScreen(r.max);
        x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        return true;
    }
    // A body part's box takes precedence: the sphere is not looked up when c is set.
    auto* c = o->getComponent<BodyPartCollider>();
    engine::Camera* cam = engine::Camera::main();
    // The camera is part of the condition, so a sphere without one falls through to the "no main
    // camera" error below.
    if (auto* s = c ? nullptr : o->getComponent<engine::SphereCollider>(); s && cam) {
        // A sphere: the square its middle and radius cover on the screen.
        const engine::Vec3 p = cam->worldToScreen(s->worldCenter());
        // The edge point is taken along the camera's own right axis, which keeps it at the depth
        // of the centre. If the centre lands at x 400 and the edge at 460, r is 60 and the square
        // spans 340 to 460.
        const engine::Vec3 right = cam->gameObject()->worldRotation() * engine::Vec3{1, 0, 0};
        const engine::Vec3 q = cam->worldToScreen(s->worldCenter() + right * s->worldRadius());
        // A point behind the camera can still project to ordinary x and y values, so depth
        // decides.
        if (p.z <= 0) {
            error = target + " is behind the camera";
            return false;
        }
        const float r = std::abs(q.x - p.x);
        x0 = p.x - r, y0 = p.y - r, x1 = p.x + r, y1 = p.y + r;
        return true;
    }
    if (!cam) {
        error = target + " cannot be seen: there is no main camera";
        return false;
    }
    if (!c) {
        // Any other object in the world (a prop, a lamp): the point where it stands.
        const engine::Vec3 p = cam->worldToScreen(o->worldPosition());
        if (p.z <= 0) {
            error = target + " is behind the camera";
            return false;
        }
        // The rectangle has no width or height here, which is a valid answer and no failure.
        x0 = x1 = p.x, y0 = y1 = p.y;
        return true;
    }
    const engine::Vec3 scale = o->lossyScale();
    // Starts inside out, so that the first corner sets all four edges.
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    // The three low bits of k choose the side on each axis: k = 5, binary 101, is +x, -y, +z.
    // Counting from 0 to 7 visits the eight corners of the box once.
    for (int k = 0; k < 8; ++k) {
        const engine::Vec3 local{(c->center.x + ((k & 1) ? 0.5f : -0.5f) * c->size.x) * scale.x,
                                 (c->center.y + ((k & 2) ? 0.5f : -0.5f) * c->size.y) * scale.y,
                                 (c->center.z + ((k & 4) ? 0.5f : -0.5f) * c->size.z) * scale.z};
        const engine::Vec3 p = cam->worldToScreen(o->worldPosition() + o->worldRotation() * local);
        // One corner behind the camera refuses the whole target, since its projection would spoil
        // the bounds.
        if (p.z <= 0) {
            error = target + " is behind the camera";
            return false;
        }
        // The result is the upright rectangle around the projected corners, so for a turned box it
        // takes in some screen the box does not cover.
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return true;
}

}  // namespace pibo::player
