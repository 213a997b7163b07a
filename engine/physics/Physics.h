#pragma once
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class BoxCollider;
class Component;
class Rigidbody;

// The physics step of one engine: after the components' fixedUpdate it finds which bodies are
// inside which trigger volumes and reports the changes, enters and exits in the order they were
// found. A body or volume that is disabled or destroyed leaves the volumes it was in (reported
// as an exit on the next step to whichever side is still there).
class Physics {
public:
    void add(Rigidbody* body);
    void remove(Rigidbody* body);
    void add(BoxCollider* volume);
    void remove(BoxCollider* volume);

    void step();
    size_t contactCount() const { return inside_.size(); }

private:
    struct Contact {
        std::weak_ptr<Component> body, volume;
        Rigidbody* bodyKey;
        BoxCollider* volumeKey;
    };
    std::vector<std::weak_ptr<Component>> bodies_, volumes_;
    std::vector<Contact> inside_;
};

}  // namespace engine
