#pragma once
#include <string>
#include <vector>

namespace pibo {

// The level table: one decimal integer (as text) per level.
struct PlayerDataConf {
    std::vector<std::string> lists;
    // Reads configDir/assets/NAME.json ({"lists": [...]}); empty lists when it cannot be read.
    static PlayerDataConf load(const std::string& name);
};

}  // namespace pibo
