/*
 * Turns one account's stored events into what a parent reads: a day in detail, a week with its
 * chart, the seconds used today and a full export. The reports start from events(), which returns
 * a time range in order, and days are cut at UTC+8 midnight by dayStart(). Time used is derived
 * from the gaps between neighbouring events by activeSeconds(), so it depends on that order.
 * week() builds the array that weekSvg() draws, so a field renamed in one must change in the
 * other.
 */
#include "ParentReport.h"

#include <algorithm>

namespace pibo::server {
namespace {

constexpr long long kDay = 86400;
constexpr long long kUtc8 = 8 * 3600;

// A missing key gives an empty string. A value that is not a string comes back as its JSON text,
// so the number 3 becomes "3".
std::string textOf(const Json& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Gives 0 for a missing key and also for a number sent as a string, so callers cannot tell these
// from a real 0.
long long intOf(const Json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_number() ? it->get<long long>() : 0;
}

// What an activity event says, in the app's words.
std::string activityText(const std::string& kind, const Json& d) {
  if (kind == "game") return "球类游戏 得分 " + std::to_string(intOf(d, "score"));
  if (kind == "answer") return std::string("答题 ") + (d.value("correct", false) ? "答对" : "答错");
  if (kind == "questionnaire") return "完成问卷";
  // day() passes four kinds here, so this last line serves "behavior".
  return "任务记录 " + textOf(d, "result");
}

}  // namespace

// Shifts to UTC+8, lets integer division drop the time of day, then shifts back: 100000 becomes
// 128800, then 86400, then 57600, which is 16:00 UTC.
long long ParentReport::dayStart(long long t) { return (t + kUtc8) / kDay * kDay - kUtc8; }

long long ParentReport::activeSeconds(const std::vector<long long>& times) {
  long long total = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    long long gap = times[i] - times[i - 1];
    // A longer gap adds nothing at all rather than being capped. Times 0, 300, 1000 and 1060 have
    // gaps of 300, 700 and 60 and give 360.
    if (gap > 0 && gap <= kActiveGapSeconds) total += gap;
  }
  return total;
}

// The range includes from but not to, so an event exactly at midnight belongs to one day only.
std::vector<ParentReport::Event> ParentReport::events(long long accountId, long long from, long long to) {
  std::vector<Event> out;
  db_.read([&] {
    auto& s = db_.prepare(
                     "SELECT time, kind, data FROM events WHERE account_id = ? AND time >= ? AND time < ? "
                     "ORDER BY time, id")
                  .bind(1, accountId)
                  .bind(2, from)
                  .bind(3, to);
    while (s.step()) {
      // With exceptions off, broken JSON yields a value that is not an object. The event is then
      // kept with empty data, so its time still counts.
      Json d = Json::parse(s.text(2), nullptr, false);
      out.push_back({s.integer(0), s.text(1), d.is_object() ? d : Json::object()});
    }
  });
  return out;
}

long long ParentReport::secondsUsedOn(long long accountId, long long now) {
  std::vector<long long> times;
  // Each day's list starts afresh, so a gap that spans midnight counts for neither day, and a
  // single event gives 0.
  for (const auto& e : events(accountId, dayStart(now), dayStart(now) + kDay)) times.push_back(e.time);
  return activeSeconds(times);
}

Json ParentReport::day(long long accountId, long long start) {
  Json out = {{"date", dayKeyUtc8(start)},     {"seconds", 0},
              {"conversation", Json::array()}, {"moods", Json::array()},
              {"feeding", Json::array()},      {"coins", Json::array()},
              {"touches", Json::object()},     {"activities", Json::array()}};
  std::vector<long long> times;
  for (const auto& e : events(accountId, start, start + kDay)) {
    // Taken before the kind is looked at, so kinds that are not shown below still count as time
    // used.
    times.push_back(e.time);
    if (e.kind == "aisay") {
      out["conversation"].push_back({{"time", e.time}, {"text", textOf(e.data, "content")}});
    } else if (e.kind == "signin") {
      out["moods"].push_back(intOf(e.data, "faceId"));
    } else if (e.kind == "eat") {
      out["feeding"].push_back({{"time", e.time}, {"level", intOf(e.data, "level")}});
    } else if (e.kind == "pcoin") {
      out["coins"].push_back(
          {{"time", e.time}, {"change", intOf(e.data, "change")}, {"balance", intOf(e.data, "balance")}});
    } else if (e.kind == "touch") {
      std::string part = textOf(e.data, "bodyId");
      // A missing or zero num counts as one touch: events with num 0 and then 3 on the same part
      // give 4.
      out["touches"][part] = out["touches"].value(part, 0) + std::max(1LL, intOf(e.data, "num"));
    } else if (e.kind == "game" || e.kind == "answer" || e.kind == "questionnaire" || e.kind == "behavior") {
      out["activities"].push_back({{"time", e.time}, {"what", activityText(e.kind, e.data)}});
    }
  }
  out["seconds"] = activeSeconds(times);
  return out;
}

Json ParentReport::week(long long accountId, long long now) {
  Json out = Json::array();
  long long today = dayStart(now);
  for (int i = kWeekDays - 1; i >= 0; --i) {
    long long start = today - i * kDay;
    std::vector<long long> times;
    long long mood = 0;
    for (const auto& e : events(accountId, start, start + kDay)) {
      times.push_back(e.time);
      // Events come in time order, so the day's last sign-in wins, while day() lists them all.
      if (e.kind == "signin") mood = intOf(e.data, "faceId");
    }
    out.push_back({{"date", dayKeyUtc8(start)}, {"minutes", activeSeconds(times) / 60}, {"mood", mood}});
  }
  return out;
}

std::string ParentReport::weekSvg(const Json& week) {
  // Bars of minutes, a dot per sign-in mood (higher is happier) and the day under each bar.
  const int w = 320, h = 160, base = 130, barW = 30, step = 44;
  // Starting at 30 avoids division by zero in an empty week and keeps short days short: 15 minutes
  // in a quiet week draws 15 * 100 / 30 = 50 units, not a full bar.
  long long most = 30;
  for (const auto& d : week) most = std::max(most, d["minutes"].get<long long>());
  std::string svg = "<svg viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
                    "\" class=\"chart\" role=\"img\" aria-label=\"一周的时间和心情\">";
  for (size_t i = 0; i < week.size(); ++i) {
    const Json& d = week[i];
    long long minutes = d["minutes"].get<long long>();
    int x = 10 + static_cast<int>(i) * step;
    int bar = static_cast<int>(minutes * 100 / most);
    svg += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(base - bar) + "\" width=\"" +
           std::to_string(barW) + "\" height=\"" + std::to_string(bar) + "\"><title>" + std::to_string(minutes) +
           " 分钟</title></rect>";
    long long mood = d["mood"].get<long long>();
    // Mood 0 means no sign-in and gets no dot. Mood 3 sits at y = 130 - 10 - 54 = 66.
    if (mood > 0)
      svg += "<circle class=\"mood\" cx=\"" + std::to_string(x + barW / 2) + "\" cy=\"" +
             std::to_string(base - 10 - static_cast<int>(mood) * 18) + "\" r=\"5\"/>";
    std::string date = d["date"].get<std::string>();
    // Relies on a date key with the month at position 4 and the day at 6, so "20240305" is
    // labelled 03/05.
    svg += "<text x=\"" + std::to_string(x + barW / 2) + "\" y=\"150\" text-anchor=\"middle\">" + date.substr(4, 2) +
           "/" + date.substr(6, 2) + "</text>";
  }
  return svg + "</svg>";
}

Json ParentReport::exportAll(const Account& a, int dailyLimit) {
  Json events = Json::array();
  // The local array hides the method of the same name, hence this->. The upper bound lies millions
  // of years ahead, so it cuts off no real event.
  for (const auto& e : this->events(a.id, 0, 1LL << 50))
    events.push_back({{"time", e.time}, {"kind", e.kind}, {"data", e.data}});
  // The fields are listed by hand, so a new Account field reaches the export only when it is added
  // here.
  Json state = {{"mobile", a.mobile}, {"profile", a.profile}, {"hp", a.hp},           {"mp", a.mp},
                {"sp", a.sp},         {"op", a.op},           {"ep", a.ep},           {"level", a.level},
                {"pcoin", a.pcoin},   {"power", a.power},     {"levelUp", a.levelUp}, {"signinTotal", a.signinTotal},
                {"guide", a.guide},   {"created", a.created}};
  return {{"account", state}, {"dailyLimitMinutes", dailyLimit}, {"events", events}};
}

}  // namespace pibo::server
