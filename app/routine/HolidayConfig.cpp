/*
 * Fills a holiday's lines and clips from a day configuration asset, binding each member under a
 * key spelled like the member.
 */
#include "app/routine/HolidayConfig.h"

namespace pibo {

HolidayConfig HolidayConfig::load(const std::string& name) {
    HolidayConfig c;
    // The result is not checked: on failure the error is logged there and the caller gets a config
    // with empty fields.
    loadDayConfig(name, c);
    return c;
}

void HolidayConfig::serialize(engine::FieldBinder& b) {
    // Renaming a key here would leave its field empty for existing assets.
    b("txt_700_900", txt_700_900)("aud_700_900", aud_700_900);
    b("txt_900_1130", txt_900_1130)("aud_900_1130", aud_900_1130);
    b("txt_1130_1400", txt_1130_1400)("aud_1130_1400", aud_1130_1400);
    b("txt_1400_1630", txt_1400_1630)("aud_1400_1630", aud_1400_1630);
    b("txt_1630_1800", txt_1630_1800)("aud_1630_1800", aud_1630_1800);
    b("txt_1800_2127", txt_1800_2127)("aud_1800_2127", aud_1800_2127);
    b("txt_2127_2130", txt_2127_2130)("aud_2127_2130", aud_2127_2130);
    b("txt_2130_2200", txt_2130_2200)("aud_2130_2200", aud_2130_2200);
    b("txt_2200_700", txt_2200_700)("aud_2200_700", aud_2200_700);
    b("txt_expIntro", txt_expIntro)("aud_expIntro", aud_expIntro);
}

}  // namespace pibo
