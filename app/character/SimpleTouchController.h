#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace pibo {

// The walking stick: its drag area gives the finger's place, turned into a movement vector of
// length at most 1; (0, 0) while untouched.
class SimpleTouchController : public engine::Component {
public:
    std::weak_ptr<engine::GameObject> knob;       // drawn at the finger, back to the centre on release
    std::weak_ptr<engine::GameObject> character;  // the model whose "state" is reset on release

    void serialize(engine::FieldBinder& b) override;
    void awake() override;

    engine::Vec2 GetTouchPosition() const { return vec_; }
    // The vector for the normalized place (px, py) in the drag area.
    static engine::Vec2 vectorOf(engine::Vec2 normalized);
    void onDrag(engine::Vec2 normalized);
    void onRelease();

private:
    engine::Vec2 vec_;
};

}  // namespace pibo
