/*
 * Turns overlaps between bodies and trigger volumes into enter and exit calls. Each step() builds
 * a fresh contact list by testing body positions against the volumes, then compares it with the
 * list kept from the step before: pairs found only in the old one exit, then pairs found only in
 * the new one enter. The component lists hold weak pointers, so being listed keeps nothing alive.
 */
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

template <class T>
void addTo(std::vector<std::weak_ptr<Component>>& list, T* c) {
    // Adding a listed component again changes nothing; a second entry would make step() find the
    // same pair twice.
    for (auto& w : list)
        if (w.lock().get() == c) return;
    list.push_back(c->weak());
}

template <class T>
void removeFrom(std::vector<std::weak_ptr<Component>>& list, T* c) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [c](const std::weak_ptr<Component>& w) {
                                  auto p = w.lock();
                                  // Expired entries are swept out along with the one asked for.
                                  return !p || p.get() == c;
                              }),
               list.end());
}

bool usable(Component* c) { return c && !c->isDestroyed() && c->isActiveAndEnabled(); }

// Every component of `obj` hears of the other side; the list is copied, as a hook may add more.
void tell(Component* side, Component* other, bool enter) {
    if (!side || side->isDestroyed()) return;
    GameObject* obj = side->gameObject();
    if (!obj) return;
    auto comps = obj->components();
    for (auto& c : comps) {
        if (c->isDestroyed()) continue;
        if (enter)
            c->onTriggerEnter(other);
        else
            c->onTriggerExit(other);
    }
}

}  // namespace

void Physics::add(Rigidbody* body) { addTo(bodies_, body); }
void Physics::remove(Rigidbody* body) { removeFrom(bodies_, body); }
void Physics::add(BoxCollider* volume) { addTo(volumes_, volume); }
void Physics::remove(BoxCollider* volume) { removeFrom(volumes_, volume); }

void Physics::step() {
    std::vector<Contact> now;
    const auto bodies = bodies_;
    const auto volumes = volumes_;
    for (auto& wb : bodies) {
        // The static casts rely on the add() overloads, which put only a Rigidbody in bodies_ and
        // only a BoxCollider in volumes_.
        auto b = std::static_pointer_cast<Rigidbody>(wb.lock());
        if (!b || !usable(b.get())) continue;
        const Vec3 at = b->position();
        for (auto& wv : volumes) {
            auto v = std::static_pointer_cast<BoxCollider>(wv.lock());
            if (!v || !usable(v.get()) || !v->isTrigger) continue;
            // A body does not set off a trigger on its own object.
            if (v->gameObject() == b->gameObject()) continue;
            if (v->contains(at)) now.push_back({wb, wv, b.get(), v.get()});
        }
    }
    // The keys are compared but not dereferenced, so this works after a component has expired.
    auto same = [](const Contact& a, const Contact& b) { return a.bodyKey == b.bodyKey && a.volumeKey == b.volumeKey; };
    auto was = std::move(inside_);
    // Stored before the hooks run, so contactCount() called from a hook already gives the new
    // count.
    inside_ = now;
    for (auto& c : was) {
        if (std::any_of(now.begin(), now.end(), [&](const Contact& n) { return same(n, c); })) continue;
        // The locked pointers keep both sides alive during the hooks. If one side is gone its lock
        // is null: tell() skips it, and the other side hears the exit with a null argument.
        auto body = c.body.lock();
        auto volume = c.volume.lock();
        tell(body.get(), volume.get(), false);
        tell(volume.get(), body.get(), false);
    }
    for (auto& c : now) {
        if (std::any_of(was.begin(), was.end(), [&](const Contact& w) { return same(w, c); })) continue;
        auto body = c.body.lock();
        auto volume = c.volume.lock();
        tell(body.get(), volume.get(), true);
        tell(volume.get(), body.get(), true);
    }
}

}  // namespace engine
