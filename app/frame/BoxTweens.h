#pragma once

namespace engine {
class GameObject;
}

namespace pibo {

// The grow-and-fade in and shrink-and-fade out that Pibo's text boxes and the guide panels use.
// The fade runs on the box's canvas group (none: only the scale moves).
struct BoxTweens {
    // Scale 0 -> 1 over `growSeconds`, alpha 0 -> 1 over `fadeSeconds`.
    static void popIn(engine::GameObject& box, double growSeconds = 1, double fadeSeconds = 0.5);
    // Scale -> 0 and alpha -> 0, both over `seconds`.
    static void popOut(engine::GameObject& box, double seconds = 1);
};

}  // namespace pibo
