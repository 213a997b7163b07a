#pragma once
// Accounts in the database. Tokens and passwords are kept only as hashes.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Account.h"
#include "Database.h"

namespace pibo::server {

class AccountStore {
 public:
  // Inside a modification: event records that commit or roll back with the account.
  class Tx {
   public:
    Tx(Database& db, long long accountId, long long now) : db_(db), id_(accountId), now_(now) {}
    void addEvent(const std::string& kind, const Json& data);
    long long countEvents(const std::string& kind) const;
    long long now() const { return now_; }

   private:
    Database& db_;
    long long id_;
    long long now_;
  };

  // Where reads may come from a replica, an account or token this process wrote less than this
  // long ago is read from the primary, so that a client always reads its own writes.
  static constexpr std::chrono::seconds kReadYourWrites{10};

  explicit AccountStore(Database& db) : db_(db) {}

  static std::string tokenHash(const std::string& token);

  std::optional<Account> byToken(const std::string& token);
  std::optional<Account> byMobile(const std::string& mobile);
  std::optional<Account> byId(long long id);

  // Loads the account of the token, lets fn change it and stores it, all in one transaction.
  // Returns false (and does nothing) for an unknown token. fn may throw to roll back.
  bool modify(const std::string& token, long long now, const std::function<void(Account&, Tx&)>& fn);
  bool modifyById(long long id, long long now, const std::function<void(Account&, Tx&)>& fn);

  // Creates the account, or replaces the state of the one with the same mobile.
  // An empty token or password leaves the existing one.
  Account put(const Account& a, const std::string& token, const std::string& password);
  void setToken(long long id, const std::string& token);
  // Checks mobile and password; on success gives the account a new token and returns it.
  std::optional<std::string> login(const std::string& mobile, const std::string& password);

  long long count();
  Json recentEvents(long long accountId, size_t limit);

 private:
  void save(const Account& a);
  std::optional<Account> loadWhere(const std::string& column, const std::string& value);
  static std::string idKey(long long id);
  void noteWrite(const std::string& key);
  bool wroteRecently(const std::string& key);
  static constexpr size_t kMaxRecentWrites = 4096;  // from this size on, entries past the window go
  Database& db_;
  std::mutex recentMutex_;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> recentWrites_;
  std::chrono::steady_clock::time_point lastPrune_;
};

}  // namespace pibo::server
