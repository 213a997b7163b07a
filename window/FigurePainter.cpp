/*
 * Draws a cartoon figure over the places where the 3D model's body parts can be hit. draw() takes
 * the hit areas from parts() as window rectangles, reads the model's animators, scene objects and
 * materials into a Pose, and gives both to drawFigure(), which ends with drawFace(). portrait()
 * skips the scene and feeds drawFigure() fixed proportions and a happy pose. Between frames the
 * painter remembers the dimmest emission seen for each material name, so that a glow can be
 * measured against it.
 */
#include "window/FigurePainter.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/anim/Camera.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/anim/Renderer.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldBinder.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "window/TextCache.h"

namespace pibo::window {

namespace {

constexpr float kPi = 3.14159265358979f;
using engine::Color;
using engine::Vec2;
using engine::Vec3;

Color mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color withAlpha(Color c, float a) {
    c.a = a;
    return c;
}
// The strongest channel counts, so zero means black, which the code below takes as no emission.
float brightness(const Color& c) { return std::max({c.r, c.g, c.b}); }
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The level model shown: the first active child whose name is short or names the custom model.
engine::GameObject* currentModel(engine::GameObject& root) {
    for (auto& c : root.children())
        if (c->activeSelf() && (c->name().size() < 3 || has(c->name(), "custom"))) return c.get();
    return nullptr;
}

// A missing object or animator gives an empty name, so callers can pass on a null child without
// testing it.
std::string stateOf(engine::GameObject* o) {
    if (!o) return {};
    auto* a = o->getComponent<engine::Animator>();
    return a ? a->currentState(0) : std::string();
}

double timeOf(engine::GameObject* o) {
    auto* a = o ? o->getComponent<engine::Animator>() : nullptr;
    return a ? a->getCurrentState(0).time : 0;
}

// The face controller of a figure: its child that carries an animator of its own.
engine::GameObject* faceOf(engine::GameObject* figure) {
    if (!figure) return nullptr;
    for (auto& c : figure->children())
        if (c->getComponent<engine::Animator>()) return c.get();
    return nullptr;
}

}  // namespace

// The result is empty when the root, the model or the main camera is missing. modelOut is written
// only once all three are found, so the caller must set it to null first.
std::vector<FigurePainter::Part> FigurePainter::parts(engine::Engine& e, const Projection& proj,
                                                      engine::GameObject** modelOut) const {
    std::vector<Part> out;
    engine::GameObject* root = e.scenes().find(look_.characterRoot);
    if (!root || !root->activeInHierarchy()) return out;
    engine::GameObject* model = currentModel(*root);
    engine::Camera* cam = engine::Camera::main();
    if (!model || !cam) return out;
    if (modelOut) *modelOut = model;
    std::vector<engine::GameObject*> stack{model};
    while (!stack.empty()) {
        engine::GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        // Children go on the stack in reverse so that they come off in their own order. That order
        // matters: drawFigure() keeps the first head and the first body it meets. An inactive
        // object is skipped together with everything below it.
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(it->get());
        engine::Component* c = o->getComponentByTypeName("BodyPartCollider");
        if (!c || !c->isActiveAndEnabled()) continue;
        // The hit area as authored: its serialized centre and size in the object's space.
        engine::Json data = engine::Json::object();
        // The collider is known here only as a Component found by its type name, so its fields are
        // read by letting it serialize itself into JSON.
        engine::FieldBinder w(engine::FieldBinder::Mode::Write, data, nullptr);
        c->serialize(w);
        const auto centre = data.value("center", std::vector<float>{0, 0, 0});
        const auto size = data.value("size", std::vector<float>{0.2f, 0.2f, 0.2f});
        if (centre.size() != 3 || size.size() != 3) continue;
        const Vec3 scale = o->lossyScale();
        const engine::Mat3 rot = o->worldRotation();
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        bool visible = true;
        // Each bit of k picks a side on one axis: k = 5 is +x, -y, +z. The rectangle around the
        // eight projected corners covers the box however it is turned, and min and max hold
        // whichever way the window's axes run.
        for (int k = 0; k < 8; ++k) {
            const Vec3 local{(centre[0] + ((k & 1) ? 0.5f : -0.5f) * size[0]) * scale.x,
                             (centre[1] + ((k & 2) ? 0.5f : -0.5f) * size[1]) * scale.y,
                             (centre[2] + ((k & 4) ? 0.5f : -0.5f) * size[2]) * scale.z};
            const Vec3 s = cam->worldToScreen(o->worldPosition() + rot * local);
            // One corner at or behind the camera drops the whole part, since its projection could
            // not bound the box.
            if (s.z <= 0) visible = false;
            const Vec2 wpt = proj.fromScreen({s.x, s.y});
            minX = std::min(minX, wpt.x);
            maxX = std::max(maxX, wpt.x);
            minY = std::min(minY, wpt.y);
            maxY = std::max(maxY, wpt.y);
        }
        if (!visible) continue;
        out.push_back({data.value("part", std::string()), minX, minY, maxX - minX, maxY - minY});
    }
    return out;
}

FigurePainter::Pose FigurePainter::pose(engine::Engine& e, engine::GameObject& model) {
    Pose p;
    p.model = model.name();
    // The rigs are told apart by position alone: child 0 of the model is the head rig and child 1
    // the body rig, and inside the head rig child 0 is the normal figure and child 1 the happy
    // one. Reordering them in the scene changes what is read here.
    engine::GameObject* headRig = model.child(0);
    engine::GameObject* bodyRig = model.child(1);
    engine::GameObject* normal = headRig ? headRig->child(0) : nullptr;
    engine::GameObject* happy = headRig ? headRig->child(1) : nullptr;
    // Read from the normal figure in every case, because the body rig takes its emotion from there
    // too while the head rig is inactive.
    const std::string face = stateOf(faceOf(normal));
    engine::GameObject* playing = nullptr;
    if (headRig && headRig->activeInHierarchy()) {
        if (happy && happy->activeInHierarchy()) {
            playing = happy;
            p.emotion = "happy";
        } else {
            playing = normal;
            // "blink" matches no branch in drawFace(), so it ends in the plain eyes and mouth.
            p.emotion = face.empty() ? "blink" : face;
        }
    } else if (bodyRig && bodyRig->activeInHierarchy()) {
        playing = bodyRig;
        p.emotion = face.empty() ? "blink" : face;
    }
    p.clip = stateOf(playing);
    p.clipTime = timeOf(playing);
    for (const auto& s : look_.lyingStates) p.lying = p.lying || p.clip == s;
    auto anyActive = [&](const std::vector<std::string>& paths) {
        for (const auto& path : paths)
            if (auto* o = e.scenes().find(path); o && o->activeInHierarchy()) return true;
        return false;
    };
    p.sleeping = anyActive(look_.sleepObjects);
    p.hearts = anyActive(look_.heartObjects);
    if (!look_.evolution.empty())
        if (auto* o = e.scenes().find(look_.evolution))
            if (auto* d = o->getComponent<engine::PlayableDirector>())
                p.evolving = d->isActiveAndEnabled() && d->isPlaying();
    // Emission of what the model draws with: the brightest material, and the face cover.
    if (playing)
        if (auto* r = playing->getComponent<engine::Renderer>())
            for (size_t i = 0; i < r->materialCount(); ++i) {
                auto m = r->effectiveMaterial(i);
                if (!m || !m->hasColor("_EmissionColor")) continue;
                const Color c = m->getColor("_EmissionColor");
                const float b = brightness(c);
                // The first sight of a material sets its rest to the present brightness, so its
                // rise starts at 0. A dimmer value seen later lowers the rest for good.
                auto [it, fresh] = restingEmission_.try_emplace(m->name(), b);
                if (!fresh) it->second = std::min(it->second, b);
                if (has(m->name(), "cover")) p.cover = c;
                if (b > brightness(p.emission)) p.emission = c;
                // The rise is relative: a rest of 0.4 and a brightness of 0.6 give 0.5. A material
                // that has been black has no rise, which also avoids dividing by zero.
                if (it->second > 0) p.emissionRise = std::max(p.emissionRise, b / it->second - 1);
            }
    return p;
}

void FigurePainter::draw(engine::Engine& e, Painter& painter, const Projection& proj, double t) {
    engine::GameObject* model = nullptr;
    auto ps = parts(e, proj, &model);
    if (ps.empty() || !model) return;
    drawFigure(painter, ps, pose(e, *model), t);
}

// The figure is laid out in a space 1.4 wide and 2.1 high, scaled by the tighter side and centred.
// A box of 140 x 420 gives u = 100 and leaves 105 above and below.
void FigurePainter::portrait(Painter& p, float x, float y, float w, float h, const std::string& model, double t) {
    // Hit areas in the proportions of the model in the world, fitted to the box.
    const float u = std::min(w / 1.4f, h / 2.1f), cx = x + w / 2, top = y + (h - 2.1f * u) / 2;
    const std::vector<Part> parts = {
        {"head", cx - 0.5f * u, top, u, 0.85f * u},
        {"body", cx - 0.38f * u, top + 0.85f * u, 0.76f * u, 0.8f * u},
        {"hand", cx - 0.62f * u, top + 0.95f * u, 0.22f * u, 0.45f * u},
        {"hand", cx + 0.4f * u, top + 0.95f * u, 0.22f * u, 0.45f * u},
        {"foot", cx - 0.32f * u, top + 1.65f * u, 0.28f * u, 0.4f * u},
        {"foot", cx + 0.04f * u, top + 1.65f * u, 0.28f * u, 0.4f * u},
    };
    Pose pose;
    pose.model = model;
    pose.emotion = "happy";
    drawFigure(p, parts, pose, t);
}

void FigurePainter::drawFigure(Painter& p, const std::vector<Part>& partsIn, const Pose& pose, double t) {
    const WindowLook::Figure& fig = look_.figure(pose.model);
    // The moves below change this copy, not the caller's hit areas. The head, body, hand and foot
    // pointers point into it, so it must not grow or be reordered after they are taken.
    std::vector<Part> parts = partsIn;
    const Part* head = nullptr;
    const Part* body = nullptr;
    std::vector<Part*> hands, feet;
    for (auto& q : parts) {
        if (q.part == "head" && !head)
            head = &q;
        else if (q.part == "body" && !body)
            body = &q;
        else if (q.part == "hand")
            hands.push_back(&q);
        else if (q.part == "foot")
            feet.push_back(&q);
    }
    // Everything is placed relative to these two; hands and feet may be missing.
    if (!head || !body) return;
    // Sorting by centre makes index 1 the hand or foot further right in the window, whatever order
    // the scene had them in.
    std::sort(hands.begin(), hands.end(), [](Part* a, Part* b) { return a->cx() < b->cx(); });
    std::sort(feet.begin(), feet.end(), [](Part* a, Part* b) { return a->cx() < b->cx(); });
    // The ground line and the head height are taken before any move, so a kick or a hop does not
    // shift the shadow.
    float bottom = body->y + body->h;
    for (auto* f : feet) bottom = std::max(bottom, f->y + f->h);
    const float unit = head->h;  // one head height: the scale of every move below

    // Motion: small moves of the parts inside their hit areas, so the figure stays where it is hit.
    const float ct = float(pose.clipTime);
    const std::string& clip = pose.clip;
    // Breathing runs on the caller's clock, one breath in about 2.9 s, while the moves below
    // follow the clip's own time. A smaller y is higher up.
    float bobY = std::sin(float(t) * 2.2f) * unit * 0.02f;  // breathing
    float shakeX = 0;
    // The search is case-sensitive, and "appy" catches both spellings. A hop takes 0.625 s and
    // lifts by up to 12 px for a head 100 px high.
    if (has(clip, "Jump") || has(clip, "jump") || has(clip, "appy") || pose.emotion == "happy")
        bobY -= std::abs(std::sin(ct * kPi * 1.6f)) * unit * 0.12f;
    if (has(clip, "Angry") || pose.emotion == "angry") shakeX = std::sin(ct * 40) * unit * 0.03f;
    // Fear replaces the shake of anger rather than adding to it.
    if (has(clip, "Fear") || pose.emotion == "fear") shakeX = std::sin(ct * 70) * unit * 0.02f;
    const bool sad = has(clip, "Sad") || has(clip, "sad") || pose.emotion == "sad";
    if (!pose.lying)
        for (auto& q : parts) {
            // Every part shakes sideways, but only head and hands take the full bob and the body
            // half of it. The feet get none, so they stay on the ground.
            q.x += shakeX;
            if (q.part == "head" || q.part == "hand")
                q.y += bobY + (sad ? unit * 0.04f : 0);
            else if (q.part == "body")
                q.y += bobY * 0.5f;
        }
    // The indices below need exactly two hands. The tests are independent, so a clip name that
    // matches several of them adds up their shifts.
    if (!pose.lying && hands.size() == 2) {
        // A wave, a handshake or a thank-you lifts the right hand; thinking brings one to the chin.
        if (has(clip, "hello") || has(clip, "Hand") || has(clip, "Shaking") || has(clip, "Thank") || has(clip, "Throw"))
            hands[1]->y -= std::abs(std::sin(ct * kPi * 2)) * unit * 0.35f + unit * 0.1f;
        if (has(clip, "think")) hands[1]->y -= unit * 0.25f;
        if (has(clip, "power") || has(clip, "HandsForward")) {
            hands[0]->y -= unit * 0.3f;
            hands[1]->y -= unit * 0.3f;
        }
        if (sad) {
            hands[0]->y += unit * 0.05f;
            hands[1]->y += unit * 0.05f;
        }
    }
    if (!pose.lying && feet.size() == 2 && (has(clip, "Foot") || has(clip, "Kick") || has(clip, "Soccer")))
        feet[1]->y -= std::abs(std::sin(ct * kPi * 2)) * unit * 0.25f;

    const Vec2 pivot{body->cx(), bottom};
    // Shadow on the ground.
    // Lying, the figure stretches out to the left of its feet.
    const float shadowX = pose.lying ? pivot.x - (bottom - head->y) * 0.45f : pivot.x;
    p.ellipse(shadowX, bottom, pose.lying ? (bottom - head->y) * 0.6f : std::max(body->w, unit) * 0.75f, unit * 0.08f,
              {0, 0, 0, 0.18f});
    // The turn holds until clearRotation() after the face. The shadow is already drawn, so it
    // stays flat on the ground.
    if (pose.lying) p.setRotation(-90, {pivot.x, bottom - unit * 0.1f});

    // Glow: the look's own or an emission raised above its rest (the feeding glow), and the
    // bright ring of an evolution.
    const float rise = std::min(1.f, pose.emissionRise);
    // The threshold keeps tiny changes of emission from switching the glow on.
    if (fig.glow || rise > 0.02f) {
        Color g = pose.emission;
        const float b = std::max(1e-3f, brightness(g));
        // Dividing by the strongest channel keeps the hue at full strength: (0.2, 0.4, 0.1)
        // becomes (0.5, 1, 0.25). The rise shows only in the alpha, from 0.25 to 0.7.
        g = {g.r / b, g.g / b, g.b / b, 0.25f + 0.45f * rise};
        // A black emission has no hue to scale up, so the accent colour stands in.
        if (brightness(pose.emission) <= 0) g = withAlpha(fig.accent, 0.3f);
        p.glow(head->cx(), (head->y + bottom) / 2, std::max(body->w, head->w) * 1.1f, (bottom - head->y) * 0.75f, g);
    }
    if (pose.evolving) {
        // The ring grows from 0.6 to 1.6 in 1.2 s and starts over. Its alpha falls from 0.72 and
        // reaches zero at r = 1.5.
        const float r = 0.6f + std::fmod(float(t), 1.2f) / 1.2f;
        p.arc(head->cx(), (head->y + bottom) / 2, head->w * r * 1.2f, (bottom - head->y) * r * 0.8f, 0, 360,
              unit * 0.06f, withAlpha({1, 0.95f, 0.6f, 1}, 1.2f - r * 0.8f));
    }

    const Color limb = fig.limb, outline{0.2f, 0.27f, 0.38f, 0.35f};
    // Arms and legs join the hands and feet to the body.
    for (auto* h : hands) {
        // The arm starts 12% in from the body's edge on the side where the hand is, so an arm does
        // not cross the chest.
        const Vec2 shoulder{h->cx() < body->cx() ? body->x + body->w * 0.12f : body->x + body->w * 0.88f,
                            body->y + body->h * 0.3f};
        p.line(shoulder, {h->cx(), h->cy()}, std::max(2.f, h->w * 0.35f), limb);
    }
    for (auto* f : feet)
        p.line({f->cx(), body->y + body->h * 0.8f}, {f->cx(), f->cy()}, std::max(2.f, f->w * 0.4f), limb);
    for (auto* f : feet) {
        // Outlines are the same shape one pixel larger on each side, drawn underneath. The foot
        // fills only the lower 65% of its hit area, and the leg ends at the area's centre.
        p.roundRect(f->x - 1, f->y + f->h * 0.35f - 1, f->w + 2, f->h * 0.65f + 2, f->w * 0.3f, outline);
        p.roundRect(f->x, f->y + f->h * 0.35f, f->w, f->h * 0.65f, f->w * 0.3f, limb);
    }
    // Body with a chest light in the accent colour.
    p.roundRect(body->x - 1, body->y - 1, body->w + 2, body->h + 2, body->w * 0.3f, outline);
    p.roundRect(body->x, body->y, body->w, body->h, body->w * 0.3f, fig.body);
    p.ellipse(body->cx(), body->cy(), body->w * 0.14f, body->w * 0.14f, fig.accent);
    for (auto* h : hands) {
        p.ellipse(h->cx(), h->cy(), h->w * 0.5f + 1, h->h * 0.42f + 1, outline);
        p.ellipse(h->cx(), h->cy(), h->w * 0.5f, h->h * 0.42f, limb);
    }
    // Ears, antennas, head.
    if (fig.ears) {
        p.ellipse(head->x + head->w * 0.02f, head->cy(), head->w * 0.09f, head->h * 0.18f, fig.accent);
        p.ellipse(head->x + head->w * 0.98f, head->cy(), head->w * 0.09f, head->h * 0.18f, fig.accent);
    }
    for (int i = 0; i < fig.antenna; ++i) {
        // A single antenna stands upright in the middle. Two stand at 30% and 70% of the head's
        // width and lean outwards by 8% of it.
        const float ax = fig.antenna == 1 ? head->cx() : head->x + head->w * (i == 0 ? 0.3f : 0.7f);
        const Vec2 top{ax + (fig.antenna == 1 ? 0 : (i == 0 ? -1.f : 1.f) * head->w * 0.08f),
                       head->y - head->h * 0.22f};
        p.line({ax, head->y + head->h * 0.05f}, top, std::max(2.f, head->w * 0.03f), limb);
        p.ellipse(top.x, top.y, head->w * 0.05f, head->w * 0.05f, fig.accent);
    }
    // Any shape name other than "round" gives the rounded box.
    if (fig.headShape == "round") {
        p.ellipse(head->cx(), head->cy(), head->w / 2 + 1, head->h / 2 + 1, outline);
        p.ellipse(head->cx(), head->cy(), head->w / 2, head->h / 2, fig.head);
    } else {
        p.roundRect(head->x - 1, head->y - 1, head->w + 2, head->h + 2, head->w * 0.35f, outline);
        p.roundRect(head->x, head->y, head->w, head->h, head->w * 0.35f, fig.head);
    }
    // The face belongs to the head, so it must be drawn before the rotation is cleared; the sleep
    // letters and hearts come after it and stay upright.
    drawFace(p, *head, fig, pose, t);
    p.clearRotation();

    if (pose.sleeping) {
        // In each 2 s the large letter climbs from 0.1 to 0.4 head heights above the head and
        // fades from 1 to 0.4, while the small one stays put.
        const float s = std::fmod(float(t), 2.f) / 2.f;
        const int px = std::max(8, int(unit * 0.35f));
        text_.draw("Z", px, {head->x + head->w * 0.9f, head->y - unit * (0.1f + 0.3f * s), float(px), float(px)},
                   {0.25f, 0.35f, 0.7f, 1 - s * 0.6f});
        text_.draw("z", px * 2 / 3, {head->x + head->w * 1.15f, head->y - unit * 0.45f, float(px), float(px)},
                   {0.25f, 0.35f, 0.7f, 0.7f});
    }
    if (pose.hearts)
        for (int i = 0; i < 3; ++i) {
            // The three hearts run a third of a cycle apart, so they are at different heights. A
            // cycle takes about 1.4 s, and each heart fades to nothing as it reaches 0.8 head
            // heights.
            const float s = std::fmod(float(t) * 0.7f + float(i) / 3.f, 1.f);
            const float hx = head->x + head->w * (0.1f + 0.4f * float(i)), hy = head->y - unit * s * 0.8f;
            const float r = unit * 0.07f;
            const Color red{1, 0.35f, 0.5f, 1 - s};
            // Two discs and a triangle pointing down make one heart.
            p.ellipse(hx - r * 0.6f, hy, r * 0.7f, r * 0.7f, red);
            p.ellipse(hx + r * 0.6f, hy, r * 0.7f, r * 0.7f, red);
            p.polygon({{hx - r * 1.25f, hy + r * 0.2f}, {hx + r * 1.25f, hy + r * 0.2f}, {hx, hy + r * 1.5f}}, red);
        }
}

void FigurePainter::drawFace(Painter& p, const Part& head, const WindowLook::Figure& fig, const Pose& pose, double t) {
    // The face screen; its glow is the face cover's emission.
    const float vx = head.x + head.w * 0.14f, vy = head.y + head.h * 0.24f, vw = head.w * 0.72f, vh = head.h * 0.58f;
    Color screen = fig.screen;
    if (brightness(pose.cover) > 0) {
        const float b = brightness(pose.cover);
        // The cover's hue is tinted in by 12% plus a tenth of its brightness, capped at 45%. The
        // cap is reached at a brightness of 3.3, so a strong emission cannot wash out the screen's
        // own colour.
        screen =
            mix(screen, {pose.cover.r / b, pose.cover.g / b, pose.cover.b / b, 1}, std::min(0.45f, 0.12f + b * 0.1f));
    }
    p.roundRect(vx, vy, vw, vh, vh * 0.4f, screen);
    const Color eye = pose.emotion == "angry" ? Color{1, 0.45f, 0.35f, 1} : fig.eyes;
    const float ex[2] = {vx + vw * 0.3f, vx + vw * 0.7f};
    const float ey = vy + vh * 0.45f, er = std::max(1.5f, vh * 0.15f), lw = std::max(1.5f, vh * 0.07f);
    // Blinks now and then; asleep or lying the eyes stay shut.
    const bool shut = pose.sleeping || pose.lying || std::fmod(t, 3.2) > 3.06;
    const std::string& em = pose.emotion;
    for (int i = 0; i < 2; ++i) {
        if (shut)
            p.arc(ex[i], ey, er, er * 0.6f, 200, 340, lw, eye);
        else if (em == "happy")
            p.arc(ex[i], ey + er * 0.3f, er, er, 20, 160, lw * 1.2f, eye);
        else if (em == "sad") {
            p.pie(ex[i], ey, er * 0.9f, er * 0.8f, 180, 180, eye);
            // The brow is mirrored by i so that the inner ends are the higher ones, which reads as
            // sad.
            p.line({ex[i] - er, ey - er * (i == 0 ? 1.1f : 1.6f)}, {ex[i] + er, ey - er * (i == 0 ? 1.6f : 1.1f)}, lw,
                   eye);
        } else if (em == "fear") {
            p.ellipse(ex[i], ey, er * 1.15f, er * 1.25f, eye);
            // The pupil is a hole in the screen's colour, so it follows the tint from the cover.
            p.ellipse(ex[i], ey, er * 0.35f, er * 0.35f, screen);
        } else {
            p.ellipse(ex[i], ey, er * 0.85f, er, eye);
        }
        // Here the inner ends of the brows are the lower ones, the reverse of the sad face.
        if (em == "angry" && !shut)
            p.line({ex[i] - er * 1.1f, ey - er * (i == 0 ? 1.9f : 1.2f)},
                   {ex[i] + er * 1.1f, ey - er * (i == 0 ? 1.2f : 1.9f)}, lw * 1.2f, eye);
    }
    const float mx = vx + vw / 2, my = vy + vh * 0.78f, mr = vw * 0.12f;
    // Sleep wins over the emotion for the mouth, but the cheeks below still follow the emotion.
    if (pose.sleeping || em == "fear")
        p.ellipse(mx, my, mr * 0.45f, mr * 0.4f, eye);
    else if (em == "happy")
        p.pie(mx, my - mr * 0.3f, mr * 1.1f, mr * 0.9f, 180, 180, eye);
    else if (em == "sad" || em == "angry")
        p.arc(mx, my + mr * 0.5f, mr, mr * 0.6f, 30, 150, lw, eye);
    else
        p.arc(mx, my - mr * 0.4f, mr * 0.8f, mr * 0.5f, 210, 330, lw, eye);
    if (em == "happy" || em == "angry") {
        const Color cheek = em == "happy" ? Color{1, 0.55f, 0.65f, 0.6f} : Color{1, 0.3f, 0.25f, 0.5f};
        p.ellipse(head.x + head.w * 0.12f, vy + vh * 0.85f, head.w * 0.07f, head.h * 0.05f, cheek);
        p.ellipse(head.x + head.w * 0.88f, vy + vh * 0.85f, head.w * 0.07f, head.h * 0.05f, cheek);
    }
    // One tear under the first eye slides down by one eye radius each second and starts again. It
    // is left out while the eyes are shut, so it also vanishes during a blink.
    if (em == "sad" && !shut)
        p.ellipse(ex[0] - er * 0.2f, ey + er * 1.8f + std::fmod(float(t), 1.f) * er, er * 0.3f, er * 0.45f,
                  {0.5f, 0.8f, 1, 0.9f});
}

}  // namespace pibo::window
