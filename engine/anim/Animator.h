#pragma once
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FieldBinder.h"

namespace engine {

// One authored state of an animation controller: {"state": "hello", "length": 2.5,
// "layer": 0, "loop": false, "clip": "hello", "default": false}. The clip name defaults to
// the state name; the first state of a layer (or the one marked default) is entered on start.
struct AnimatorState {
    std::string state;
    std::string clip;
    float length = 0;  // seconds
    int layer = 0;
    bool loop = false;
    bool isDefault = false;
};

template <>
struct FieldTraits<AnimatorState> {
    static void read(const Json& j, AnimatorState& v, FieldBinder& b);
    static void write(Json& j, const AnimatorState& v, FieldBinder& b);
};

// An animation controller with named states on layers. Each layer plays one state at a time;
// its time advances with the engine clock times the controller's speed while the object is
// active. Crossfades switch at once.
class Animator : public Component {
public:
    struct StateInfo {
        std::string name;  // "" when the layer plays nothing
        float length = 0;
        bool loop = false;
        double time = 0;           // seconds into the state
        float normalizedTime = 0;  // time / length; 1 and more once a non-looping state has run out
    };

    void serialize(FieldBinder& b) override;
    void awake() override;
    void update() override;

    // Plays `state` on `layer` (-1: the first layer that has it) from `normalizedTime`; with
    // NaN (the default) a state already playing goes on, another starts at 0. Unknown states
    // change nothing and return false. The observer hears of every call.
    bool play(const std::string& state, int layer = -1, float normalizedTime = NAN);
    bool crossFade(const std::string& state, float duration, int layer = -1, float normalizedTime = NAN);

    // Float parameters of the controller (0 until set). With a damping time the value moves
    // towards `value` by the share deltaTime / dampTime of the way (all of it when that is 1 or more).
    void setFloat(const std::string& name, float value);
    void setFloat(const std::string& name, float value, float dampTime, float deltaTime);
    float getFloat(const std::string& name) const;

    float speed() const { return speed_; }
    void setSpeed(float s) { speed_ = s; }

    StateInfo getCurrentState(int layer = 0) const;
    const std::string& currentState(int layer = 0) const;
    float normalizedTime(int layer = 0) const { return getCurrentState(layer).normalizedTime; }
    // A state is current on the layer and, unless it loops, has not run out.
    bool isPlaying(int layer = 0) const;
    bool isPlaying(const std::string& state, int layer = 0) const;

    bool hasState(const std::string& state, int layer = -1) const;
    // Seconds of the clip of that name; 0 when the controller has none.
    float clipLength(const std::string& clip) const;
    float stateLength(const std::string& state) const;
    int layerCount() const;

    const std::vector<AnimatorState>& states() const { return states_; }
    // For objects built in code; restarts the layers from their default states.
    void setStates(std::vector<AnimatorState> states);

private:
    struct Layer {
        int state = -1;  // index in states_
        double time = 0;
    };
    const AnimatorState* find(const std::string& state, int layer) const;
    void enterDefaults();
    Layer* layerAt(int layer);

    std::vector<AnimatorState> states_;
    std::vector<std::pair<std::string, float>> floats_;
    float speed_ = 1;
    std::vector<Layer> layers_;
};

}  // namespace engine
