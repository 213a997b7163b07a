#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/routine/DayLineConfig.h"

namespace pibo {

// Pibo's lines and their clips for every time slot of a holiday, and one introduction line.
class HolidayConfig {
public:
    using Clips = std::vector<std::shared_ptr<engine::AudioClip>>;

    std::vector<std::string> txt_700_900;
    Clips aud_700_900;
    std::vector<std::string> txt_900_1130;
    Clips aud_900_1130;
    std::vector<std::string> txt_1130_1400;
    Clips aud_1130_1400;
    std::vector<std::string> txt_1400_1630;
    Clips aud_1400_1630;
    std::vector<std::string> txt_1630_1800;
    Clips aud_1630_1800;
    std::vector<std::string> txt_1800_2127;
    Clips aud_1800_2127;
    std::vector<std::string> txt_2127_2130;
    Clips aud_2127_2130;
    std::vector<std::string> txt_2130_2200;
    Clips aud_2130_2200;
    std::vector<std::string> txt_2200_700;
    Clips aud_2200_700;
    std::string txt_expIntro;
    std::shared_ptr<engine::AudioClip> aud_expIntro;

    // The asset config/assets/NAME.json; fields it does not name stay empty.
    static HolidayConfig load(const std::string& name);
    void serialize(engine::FieldBinder& b);
};

}  // namespace pibo
