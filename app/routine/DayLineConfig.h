#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/core/FieldBinder.h"

namespace pibo {

// The lines of one time slot and their recordings: clip i is the recording of line i.
struct DayLines {
    const std::vector<std::string>* txt = nullptr;
    const std::vector<std::shared_ptr<engine::AudioClip>>* aud = nullptr;
};

// Reads a day configuration asset (config/assets/NAME.json) into `cfg` through its serialize();
// false (logged) when the file cannot be read or the name leaves the assets folder.
template <class Cfg>
bool loadDayConfig(const std::string& name, Cfg& cfg);
bool readDayConfigFile(const std::string& name, engine::Json& out);

template <class Cfg>
bool loadDayConfig(const std::string& name, Cfg& cfg) {
    engine::Json j;
    if (!readDayConfigFile(name, j)) return false;
    engine::FieldBinder b(engine::FieldBinder::Mode::Read, j, nullptr);
    cfg.serialize(b);
    return true;
}

}  // namespace pibo
