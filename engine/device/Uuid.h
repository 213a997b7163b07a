#pragma once
#include <string>

namespace engine {

// Random (version 4) UUIDs in their 36-character hyphenated lower-case text form.
class Uuid {
public:
    static std::string random();
};

}  // namespace engine
