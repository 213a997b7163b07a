#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// A host call that failed: no host, no such class or method, a failure inside the host, or a
// result of an unexpected kind. Callers catch it where the call is made.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace engine
