/*
 * Maps attribute names to the record's text fields; each listed key needs a branch in attribute(),
 * because updatePlayerInfo dereferences the result unchecked.
 */
#include "app/growth/PlayerData.h"

namespace pibo {

const std::vector<std::string>& PlayerData::AttributeKeys() {
    static const std::vector<std::string> keys{"hp", "mp", "sp", "op", "ep", "level"};
    return keys;
}

std::string* PlayerData::attribute(const std::string& key) {
    if (key == "hp") return &hp;
    if (key == "mp") return &mp;
    if (key == "sp") return &sp;
    if (key == "op") return &op;
    if (key == "ep") return &ep;
    if (key == "level") return &level;
    return nullptr;
}

}  // namespace pibo
