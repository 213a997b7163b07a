#pragma once
#include "engine/core/Engine.h"

namespace pibo {

// Plain singleton base: one T per engine, created with its parameterless constructor on first use
// and destroyed with the engine, so a new engine starts the app from defaults.
template <class T>
class Sington {
public:
    static T* Instance() { return &engine::Engine::current().slots().template get<T>(); }

protected:
    Sington() = default;
};

}  // namespace pibo
