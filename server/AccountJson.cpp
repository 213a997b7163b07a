/*
 * Converts between an Account and its JSON form. Parsing copies the base account, overwrites what
 * the given keys name and throws at the first bad value, so the caller's base is never left half
 * changed. Describing goes the other way, turning stored days and end times into values relative
 * to now. The two are not exact mirrors: the description also reports fields that parsing ignores,
 * such as id and signinTotal.
 */
#include "AccountJson.h"

#include <stdexcept>

namespace pibo::server {
namespace {

// Both bounds are inclusive. The key must be present, because at() throws a different exception
// type for a missing one; parse tests contains() first.
double number(const Json& j, const char* key, double lo, double hi) {
  const Json& v = j.at(key);
  if (!v.is_number()) throw std::invalid_argument(std::string(key) + " must be a number");
  double d = v.get<double>();
  if (d < lo || d > hi) throw std::invalid_argument(std::string(key) + " is out of range");
  return d;
}

// maxLen counts bytes, so a UTF-8 character outside ASCII uses up more than one.
std::string text(const Json& j, const char* key, size_t maxLen) {
  const Json& v = j.at(key);
  if (!v.is_string()) throw std::invalid_argument(std::string(key) + " must be a string");
  std::string s = v.get<std::string>();
  if (s.size() > maxLen) throw std::invalid_argument(std::string(key) + " is too long");
  return s;
}

const char* const kGuideKeys[] = {"main", "equip", "grow", "task", "deye", "jmp"};

}  // namespace

AccountInput AccountJson::parse(const Json& j, const Account& base, long long now) {
  if (!j.is_object()) throw std::invalid_argument("account must be an object");
  AccountInput s{base, "", ""};
  Account& a = s.account;
  std::string day = dayKeyUtc8(now);
  if (j.contains("mobile")) a.mobile = text(j, "mobile", 32);
  if (j.contains("token")) s.token = text(j, "token", 256);
  if (j.contains("password")) s.password = text(j, "password", 256);
  if (j.contains("profile")) {
    if (!j["profile"].is_object()) throw std::invalid_argument("profile must be an object");
    for (const auto& [k, v] : j["profile"].items()) {
      if (!v.is_string()) throw std::invalid_argument("profile values must be strings");
      // Merged key by key: profile entries that the input does not name keep their value.
      a.profile[k] = v;
    }
  }
  if (j.contains("hp")) a.hp = number(j, "hp", 0, 100);
  if (j.contains("mp")) a.mp = number(j, "mp", 0, 100);
  if (j.contains("ep")) a.ep = number(j, "ep", 0, 100);
  if (j.contains("sp")) a.sp = number(j, "sp", 0, 1e6);
  if (j.contains("op")) a.op = number(j, "op", 0, 1e6);
  // The cast drops a fraction after the range check, so 2.7 becomes level 2.
  if (j.contains("level")) a.level = static_cast<int>(number(j, "level", 1, 6));
  if (j.contains("pcoin")) a.pcoin = static_cast<long long>(number(j, "pcoin", 0, 1e9));
  if (j.contains("power")) a.power = static_cast<long long>(number(j, "power", 0, 1e9));
  if (j.contains("levelUp")) a.levelUp = number(j, "levelUp", 0, 100);
  if (j.contains("eatenToday")) {
    a.eatCount = static_cast<int>(number(j, "eatenToday", 0, 5));
    // The count means something only together with its day: describe reports 3 while eatDay is the
    // current day and 0 from the next day on.
    a.eatDay = day;
  }
  if (j.contains("signedInToday")) {
    if (!j["signedInToday"].is_boolean()) throw std::invalid_argument("signedInToday must be true or false");
    // Changes the day mark alone; signinTotal stays as it was.
    a.signinDay = j["signedInToday"].get<bool>() ? day : "";
  }
  if (j.contains("questionnaireToday")) {
    if (!j["questionnaireToday"].is_boolean()) throw std::invalid_argument("questionnaireToday must be true or false");
    a.psyDay = j["questionnaireToday"].get<bool>() ? day : "";
  }
  if (j.contains("expTime")) {
    double t = number(j, "expTime", 0, 1e9);
    // With now at 1000 and expTime 60, expEnd is 1060; describe then gives 60 at once and 0 from
    // 1060 on. A zero is stored as 0, the mark for no period, and not as now.
    a.expEnd = t > 0 ? now + static_cast<long long>(t) : 0;
  }
  if (j.contains("lastSeenAgo")) a.lastSeen = now - static_cast<long long>(number(j, "lastSeenAgo", 0, 1e10));
  if (j.contains("habitCount")) a.habitCount = static_cast<long long>(number(j, "habitCount", 0, 1e6));
  if (j.contains("guide")) {
    if (!j["guide"].is_object()) throw std::invalid_argument("guide must be an object");
    // Names outside kGuideKeys are ignored. A text other than "0", even an empty one, counts as
    // "1".
    for (const char* k : kGuideKeys)
      if (j["guide"].contains(k)) a.guide[k] = text(j["guide"], k, 8) == "0" ? "0" : "1";
  }
  // A stored account keeps its creation time; one that has none yet gets the current time.
  if (a.created == 0) a.created = now;
  return s;
}

Json AccountJson::describe(const Account& a, long long now) {
  std::string day = dayKeyUtc8(now);
  Json g = Json::object();
  // Flags the account has never set are reported as "0", so the result has an entry for each known
  // name.
  for (const char* k : kGuideKeys) g[k] = a.guide.contains(k) ? a.guide[k] : Json("0");
  return Json{{"id", a.id},
              {"mobile", a.mobile},
              {"profile", a.profile},
              {"hp", numberJson(a.hp)},
              {"mp", numberJson(a.mp)},
              {"sp", numberJson(a.sp)},
              {"op", numberJson(a.op)},
              {"ep", numberJson(a.ep)},
              {"level", a.level},
              {"pcoin", a.pcoin},
              {"power", a.power},
              {"levelUp", numberJson(a.levelUp)},
              {"eatenToday", a.eatDay == day ? a.eatCount : 0},
              {"signedInToday", a.signinDay == day},
              {"questionnaireToday", a.psyDay == day},
              {"signinTotal", a.signinTotal},
              {"expTime", std::max(0LL, a.expEnd - now)},
              {"lastSeen", a.lastSeen},
              {"habitCount", a.habitCount},
              {"touchesToday", a.touchDay == day ? a.touchCount : 0},
              {"guide", g}};
}

}  // namespace pibo::server
