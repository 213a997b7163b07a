#pragma once
#include <memory>

namespace pibo {

// Plain singleton base: one T, created with its parameterless constructor on first use and kept
// for the whole process.
template <class T>
class Sington {
public:
    static T* Instance() {
        auto& s = slot();
        if (!s) s = std::make_unique<T>();
        return s.get();
    }
    // A fresh instance with default fields: the app's start (and each test) begins from defaults.
    static void ResetInstance() { slot() = std::make_unique<T>(); }

protected:
    Sington() = default;

private:
    static std::unique_ptr<T>& slot() {
        static std::unique_ptr<T> s;
        return s;
    }
};

}  // namespace pibo
