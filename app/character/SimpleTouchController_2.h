#pragma once
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace pibo {

// The turning stick: x turns the character, y raises or lowers the camera pivot. Reports each
// change and whether it is touched.
class SimpleTouchController_2 : public engine::Component {
public:
    std::weak_ptr<engine::GameObject> knob;
    std::function<void(float x, float y)> TouchEvent;
    std::function<void(bool touched)> TouchStateEvent;

    void serialize(engine::FieldBinder& b) override;
    void awake() override;

    engine::Vec2 GetTouchPosition() const { return vec_; }
    bool GetTouchPresent() const { return touched_; }
    static engine::Vec2 vectorOf(engine::Vec2 normalized);
    void onDrag(engine::Vec2 normalized);
    void onRelease();

private:
    engine::Vec2 vec_;
    bool touched_ = false;
};

}  // namespace pibo
