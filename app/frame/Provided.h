#pragma once

namespace pibo {

// An interface that the frame's code calls and a subsystem above it implements: the implementing
// file names the lookup once, so the frame never includes the subsystem.
template <class I>
class Provided {
public:
    using Lookup = I* (*)();
    // The implementation in the running app, or null when there is none (its scene is not loaded).
    static I* Current() {
        Lookup l = lookup();
        return l ? l() : nullptr;
    }
    // Names where the implementation is found; returns true so a file can do it at load time.
    static bool Provide(Lookup l) {
        lookup() = l;
        return true;
    }

protected:
    ~Provided() = default;

private:
    static Lookup& lookup() {
        static Lookup l = nullptr;
        return l;
    }
};

}  // namespace pibo
