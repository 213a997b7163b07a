#pragma once
#include <memory>

#include "app/frame/MonoSington.h"

namespace engine {
class GestureRecognizer;
class LongPressGestureRecognizer;
class SwipeGestureRecognizer;
class TapGestureRecognizer;
}  // namespace engine

namespace pibo {

class ConTapCtrl;

// Sets up the gestures on the world (single tap, triple tap, long press, swipe) with the
// capture rule of the UI, and turns what they recognise into input for Pibo. While `lock` is
// set only the single tap gets through.
class GesturesMgr : public MonoSington<GesturesMgr> {
public:
    std::weak_ptr<ConTapCtrl> conTapCtrl;
    std::shared_ptr<engine::TapGestureRecognizer> tapGesture;
    std::shared_ptr<engine::LongPressGestureRecognizer> longPressGesture;
    std::shared_ptr<engine::TapGestureRecognizer> tripleTapGesture;
    std::shared_ptr<engine::SwipeGestureRecognizer> swipe;
    bool lock = false;

    bool Lock() const { return lock; }
    void Lock(bool value) { lock = value; }
    // Triple taps on or off (the ball game turns them off while it runs).
    void enableConTap(bool on);

    void onEnable() override;
    void onDisable() override;
    void serialize(engine::FieldBinder& b) override;

private:
    void onTap(engine::GestureRecognizer& g);
    void onTripleTap(engine::GestureRecognizer& g);
    void onLongPress(engine::GestureRecognizer& g);
    void onSwipe(engine::GestureRecognizer& g);
};

}  // namespace pibo
