/*
 * Finds objects in the running scene: what lies under a screen point, and which character model is
 * showing. Picking casts a ray from the main camera against body-part colliders and spheres and
 * returns the nearest hit. The model lookup also serves SwitchPiboStatus, which swaps the model's
 * two rigs. Without a running engine, each lookup returns null.
 */
#include "app/character/Utils.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/character/BodyPartCollider.h"
#include "engine/anim/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/log/Log.h"
#include "engine/physics/SphereCollider.h"
#include "engine/ui/Canvas.h"

namespace pibo {

engine::GameObject* Utils::GetSceneObject3D() {
    auto* eng = engine::Engine::currentOrNull();
    std::optional<engine::Vec2> p = eng ? eng->input().pointerPosition() : std::nullopt;
    if (!p) return nullptr;
    return GetSceneObject3D(*p);
}

engine::GameObject* Utils::GetSceneObject3D(engine::Vec2 screenPoint) {
    engine::Camera* cam = engine::Camera::main();
    auto* eng = engine::Engine::currentOrNull();
    if (!cam || !eng) return nullptr;
    const engine::Ray ray = cam->screenPointToRay(screenPoint);

    // Pibo's body-part boxes and the spheres of props such as the ball game's balls.
    std::vector<BodyPartCollider*> colliders;
    std::vector<engine::SphereCollider*> spheres;
    eng->scenes().walk(
        [&](engine::GameObject& o) {
            // Disabled colliders and those on inactive objects are left out, so a hidden prop
            // cannot take the tap.
            if (auto* c = o.getComponent<BodyPartCollider>(); c && c->isActiveAndEnabled()) colliders.push_back(c);
            if (auto* s = o.getComponent<engine::SphereCollider>(); s && s->isActiveAndEnabled()) spheres.push_back(s);
            return false;
        },
        false);
    engine::GameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    // Takes both collider types, which share no list here. Layers the camera doesn't draw are
    // skipped, so what the child can't see can't be hit. With hits at distances 5 and 3 the second
    // wins; on a tie the earlier one stays, body parts before spheres.
    auto consider = [&](auto* c) {
        float d = 0;
        if (!cam->seesLayer(c->gameObject()->layer()) || !c->raycast(ray.origin, ray.direction, d)) return;
        if (d < bestDistance) {
            bestDistance = d;
            best = c->gameObject();
        }
    };
    for (auto* c : colliders) consider(c);
    for (auto* s : spheres) consider(s);
    if (best) engine::Log::log(best->name());
    return best;
}

engine::GameObject* Utils::GetNowPlayer() {
    auto* eng = engine::Engine::currentOrNull();
    if (!eng) return nullptr;
    engine::GameObject* root = eng->scenes().find("player1-5");
    if (!root) return nullptr;
    for (auto& child : root->children()) {
        if (child->isDestroyed() || !child->activeSelf()) continue;
        const std::string& n = child->name();
        // "12" qualifies by its length and "custom_a" by its text, while "shadow" is passed over.
        if (n.find("custom") != std::string::npos || n.size() < 3) return child.get();
    }
    return nullptr;
}

engine::GameObject* Utils::SwitchPiboStatus(int isHead) {
    engine::GameObject* player = GetNowPlayer();
    if (!player) return nullptr;
    // With fewer than two children there is no pair to swap: the model is returned with its rigs
    // untouched, so a non-null result does not prove a switch.
    if (player->childCount() > 1) {
        player->child(0)->setActive(isHead == 0);
        player->child(1)->setActive(isHead != 0);
    }
    return player;
}

}  // namespace pibo
