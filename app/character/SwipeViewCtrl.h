#pragma once
#include <memory>

#include "app/frame/MonoSington.h"

namespace engine {
class SwipeGestureRecognizer;
}

namespace pibo {

// Draws a short arrow along each swipe: it points along the stroke and runs from the stroke's
// start to its end in the world just in front of Pibo.
class SwipeViewCtrl : public MonoSington<SwipeViewCtrl> {
public:
    static constexpr double kMoveSeconds = 0.4;

    std::weak_ptr<engine::GameObject> arrow;

    void OnSwipe(const engine::SwipeGestureRecognizer& swipe);
    void serialize(engine::FieldBinder& b) override;
};

}  // namespace pibo
