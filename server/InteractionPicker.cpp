/*
 * Chooses what Pibo does for an idle or a spoken request and builds the JSON reply. pick() offers
 * the activity of the current time window first and otherwise walks a fixed cycle, keeping its
 * place in the Account; forCondition() takes a named condition directly. Both end in build().
 * Queued replies are a separate path: neither method looks at the queue, so a caller must ask
 * takeQueued() first. mutex_ guards that queue alone, and changes to the Account are for the
 * caller to protect.
 */
#include "InteractionPicker.h"

#include <regex>

namespace pibo::server {
namespace {

// Times are clock readings, not minutes: 06:30 is 630. They can be compared but not subtracted. At
// 759 "1_1" is still due, at 800 it is not.
struct Window {
  const char* condition;
  int from;  // hhmm, inclusive
  int to;    // hhmm, exclusive
};

// Morning exercise, homework after school, evening reading, the bed-time line.
constexpr Window kWindows[] = {{"1_1", 630, 800}, {"1_2", 1630, 1800}, {"1_3", 1900, 2030}, {"1_4", 2100, 2200}};

bool listed(const std::string& csv, const std::string& item) {
  size_t start = 0;
  while (start <= csv.size()) {
    size_t comma = csv.find(',', start);
    if (csv.substr(start, comma == std::string::npos ? std::string::npos : comma - start) == item) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

}  // namespace

const std::vector<std::string>& InteractionPicker::cycle() {
  static const std::vector<std::string> kCycle = {"3_1", "2", "3_2", "4_1", "0_1", "5", "3_3", "4_2", "0_2", "4_3"};
  return kCycle;
}

std::optional<std::string> InteractionPicker::dueActivity(int hhmm) {
  for (const auto& w : kWindows)
    if (hhmm >= w.from && hhmm < w.to) return std::string(w.condition);
  return std::nullopt;
}

// Only reads the account. Taking the coin and setting psyDay do not happen in this class.
bool InteractionPicker::eligible(const std::string& condition, const Account& a, const std::string& today) {
  if (condition.rfind("4_", 0) == 0) return a.pcoin >= 1;  // a game costs one coin
  if (condition == "0_2") return a.psyDay != today;        // one questionnaire a day
  return true;
}

Json InteractionPicker::build(const std::string& condition, const Account& a, long long now,
                              const std::string& baseUrl) const {
  // Changes with the rotation and once a minute, so repeated requests vary. With index 1 and now
  // 600 it is 1 + 10 = 11, and among four stories 11 % 4 = 3 takes the last one. There must be at
  // least one story, and pick must not be negative.
  long long pick = a.interactIndex + now / 60;
  Json details = Json::object();
  int type = condition == "2" ? 2 : condition == "5" ? 5 : condition[0] - '0';
  details["condition"] = condition == "2" ? "2_1" : condition == "5" ? "5_1" : condition;
  if (condition == "2") {
    const auto& stories = content_.stories();
    const Story& s = stories[static_cast<size_t>(pick % static_cast<long long>(stories.size()))];
    details["text"] = "我们来听个故事吧: " + s.title;
    details["story"] = Json::array({baseUrl + "/stories/" + s.id + ".mp3"});
    details["title"] = s.title;
  } else if (condition == "0_2") {
    std::string qid = "psy-" + dayKeyUtc8(now);
    details["text"] = baseUrl + "/questionnaire/index.html?qid=" + qid;
    details["qid"] = qid;
  } else if (condition == "4_1") {
    details["text"] = "我们来玩接球游戏吧";
  } else if (condition == "4_2") {
    details["text"] = "Pibo跳天梯";
    details["url"] = baseUrl + "/minigames/climb/";
  } else if (condition == "4_3") {
    details["text"] = "一笔画";
    details["url"] = baseUrl + "/minigames/onedraw/";
  } else if (condition != "5") {
    details["text"] = content_.line(condition, pick);
  }
  return Json{{"type", type}, {"details", details}};
}

Json InteractionPicker::pick(Account& a, long long now, const std::string& baseUrl) {
  std::string today = dayKeyUtc8(now);
  if (a.activityDay != today) {
    a.activityDay = today;
    a.activityDone.clear();
  }
  // The activity of a window is given once a day; the cycle keeps its place meanwhile.
  if (auto due = dueActivity(hhmmUtc8(now)); due && !listed(a.activityDone, *due)) {
    a.activityDone += (a.activityDone.empty() ? "" : ",") + *due;
    return build(*due, a, now, baseUrl);
  }
  const auto& c = cycle();
  // At index 3 with no coins, "4_1" is skipped, "0_1" at 4 is returned and the index becomes 5.
  // After the last entry it becomes 10, which the modulo brings back to 0.
  for (size_t step = 0; step < c.size(); ++step) {
    size_t i = static_cast<size_t>((a.interactIndex + static_cast<long long>(step)) % static_cast<long long>(c.size()));
    if (!eligible(c[i], a, today)) continue;
    Json out = build(c[i], a, now, baseUrl);
    a.interactIndex = static_cast<long long>(i) + 1;
    return out;
  }
  return build("3_1", a, now, baseUrl);
}

// eligible() is not asked here: a spoken request for a game or the questionnaire is answered
// whatever the account holds.
std::optional<Json> InteractionPicker::forCondition(const std::string& condition, const Account& a, long long now,
                                                    const std::string& baseUrl) {
  if (condition == "1_5") {
    // Dancing is the exercise routine with its music.
    Json out = build("1_1", a, now, baseUrl);
    out["details"]["text"] = "我们一起跳个舞吧";
    return out;
  }
  // A story asked for by name.
  if (condition == "2_1") return build("2", a, now, baseUrl);
  static const std::regex kKnown("^(0_1|0_2|1_[1-4]|3_[1-3]|4_[1-3])$");
  if (!std::regex_match(condition, kKnown)) return std::nullopt;
  return build(condition, a, now, baseUrl);
}

void InteractionPicker::enqueue(long long accountId, Json reply) {
  std::lock_guard lock(mutex_);
  auto& q = queued_[accountId];
  // With 100 replies already waiting, a new one is dropped without notice.
  if (q.size() < 100) q.push_back(std::move(reply));
}

std::optional<Json> InteractionPicker::takeQueued(long long accountId) {
  std::lock_guard lock(mutex_);
  auto it = queued_.find(accountId);
  if (it == queued_.end() || it->second.empty()) return std::nullopt;
  Json j = std::move(it->second.front());
  it->second.pop_front();
  return j;
}

}  // namespace pibo::server
