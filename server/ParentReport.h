#pragma once
// The child's day as a parent reads it, made from the events the backend stores.
#include <string>
#include <vector>

#include "Account.h"
#include "Database.h"
#include "Wire.h"

namespace pibo::server {

class ParentReport {
 public:
  // Gaps between two of the child's requests up to this long count as time with Pibo; the app
  // asks for the time left every few minutes, so a running app never leaves a longer gap.
  static constexpr long long kActiveGapSeconds = 6 * 60;
  static constexpr int kWeekDays = 7;

  explicit ParentReport(Database& db) : db_(db) {}

  // Midnight (UTC+8) that starts the day of t.
  static long long dayStart(long long t);
  // Seconds with Pibo from the sorted times of a day's requests.
  static long long activeSeconds(const std::vector<long long>& times);
  long long secondsUsedOn(long long accountId, long long now);

  // {"date", "seconds", "conversation": [{time, text}], "moods": [faceId], "feeding": [{time, level}],
  //  "coins": [{time, change, balance}], "touches": {part: count}, "activities": [{time, what}]}
  Json day(long long accountId, long long start);
  // The last seven days, oldest first: {"date", "minutes", "mood" (0: none)}.
  Json week(long long accountId, long long now);
  static std::string weekSvg(const Json& week);
  // All that is stored of the child.
  Json exportAll(const Account& a, int dailyLimit);

 private:
  struct Event {
    long long time;
    std::string kind;
    Json data;
  };
  std::vector<Event> events(long long accountId, long long from, long long to);
  Database& db_;
};

}  // namespace pibo::server
