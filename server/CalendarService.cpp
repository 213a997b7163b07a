#include "CalendarService.h"

#include <httplib.h>

#include <ctime>
#include <regex>

#include "Secrets.h"

namespace pibo::server {
namespace {

const char* const kWeekCn[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
const char* const kWeekEn[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Weekday of a valid date, or -1.
int weekdayOf(const std::string& date) {
  // Checking for eight digits first means the stoi calls below can't throw.
  static const std::regex kDate("^[0-9]{8}$");
  if (!std::regex_match(date, kDate)) return -1;
  int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(4, 2)), d = std::stoi(date.substr(6, 2));
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = 12;
  time_t t = timegm(&tm);
  std::tm back{};
  gmtime_r(&t, &back);
  // timegm rolls impossible dates over instead of failing: 20240230 comes back as 1 March, the
  // month differs, and the date is refused.
  if (back.tm_year != y - 1900 || back.tm_mon != m - 1 || back.tm_mday != d) return -1;
  return back.tm_wday;
}

Json failure(const std::string& id, const std::string& msg) {
  return Json{{"success", "0"}, {"msgid", id}, {"msg", msg}};
}

bool validKind(const std::string& k) { return k == "1" || k == "2" || k == "3"; }

}  // namespace

void CalendarService::registerRoutes(Router& r) {
  r.add(kPath, Router::kAny, [this](const Request& q, httplib::Response& s) { query(q, s); });
}

// Input is checked before anything changes, so false leaves the settings as they were.
bool CalendarService::setDayKind(const std::string& date, const std::string& kind) {
  bool reset = kind.empty() || kind == "auto";
  if (!reset && !validKind(kind)) return false;
  if (!date.empty() && weekdayOf(date) < 0) return false;
  std::lock_guard lock(mutex_);
  if (date.empty()) {
    allKind_ = reset ? "" : kind;
    // Resetting without a date also drops the kinds of single dates, while setting a general kind
    // keeps them, and they still win over it.
    if (reset) kinds_.clear();
  } else if (reset) {
    kinds_.erase(date);
  } else {
    kinds_[date] = kind;
  }
  return true;
}

std::string CalendarService::dayKind(const std::string& date) const {
  {
    std::lock_guard lock(mutex_);
    auto it = kinds_.find(date);
    if (it != kinds_.end()) return it->second;
    if (!allKind_.empty()) return allKind_;
  }
  int wd = weekdayOf(date);
  // Saturday 20240106 gives 6 and so "2". Kind "3" never comes from this rule, only from a
  // setting. An invalid date would give "1", so query checks the date before it asks.
  return wd == 0 || wd == 6 ? "2" : "1";
}

void CalendarService::query(const Request& req, httplib::Response& res) {
  if (!constantTimeEquals(req.fieldOr("appkey", ""), ctx_.creds().calendarAppKey) ||
      !constantTimeEquals(req.fieldOr("sign", ""), ctx_.creds().calendarSign))
    return sendJson(res, failure("1000555", "appkey or sign is not valid"));
  std::string app = req.fieldOr("app", "");
  if (app == "life.time") {
    long long now = ctx_.clock.now();
    std::time_t t = static_cast<std::time_t>(now + 8 * 3600);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    Json r = {{"timestamp", std::to_string(now)},
              {"datetime_1", buf},
              {"week_1", std::to_string(tm.tm_wday)},
              {"week_2", kWeekCn[tm.tm_wday]},
              {"week_4", kWeekEn[tm.tm_wday]}};
    return sendJson(res, Json{{"success", "1"}, {"result", r}});
  }
  if (app == "life.workday") {
    std::string date = req.fieldOr("date", "");
    int wd = weekdayOf(date);
    if (wd < 0) return sendJson(res, failure("1000701", "date is not valid"));
    std::string kind = dayKind(date);
    const char* name = kind == "1" ? "工作日" : kind == "2" ? "休息日" : "节假日";
    Json r = {{"date", date},          {"workmk", kind},       {"worknm", name}, {"week_1", std::to_string(wd)},
              {"week_2", kWeekCn[wd]}, {"week_4", kWeekEn[wd]}};
    return sendJson(res, Json{{"success", "1"}, {"result", r}});
  }
  sendJson(res, failure("1000101", "app is not supported"));
}

}  // namespace pibo::server
