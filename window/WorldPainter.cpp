#include "window/WorldPainter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/BoxCollider.h"
#include "window/TextCache.h"

namespace pibo::window {

namespace {
using engine::Color;
using engine::Vec2;
using engine::Vec3;

constexpr float kTile = 6;  // ground tiles, world units
constexpr int kTiles = 24;  // tiles each way from the character
constexpr float kPathWidth = 1.2f;
constexpr float kLandmarkHeight = 40;
}  // namespace

bool WorldPainter::toWindow(const Vec3& w, Vec2& out) const {
    const Vec3 q = look_.transposed() * (w - eye_);
    if (q.z <= 0.5f) return false;  // also what is too near to draw in perspective
    const float aspect = windowW_ / windowH_;
    out = {(q.x / q.z / (tanHalf_ * aspect) + 1) / 2 * windowW_, (1 - q.y / q.z / tanHalf_) / 2 * windowH_};
    return true;
}

bool WorldPainter::character(Vec2& feet, float& height) const {
    Vec2 head;
    if (!roaming_ || !toWindow(at_, feet) || !toWindow(at_ + Vec3{0, 1.6f, 0}, head)) return false;
    height = feet.y - head.y;
    return height > 2;
}

bool WorldPainter::draw(engine::Engine& e, Painter& p, const Projection& proj) {
    roaming_ = false;
    auto& scenes = e.scenes();
    engine::GameObject* shown = scenes.find(setup_.whileShown);
    engine::GameObject* me = scenes.find(setup_.character);
    engine::GameObject* area = scenes.find(setup_.area);
    if (!shown || !shown->activeInHierarchy() || !me || !area) return false;
    engine::GameObject* pivot = scenes.find(setup_.view);

    const Vec3 at = me->worldPosition();
    const float ground = at.y;
    // The follow camera turns with the character and rises with its pivot.
    const engine::Mat3 body = me->worldRotation();
    const Vec3 from = pivot ? pivot->worldPosition() : at + Vec3{0, 1.5f, 0};
    look_ = body * engine::Mat3::fromEuler({setup_.pitch, 0, 0});
    eye_ = from + body * Vec3{0, setup_.up, -setup_.back};
    tanHalf_ = std::tan(setup_.fov * 3.14159265f / 360.f);
    windowW_ = proj.windowW();
    windowH_ = proj.windowH();
    at_ = at;
    roaming_ = true;
    // Sky down to the horizon is the sky's; below it, grass out to the tiles.
    Vec2 horizon;
    if (toWindow(eye_ + body * Vec3{0, 0, 2000}, horizon))
        p.rect(0, std::max(0.f, horizon.y), windowW_, windowH_ - std::max(0.f, horizon.y), setup_.grass2);
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Color& col) {
        Vec2 pa, pb, pc, pd;
        if (toWindow(a, pa) && toWindow(b, pb) && toWindow(c, pc) && toWindow(d, pd)) p.polygon({pa, pb, pc, pd}, col);
    };
    auto toWindow = [this](Vec3 w, Vec2& out) { return this->toWindow(w, out); };

    // The ground: tiles fixed to the world, so walking and turning move them on screen.
    const float ox = std::floor(at.x / kTile) * kTile, oz = std::floor(at.z / kTile) * kTile;
    for (int i = -kTiles; i < kTiles; ++i)
        for (int j = -kTiles; j < kTiles; ++j) {
            const float x = ox + float(i) * kTile, z = oz + float(j) * kTile;
            const bool odd = (int(std::floor(x / kTile)) + int(std::floor(z / kTile))) & 1;
            quad({x, ground, z}, {x + kTile, ground, z}, {x + kTile, ground, z + kTile}, {x, ground, z + kTile},
                 odd ? setup_.grass2 : setup_.grass);
        }

    std::map<std::string, Vec3> zones;
    for (auto& c : area->children())
        if (setup_.landmarks.count(c->name())) {
            Vec3 w = c->worldPosition();
            if (auto* box = c->getComponent<engine::BoxCollider>()) w = w + box->center;
            zones[c->name()] = w;
        }
    // Paths from where Pibo starts to each centre, in short pieces so the near ones stay in front.
    const Vec3 home = (me->parent() ? me->parent()->worldPosition() : Vec3{0, 0, 0}) + setup_.home;
    for (auto& [name, z] : zones) {
        const float dx = z.x - home.x, dz = z.z - home.z, len = std::sqrt(dx * dx + dz * dz);
        if (len < 1) continue;
        const float nx = -dz / len * kPathWidth, nz = dx / len * kPathWidth;
        const int pieces = std::max(1, int(len / 4));
        for (int k = 0; k < pieces; ++k) {
            const float f0 = float(k) / float(pieces), f1 = float(k + 1) / float(pieces);
            const Vec3 a{home.x + dx * f0, ground + 0.01f, home.z + dz * f0},
                b{home.x + dx * f1, ground + 0.01f, home.z + dz * f1};
            if (std::hypot(a.x - at.x, a.z - at.z) > kTile * kTiles * 1.5f) continue;
            quad({a.x - nx, a.y, a.z - nz}, {b.x - nx, b.y, b.z - nz}, {b.x + nx, b.y, b.z + nz},
                 {a.x + nx, a.y, a.z + nz}, setup_.path);
        }
    }
    // Landmarks, far ones first: a house with its roof and its name, standing on its zone.
    std::vector<std::pair<float, std::string>> order;
    for (auto& [name, z] : zones) order.push_back({-std::hypot(z.x - at.x, z.z - at.z), name});
    std::sort(order.begin(), order.end());
    for (auto& [d, name] : order) {
        const Vec3 z = zones[name];
        const Landmark& lm = setup_.landmarks.at(name);
        Vec2 base, top;
        if (!toWindow({z.x, ground, z.z}, base) || !toWindow({z.x, ground + kLandmarkHeight, z.z}, top)) continue;
        // Far ones keep a size that can be seen and named on the horizon.
        const float h = std::max(base.y - top.y, 14.f);
        top.y = base.y - h;
        const float w = h * 0.9f;
        p.rect(base.x - w / 2, base.y - h * 0.62f, w, h * 0.62f, lm.color);
        p.polygon({{base.x - w * 0.62f, base.y - h * 0.6f}, {base.x, top.y}, {base.x + w * 0.62f, base.y - h * 0.6f}},
                  {lm.color.r * 0.7f, lm.color.g * 0.55f, lm.color.b * 0.6f, 1});
        p.rect(base.x - w * 0.12f, base.y - h * 0.3f, w * 0.24f, h * 0.3f, {0.35f, 0.25f, 0.2f, 1});
        const int px = std::clamp(int(h * 0.16f), 13, 28);
        const SDL_Point m = text_.measure(lm.name, px);
        const float lw = float(m.x) + 10, lh = float(m.y) + 4;
        p.roundRect(base.x - lw / 2, base.y + 4, lw, lh, lh * 0.3f, {0.1f, 0.14f, 0.25f, 0.75f});
        text_.draw(lm.name, px, {base.x - lw / 2, base.y + 4, lw, lh}, {1, 1, 1, 1});
    }
    const Vec3 fwd = me->worldRotation() * Vec3{0, 0, 1};
    drawMap(p, proj, at, std::atan2(fwd.x, fwd.z), zones);
    return true;
}

void WorldPainter::drawMap(Painter& p, const Projection& proj, Vec3 me, float heading,
                           const std::map<std::string, Vec3>& zones) {
    // North up (world +z); the frame holds every centre and Pibo.
    float x0 = me.x, x1 = me.x, z0 = me.z, z1 = me.z;
    for (auto& [n, z] : zones) {
        x0 = std::min(x0, z.x), x1 = std::max(x1, z.x), z0 = std::min(z0, z.z), z1 = std::max(z1, z.z);
    }
    const float side = std::max(90.f, proj.windowW() * 0.26f), pad = side * 0.08f;
    // Between the two sticks, clear of the controls.
    const float mx = (proj.windowW() - side) / 2, my = proj.windowH() * 0.68f;
    const float span = std::max({x1 - x0, z1 - z0, 1.f});
    auto toMap = [&](float x, float z) {
        return Vec2{mx + pad + (x - x0) / span * (side - 2 * pad),
                    my + side - pad - (z - z0) / span * (side - 2 * pad)};
    };
    p.roundRect(mx, my, side, side, side * 0.08f, {0.1f, 0.16f, 0.28f, 0.72f});
    for (auto& [n, z] : zones) {
        const Vec2 c = toMap(z.x, z.z);
        const Color col = setup_.landmarks.at(n).color;
        p.rect(c.x - 4, c.y - 4, 8, 8, col);
    }
    const Vec2 c = toMap(me.x, me.z);
    const float r = std::max(5.f, side * 0.05f), s = std::sin(heading), k = std::cos(heading);
    // An arrow pointing where Pibo faces (screen y grows downwards, so world +z is up).
    p.polygon({{c.x + s * r * 1.6f, c.y - k * r * 1.6f},
               {c.x + k * r - s * r, c.y + s * r + k * r},
               {c.x - k * r - s * r, c.y - s * r + k * r}},
              {1, 0.35f, 0.3f, 1});
}

}  // namespace pibo::window
