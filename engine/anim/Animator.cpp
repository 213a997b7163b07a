/*
 * Runs an animation controller as bookkeeping over named states: no pose is computed, only which
 * state each layer is in and for how long. Loading or setStates fills states_, enterDefaults picks
 * the starting state of each layer, play switches states and update advances the layer times.
 * Layers refer to states by index into states_, so whatever replaces that vector must also reset
 * layers_. The queries derive their answers from these two vectors on demand.
 */
#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

ENGINE_COMPONENT(engine::Animator)

namespace engine {

void FieldTraits<AnimatorState>::read(const Json& j, AnimatorState& v, FieldBinder& b) {
    if (!j.is_object()) {
        b.warn("an animator state is an object");
        return;
    }
    // The binder takes a mutable Json for reading as well as writing, hence the cast.
    FieldBinder sub(FieldBinder::Mode::Read, const_cast<Json&>(j), b.context());
    sub.field("state", v.state).field("clip", v.clip).field("length", v.length).field("layer", v.layer);
    sub.field("loop", v.loop).field("default", v.isDefault);
    if (v.clip.empty()) v.clip = v.state;
    // A bad length or layer is reported and set to 0 while the state itself is kept; enterDefaults
    // uses the layer as an index, so it must not stay negative.
    if (v.length < 0 || !std::isfinite(v.length)) {
        b.warn("state " + v.state + ": bad length");
        v.length = 0;
    }
    if (v.layer < 0) {
        b.warn("state " + v.state + ": bad layer");
        v.layer = 0;
    }
}

void FieldTraits<AnimatorState>::write(Json& j, const AnimatorState& v, FieldBinder&) {
    j = Json::object();
    j["state"] = v.state;
    // The clip is left out when it equals the state name, because read fills it in again.
    if (v.clip != v.state) j["clip"] = v.clip;
    j["length"] = v.length;
    j["layer"] = v.layer;
    j["loop"] = v.loop;
    if (v.isDefault) j["default"] = true;
}

void Animator::serialize(FieldBinder& b) {
    b.field("states", states_).field("speed", speed_);
    if (b.reading()) {
        // Nameless states are dropped, since an empty name means that nothing plays. The old layer
        // indices may no longer fit the new states, so the layers are emptied until awake or the
        // next play enters the defaults.
        states_.erase(std::remove_if(states_.begin(), states_.end(), [](auto& s) { return s.state.empty(); }),
                      states_.end());
        layers_.clear();
    }
}

void Animator::awake() {
    // Layers already filled, for instance by a play before awake, keep their state.
    if (layers_.empty()) enterDefaults();
}

void Animator::setStates(std::vector<AnimatorState> states) {
    for (auto& s : states)
        if (s.clip.empty()) s.clip = s.state;
    states_ = std::move(states);
    enterDefaults();
}

int Animator::layerCount() const {
    int n = 0;
    // States on layers 0 and 2 give 3; layer 1 then exists but stays without a state.
    for (auto& s : states_) n = std::max(n, s.layer + 1);
    return n;
}

void Animator::enterDefaults() {
    layers_.assign(size_t(layerCount()), Layer{});
    for (size_t i = 0; i < states_.size(); ++i) {
        auto& l = layers_[size_t(states_[i].layer)];
        // The first state of a layer gets in, and a default replaces it only if it is not a
        // default itself. For A, B (default), C (default) on one layer the result is B.
        if (l.state < 0 || (states_[i].isDefault && !states_[size_t(l.state)].isDefault)) l.state = int(i);
    }
}

Animator::Layer* Animator::layerAt(int layer) {
    if (layer < 0) return nullptr;
    if (size_t(layer) >= layers_.size()) layers_.resize(size_t(layer) + 1);
    return &layers_[size_t(layer)];
}

void Animator::update() {
    double dt = Engine::current().deltaTime() * speed_;
    for (auto& l : layers_) {
        if (l.state < 0) continue;
        // A negative speed runs the time backwards, but not below 0.
        l.time = std::max(0.0, l.time + dt);
        const auto& s = states_[size_t(l.state)];
        // Time is not wrapped at every loop, so normalizedTime also counts the loops done. Only
        // after a million lengths is it cut back to the phase within one loop, which keeps small
        // steps from being lost to rounding.
        if (s.loop && s.length > 0 && l.time > 1e6 * s.length) l.time = std::fmod(l.time, s.length);
    }
}

const AnimatorState* Animator::find(const std::string& state, int layer) const {
    for (auto& s : states_)
        if (s.state == state && (layer < 0 || s.layer == layer)) return &s;
    return nullptr;
}

bool Animator::play(const std::string& state, int layer, float normalizedTime) {
    const AnimatorState* s = find(state, layer);
    // The observer is told before any layer changes, so it still sees the old state. Without a
    // current engine nobody is told, yet the state is still played.
    if (auto* sys = Engine::currentOrNull() ? &AnimationSystem::current() : nullptr; sys && sys->onPlay) {
        MotionEvent ev;
        ev.path = gameObject() ? gameObject()->path() : std::string();
        ev.state = state;
        // A known state reports the layer it was found on, an unknown one the layer asked for,
        // which may be -1.
        ev.layer = s ? s->layer : layer;
        ev.known = s != nullptr;
        sys->onPlay(ev);
    }
    if (!s) {
        Log::warning("Animator: state ", state, " could not be found on ",
                     gameObject() ? gameObject()->path() : std::string("?"));
        return false;
    }
    if (layers_.empty()) enterDefaults();
    Layer* l = layerAt(s->layer);
    const int index = int(s - states_.data());
    if (std::isnan(normalizedTime)) {
        if (l->state != index) {
            l->state = index;
            l->time = 0;
        }
    } else {
        l->state = index;
        // Starting at 0.5 in a state of 2.5 s sets the time to 1.25 s; a negative start becomes 0.
        l->time = std::max(0.0, double(normalizedTime) * s->length);
    }
    return true;
}

bool Animator::crossFade(const std::string& state, float /*duration*/, int layer, float normalizedTime) {
    // The duration is ignored, as the switch is immediate.
    return play(state, layer, normalizedTime);
}

Animator::StateInfo Animator::getCurrentState(int layer) const {
    StateInfo info;
    if (layer < 0 || size_t(layer) >= layers_.size() || layers_[size_t(layer)].state < 0) return info;
    const Layer& l = layers_[size_t(layer)];
    const AnimatorState& s = states_[size_t(l.state)];
    info.name = s.state;
    info.length = s.length;
    info.loop = s.loop;
    info.time = l.time;
    // A state without length counts as run out at once, which also avoids dividing by zero.
    info.normalizedTime = s.length > 0 ? float(l.time / s.length) : 1.f;
    return info;
}

const std::string& Animator::currentState(int layer) const {
    // Static, so that the returned reference stays valid after the call.
    static const std::string none;
    if (layer < 0 || size_t(layer) >= layers_.size() || layers_[size_t(layer)].state < 0) return none;
    return states_[size_t(layers_[size_t(layer)].state)].state;
}

bool Animator::isPlaying(int layer) const {
    StateInfo info = getCurrentState(layer);
    return !info.name.empty() && (info.loop ? info.length > 0 : info.normalizedTime < 1);
}

bool Animator::isPlaying(const std::string& state, int layer) const {
    return currentState(layer) == state && isPlaying(layer);
}

bool Animator::hasState(const std::string& state, int layer) const { return find(state, layer) != nullptr; }

float Animator::clipLength(const std::string& clip) const {
    for (auto& s : states_)
        if (s.clip == clip) return s.length;
    return 0;
}

float Animator::stateLength(const std::string& state) const {
    const AnimatorState* s = find(state, -1);
    return s ? s->length : 0;
}

void Animator::setFloat(const std::string& name, float value) {
    for (auto& f : floats_)
        if (f.first == name) {
            f.second = value;
            return;
        }
    floats_.emplace_back(name, value);
}

void Animator::setFloat(const std::string& name, float value, float dampTime, float deltaTime) {
    // This also keeps a zero dampTime out of the division below.
    if (dampTime <= 0 || deltaTime >= dampTime) return setFloat(name, value);
    const float cur = getFloat(name);
    // From 0 towards 10 with dampTime 0.1 and deltaTime 0.02 the share is 0.2, so the value
    // becomes 2, and 3.6 after the next such call.
    setFloat(name, cur + (value - cur) * (deltaTime / dampTime));
}

float Animator::getFloat(const std::string& name) const {
    for (auto& f : floats_)
        if (f.first == name) return f.second;
    return 0;
}

}  // namespace engine
