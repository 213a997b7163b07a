#pragma once
// Decides what Pibo does next when the child is idle, and what a spoken request starts.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Account.h"
#include "Content.h"
#include "Wire.h"

namespace pibo::server {

class InteractionPicker {
 public:
  // Idle rotation; time-bound activities (1_x) come first inside their windows.
  static const std::vector<std::string>& cycle();

  explicit InteractionPicker(const Content& content) : content_(content) {}

  // {"type", "details"} for the idle request; updates the account's rotation state.
  Json pick(Account& a, long long now, const std::string& baseUrl);
  // {"type", "details"} for a voice-triggered condition, or nullopt when there is none.
  std::optional<Json> forCondition(const std::string& condition, const Account& a, long long now,
                                   const std::string& baseUrl);

  // Replies queued by tests come before any choice, idle or spoken.
  void enqueue(long long accountId, Json reply);
  std::optional<Json> takeQueued(long long accountId);

  // The activity window of a time-bound condition containing hhmm (UTC+8), if any.
  static std::optional<std::string> dueActivity(int hhmm);

 private:
  Json build(const std::string& condition, const Account& a, long long now, const std::string& baseUrl) const;
  static bool eligible(const std::string& condition, const Account& a, const std::string& today);
  const Content& content_;
  std::mutex mutex_;
  std::map<long long, std::deque<Json>> queued_;
};

}  // namespace pibo::server
