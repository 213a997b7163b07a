/*
 * Reads a named day's settings into a fresh config and binds them to keys, a txt_ and an aud_
 * value for each slot.
 */
#include "app/routine/SchoolDayConfig.h"

namespace pibo {

SchoolDayConfig SchoolDayConfig::load(const std::string& name) {
    SchoolDayConfig c;
    loadDayConfig(name, c);
    return c;
}

void SchoolDayConfig::serialize(engine::FieldBinder& b) {
    // The keys equal the member names, and the slot suffixes run end to end: 700_705 stops where
    // 705_708 begins, and 2200_700 wraps past midnight to the first. Renaming a key cuts its field
    // off from data stored under the old one.
    b("txt_700_705", txt_700_705)("aud_700_705", aud_700_705);
    b("txt_705_708", txt_705_708)("aud_705_708", aud_705_708);
    b("txt_708_730", txt_708_730)("aud_708_730", aud_708_730);
    b("txt_730_800", txt_730_800)("aud_730_800", aud_730_800);
    b("txt_800_1130", txt_800_1130)("aud_800_1130", aud_800_1130);
    b("txt_1130_1230", txt_1130_1230)("aud_1130_1230", aud_1130_1230);
    b("txt_1230_1400", txt_1230_1400)("aud_1230_1400", aud_1230_1400);
    b("txt_1400_1630", txt_1400_1630)("aud_1400_1630", aud_1400_1630);
    b("txt_1630_1800", txt_1630_1800)("aud_1630_1800", aud_1630_1800);
    b("txt_1800_2127", txt_1800_2127)("aud_1800_2127", aud_1800_2127);
    b("txt_2127_2130", txt_2127_2130)("aud_2127_2130", aud_2127_2130);
    b("txt_2130_2200", txt_2130_2200)("aud_2130_2200", aud_2130_2200);
    b("txt_2200_700", txt_2200_700)("aud_2200_700", aud_2200_700);
    b("txt_expIntro", txt_expIntro)("aud_expIntro", aud_expIntro);
}

}  // namespace pibo
