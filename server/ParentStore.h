#pragma once
// What the parent's view keeps: the parent password (Argon2id), sign-in sessions, the failed
// sign-ins that slow the next attempt, and the daily time limit. All of it is in the database.
#include <optional>
#include <string>

#include "Database.h"

namespace pibo::server {

class ParentStore {
 public:
  static constexpr long long kSessionSeconds = 12 * 3600;
  static constexpr int kFreeFailures = 3;  // failures before attempts are slowed
  static constexpr long long kMaxDelaySeconds = 300;
  static constexpr size_t kMinPasswordBytes = 6;

  struct Session {
    long long accountId = 0;
    std::string csrf;
  };

  explicit ParentStore(Database& db);

  bool hasPassword(long long accountId);
  void setPassword(long long accountId, const std::string& password);
  bool checkPassword(long long accountId, const std::string& password);

  // A new session; the returned value goes into the cookie and is kept only as a hash.
  std::string openSession(long long accountId, long long now);
  std::optional<Session> session(const std::string& cookie, long long now);
  void closeSession(const std::string& cookie);

  // Seconds before another sign-in for this name may be tried (0: now).
  long long waitBeforeAttempt(const std::string& name, long long now);
  void noteFailure(const std::string& name, long long now);
  void noteSuccess(const std::string& name);

  // Minutes a day (0: no limit).
  int dailyLimit(long long accountId);
  void setDailyLimit(long long accountId, int minutes);

 private:
  Database& db_;
};

}  // namespace pibo::server
