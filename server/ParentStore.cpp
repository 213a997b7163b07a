/*
 * Keeps the parent's data for an account in the database: password hash, daily limit, open
 * sessions and failed sign-ins. Password and limit share one row in parent_accounts and either may
 * be written first, so each upsert touches only its own column. For a sign-in, the caller asks
 * waitBeforeAttempt(), then checkPassword(), then reports noteFailure() or noteSuccess() and opens
 * a session; nothing here enforces that order. Times are passed in as seconds.
 */
#include "ParentStore.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "Secrets.h"

namespace pibo::server {
namespace {

constexpr long long kForgetFailuresAfter = 24 * 3600;

// Only this hash is stored, so the table's contents cannot be used as cookies. Changing the prefix
// would orphan every open session.
std::string sessionHash(const std::string& cookie) { return sha256Hex("pibo-parent-session:" + cookie); }

}  // namespace

ParentStore::ParentStore(Database& db) : db_(db) {
  // sodium_init() returns 1 when the library is already running, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

bool ParentStore::hasPassword(long long accountId) {
  bool has = false;
  db_.read([&] {
    auto& s = db_.prepare("SELECT password_hash FROM parent_accounts WHERE account_id = ?").bind(1, accountId);
    // setDailyLimit() can create the row without a password, so finding a row is not enough.
    has = s.step() && !s.text(0).empty();
  });
  return has;
}

void ParentStore::setPassword(long long accountId, const std::string& password) {
  // The hash is slow and uses much memory by design, so it is made before the transaction starts.
  // The resulting string carries its own salt and cost settings, so one column is enough.
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_argon2id_str(hash, password.data(), password.size(), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hash failed (out of memory)");
  db_.transaction([&] {
    db_.prepare(
           "INSERT INTO parent_accounts(account_id, password_hash) VALUES(?, ?) "
           "ON CONFLICT(account_id) DO UPDATE SET password_hash = excluded.password_hash")
        .bind(1, accountId)
        .bind(2, std::string(hash))
        .run();
    // A new password ends every session opened with the old one.
    db_.prepare("DELETE FROM parent_sessions WHERE account_id = ?").bind(1, accountId).run();
  });
}

bool ParentStore::checkPassword(long long accountId, const std::string& password) {
  std::string stored;
  db_.read([&] {
    auto& s = db_.prepare("SELECT password_hash FROM parent_accounts WHERE account_id = ?").bind(1, accountId);
    if (s.step()) stored = s.text(0);
  });
  // No row and no password set both give the same false as a wrong password.
  if (stored.empty()) return false;
  // Verification reads the cost from the stored string, so passwords set earlier still work after
  // the limits in setPassword() change. It runs after the read has ended.
  return crypto_pwhash_argon2id_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

std::string ParentStore::openSession(long long accountId, long long now) {
  std::string cookie = randomHex(32);
  db_.transaction([&] {
    // Clears out expired sessions of all accounts. The test mirrors the one in session(): at the
    // second of expiry a session is already over.
    db_.prepare("DELETE FROM parent_sessions WHERE expires <= ?").bind(1, now).run();
    db_.prepare("INSERT INTO parent_sessions(id_hash, account_id, csrf, expires) VALUES(?, ?, ?, ?)")
        .bind(1, sessionHash(cookie))
        .bind(2, accountId)
        .bind(3, randomHex(32))
        .bind(4, now + kSessionSeconds)
        .run();
  });
  // The caller gets the only copy of the raw cookie; it cannot be recovered from the table.
  return cookie;
}

// Reading a session does not extend it, so it ends kSessionSeconds after it was opened, however
// busy it is.
std::optional<ParentStore::Session> ParentStore::session(const std::string& cookie, long long now) {
  if (cookie.empty()) return std::nullopt;
  std::optional<Session> out;
  db_.read([&] {
    auto& s = db_.prepare("SELECT account_id, csrf FROM parent_sessions WHERE id_hash = ? AND expires > ?")
                  .bind(1, sessionHash(cookie))
                  .bind(2, now);
    if (s.step()) out = Session{s.integer(0), s.text(1)};
  });
  return out;
}

void ParentStore::closeSession(const std::string& cookie) {
  db_.transaction(
      [&] { db_.prepare("DELETE FROM parent_sessions WHERE id_hash = ?").bind(1, sessionHash(cookie)).run(); });
}

long long ParentStore::waitBeforeAttempt(const std::string& name, long long now) {
  long long until = 0;
  db_.read([&] {
    auto& s = db_.prepare("SELECT until_time FROM parent_failures WHERE name = ?").bind(1, name);
    if (s.step()) until = s.integer(0);
  });
  // Gives the seconds left: until 1010 at time 1003 is 7. An unknown name gives 0.
  return until <= now ? 0 : until - now;
}

void ParentStore::noteFailure(const std::string& name, long long now) {
  db_.transaction([&] {
    // Runs before the count, so a name whose last failure is over a day old starts again at 1.
    db_.prepare("DELETE FROM parent_failures WHERE last_time < ?").bind(1, now - kForgetFailuresAfter).run();
    // One statement counts the failure, so that processes failing the same name at once both count.
    db_.prepare(
           "INSERT INTO parent_failures(name, failures, until_time, last_time) VALUES(?, 1, 0, ?) "
           "ON CONFLICT(name) DO UPDATE SET failures = parent_failures.failures + 1, last_time = excluded.last_time")
        .bind(1, name)
        .bind(2, now)
        .run();
    auto& s = db_.prepare("SELECT failures FROM parent_failures WHERE name = ?").bind(1, name);
    long long count = s.step() ? s.integer(0) : 0;
    // Leaves only the lambda. The failure is counted, but until_time keeps the 0 it was inserted
    // with.
    if (count < kFreeFailures) return;
    // 1 s after the third failure, doubling from there.
    long long delay = 1LL << std::min<long long>(count - kFreeFailures, 9);
    // The wait runs from this failure and replaces the earlier one. Four failures past
    // kFreeFailures give 1 << 4 = 16 seconds; the exponent stops at 9, so the delay never exceeds
    // 512 even before kMaxDelaySeconds applies.
    db_.prepare("UPDATE parent_failures SET until_time = ? WHERE name = ?")
        .bind(1, now + std::min(delay, kMaxDelaySeconds))
        .bind(2, name)
        .run();
  });
}

void ParentStore::noteSuccess(const std::string& name) {
  // Removes the count and the wait together, so the next failure is a first one again.
  db_.transaction([&] { db_.prepare("DELETE FROM parent_failures WHERE name = ?").bind(1, name).run(); });
}

int ParentStore::dailyLimit(long long accountId) {
  int minutes = 0;
  db_.read([&] {
    auto& s = db_.prepare("SELECT daily_limit FROM parent_accounts WHERE account_id = ?").bind(1, accountId);
    if (s.step()) minutes = static_cast<int>(s.integer(0));
  });
  return minutes;
}

void ParentStore::setDailyLimit(long long accountId, int minutes) {
  db_.transaction([&] {
    // An upsert rather than a replaced row, which would lose the password hash. The minutes are
    // stored as given, so the caller must check their range.
    db_.prepare(
           "INSERT INTO parent_accounts(account_id, daily_limit) VALUES(?, ?) "
           "ON CONFLICT(account_id) DO UPDATE SET daily_limit = excluded.daily_limit")
        .bind(1, accountId)
        .bind(2, minutes)
        .run();
  });
}

}  // namespace pibo::server
