/*
 * Reads and changes accounts and their events in the database. Account loads use the replica, and
 * the primary when the row is missing there or was written here a short while ago; noteWrite and
 * wroteRecently keep the in-memory record behind that choice. modify and modifyById lock a row,
 * hand it to the caller's function and save the whole account in one transaction. Keys are noted
 * once the transaction is over, so a new way to write accounts needs its noteWrite too.
 */
#include "AccountStore.h"

#include <stdexcept>

#include "Secrets.h"

namespace pibo::server {
namespace {

// readRow takes the columns by position, so this order and its reads must change together; save
// has a list of its own. token_hash and password_hash are left out, so a loaded Account does not
// carry them.
const char* const kColumns =
    "id, mobile, profile, hp, mp, sp, op, ep, level, pcoin, power, level_up, eat_day, eat_count, "
    "signin_day, signin_total, exp_end, last_seen, habit_count, guide, question_index, interact_index, "
    "aisay_day, buy_day, touch_day, touch_count, psy_day, activity_day, activity_done, created";

// The false turns off exceptions: text that is not JSON, or is JSON of another type, reads as an
// empty object.
Json parseObject(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_object() ? j : Json::object();
}

Account readRow(const Database::Statement& s) {
  Account a;
  int c = 0;
  a.id = s.integer(c++);
  a.mobile = s.text(c++);
  a.profile = parseObject(s.text(c++));
  a.hp = s.real(c++);
  a.mp = s.real(c++);
  a.sp = s.real(c++);
  a.op = s.real(c++);
  a.ep = s.real(c++);
  a.level = static_cast<int>(s.integer(c++));
  a.pcoin = s.integer(c++);
  a.power = s.integer(c++);
  a.levelUp = s.real(c++);
  a.eatDay = s.text(c++);
  a.eatCount = static_cast<int>(s.integer(c++));
  a.signinDay = s.text(c++);
  a.signinTotal = s.integer(c++);
  a.expEnd = s.integer(c++);
  a.lastSeen = s.integer(c++);
  a.habitCount = s.integer(c++);
  a.guide = parseObject(s.text(c++));
  a.questionIndex = s.integer(c++);
  a.interactIndex = s.integer(c++);
  a.aisayDay = s.text(c++);
  a.buyDay = s.text(c++);
  a.touchDay = s.text(c++);
  a.touchCount = s.integer(c++);
  a.psyDay = s.text(c++);
  a.activityDay = s.text(c++);
  a.activityDone = s.text(c++);
  a.created = s.integer(c++);
  return a;
}

}  // namespace

// Writes within the transaction that modify or modifyById has open, so the event and the account
// change are kept or dropped together. The time is the now given to that call.
void AccountStore::Tx::addEvent(const std::string& kind, const Json& data) {
  db_.prepare("INSERT INTO events(account_id, time, kind, data) VALUES(?, ?, ?, ?)")
      .bind(1, id_)
      .bind(2, now_)
      .bind(3, kind)
      .bind(4, dumpJson(data))
      .run();
}

long long AccountStore::Tx::countEvents(const std::string& kind) const {
  auto& s = db_.prepare("SELECT COUNT(*) FROM events WHERE account_id = ? AND kind = ?").bind(1, id_).bind(2, kind);
  return s.step() ? s.integer(0) : 0;
}

// The same token has to give the same hash, since accounts are found by comparing it. With another
// prefix the stored hashes would no longer match.
std::string AccountStore::tokenHash(const std::string& token) { return sha256Hex("pibo-token:" + token); }

std::string AccountStore::idKey(long long id) { return "id:" + std::to_string(id); }

void AccountStore::noteWrite(const std::string& key) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(recentMutex_);
  // Pruned at most once a second, so that a busy second does not walk the map on every write.
  if (recentWrites_.size() >= kMaxRecentWrites && now - lastPrune_ >= std::chrono::seconds(1)) {
    // Drops just the entries wroteRecently would no longer count, so the map can stay above
    // kMaxRecentWrites while its entries are fresh.
    std::erase_if(recentWrites_, [&](const auto& e) { return now - e.second >= kReadYourWrites; });
    lastPrune_ = now;
  }
  recentWrites_[key] = now;
}

bool AccountStore::wroteRecently(const std::string& key) {
  std::lock_guard lock(recentMutex_);
  auto it = recentWrites_.find(key);
  return it != recentWrites_.end() && std::chrono::steady_clock::now() - it->second < kReadYourWrites;
}

std::optional<Account> AccountStore::loadWhere(const std::string& column, const std::string& value) {
  std::optional<Account> out;
  auto load = [&] {
    // load can run twice: if the primary has no such row, the replica's answer must not remain.
    out.reset();
    // column is one of our own fixed names, never request data.
    auto& s = db_.prepare(std::string("SELECT ") + kColumns + " FROM accounts WHERE " + column + " = ?").bind(1, value);
    if (s.step()) out = readRow(s);
  };
  // A token given out here lately may still name its former account on the replica.
  if (column == "token_hash" && wroteRecently("token:" + value)) {
    db_.read(load);
    return out;
  }
  // The id is known only once a row is read, so the check for a recent write follows this read. If
  // a mobile was just changed, the replica may still match the old number; the primary then finds
  // nothing and the result is empty.
  db_.readReplica(load);
  // Not on the replica yet (a new account or token), or written here lately: the primary has it.
  if (!out || wroteRecently(idKey(out->id))) db_.read(load);
  return out;
}

std::optional<Account> AccountStore::byToken(const std::string& token) {
  if (token.empty()) return std::nullopt;
  return loadWhere("token_hash", tokenHash(token));
}

std::optional<Account> AccountStore::byMobile(const std::string& mobile) {
  if (mobile.empty()) return std::nullopt;
  return loadWhere("mobile", mobile);
}

std::optional<Account> AccountStore::byId(long long id) {
  std::optional<Account> out;
  auto load = [&] {
    out.reset();
    auto& s = db_.prepare(std::string("SELECT ") + kColumns + " FROM accounts WHERE id = ?").bind(1, id);
    if (s.step()) out = readRow(s);
  };
  // The key is known beforehand here, so a recently written account skips the replica.
  if (wroteRecently(idKey(id))) {
    db_.read(load);
  } else {
    db_.readReplica(load);
    if (!out) db_.read(load);
  }
  return out;
}

// Overwrites all the columns of kColumns but the id, so saving an account loaded earlier would
// undo changes made since; modify and modifyById therefore call it while the row is locked. Bind
// positions follow the column order of this statement.
void AccountStore::save(const Account& a) {
  db_.prepare(
         "UPDATE accounts SET mobile=?, profile=?, hp=?, mp=?, sp=?, op=?, ep=?, level=?, pcoin=?, power=?, "
         "level_up=?, eat_day=?, eat_count=?, signin_day=?, signin_total=?, exp_end=?, last_seen=?, "
         "habit_count=?, guide=?, question_index=?, interact_index=?, aisay_day=?, buy_day=?, touch_day=?, "
         "touch_count=?, psy_day=?, activity_day=?, activity_done=?, created=? WHERE id=?")
      .bind(1, a.mobile)
      .bind(2, dumpJson(a.profile))
      .bind(3, a.hp)
      .bind(4, a.mp)
      .bind(5, a.sp)
      .bind(6, a.op)
      .bind(7, a.ep)
      .bind(8, a.level)
      .bind(9, a.pcoin)
      .bind(10, a.power)
      .bind(11, a.levelUp)
      .bind(12, a.eatDay)
      .bind(13, a.eatCount)
      .bind(14, a.signinDay)
      .bind(15, a.signinTotal)
      .bind(16, a.expEnd)
      .bind(17, a.lastSeen)
      .bind(18, a.habitCount)
      .bind(19, dumpJson(a.guide))
      .bind(20, a.questionIndex)
      .bind(21, a.interactIndex)
      .bind(22, a.aisayDay)
      .bind(23, a.buyDay)
      .bind(24, a.touchDay)
      .bind(25, a.touchCount)
      .bind(26, a.psyDay)
      .bind(27, a.activityDay)
      .bind(28, a.activityDone)
      .bind(29, a.created)
      .bind(30, a.id)
      .run();
}

// Saves whatever fn leaves in the account; false when the token is empty or unknown. fn runs again
// if the transaction is repeated, so results it stores outside its arguments must be set afresh on
// each run. It must not change a.id, by which save picks the row.
bool AccountStore::modify(const std::string& token, long long now, const std::function<void(Account&, Tx&)>& fn) {
  if (token.empty()) return false;
  bool found = false;
  long long id = 0;
  db_.transaction([&] {
    found = false;  // a transaction may run again
    // The row stays locked until the commit: two changes of one account never interleave.
    auto& s = db_.prepare(std::string("SELECT ") + kColumns + " FROM accounts WHERE token_hash = ?" + db_.forUpdate())
                  .bind(1, tokenHash(token));
    if (!s.step()) return;
    Account a = readRow(s);
    found = true;
    Tx tx(db_, a.id, now);
    fn(a, tx);
    save(a);
    id = a.id;
  });
  // Noted after the commit, so a slow transaction does not use up the period of reads from the
  // primary.
  if (found) noteWrite(idKey(id));
  return found;
}

bool AccountStore::modifyById(long long id, long long now, const std::function<void(Account&, Tx&)>& fn) {
  bool found = false;
  db_.transaction([&] {
    found = false;  // a transaction may run again
    auto& s =
        db_.prepare(std::string("SELECT ") + kColumns + " FROM accounts WHERE id = ?" + db_.forUpdate()).bind(1, id);
    if (!s.step()) return;
    Account a = readRow(s);
    found = true;
    Tx tx(db_, a.id, now);
    fn(a, tx);
    save(a);
  });
  if (found) noteWrite(idKey(id));
  return found;
}

// Creates the account or replaces the one with the same mobile; the id in the input is ignored. An
// empty token or password leaves the stored one. The result carries the real id and, if no mobile
// was given, the generated one.
Account AccountStore::put(const Account& in, const std::string& token, const std::string& password) {
  Account a = in;
  // Hash outside the lock: PBKDF2 is slow on purpose.
  std::string pw = password.empty() ? std::string() : hashPassword(password);
  db_.transaction([&] {
    // Declared inside, so a repeated transaction searches again.
    std::optional<long long> existing;
    auto byMobile = [&] {
      auto& s =
          db_.prepare(std::string("SELECT id FROM accounts WHERE mobile = ?") + db_.forUpdate()).bind(1, a.mobile);
      if (s.step()) existing = s.integer(0);
    };
    if (!a.mobile.empty()) byMobile();
    if (!existing) {
      // Another process may create the same mobile meanwhile (two servers seeding one database):
      // then that row is the one to replace.
      auto& insert = db_.prepare("INSERT INTO accounts(mobile) VALUES(?) ON CONFLICT(mobile) DO NOTHING RETURNING id")
                         .bind(1, a.mobile.empty() ? std::string("auto-") + randomHex(6) : a.mobile);
      if (insert.step()) {
        existing = insert.integer(0);
        insert.run();
      }
      if (!existing && !a.mobile.empty()) byMobile();
      if (!existing) throw std::runtime_error("new account has no id");
      // The generated name is so far only in the row, and save below would overwrite it with the
      // empty mobile.
      if (a.mobile.empty()) {
        auto& s = db_.prepare("SELECT mobile FROM accounts WHERE id = ?").bind(1, *existing);
        if (s.step()) a.mobile = s.text(0);
      }
    }
    a.id = *existing;
    save(a);
    if (!token.empty()) {
      // A token moves to this account if another one held it.
      db_.prepare("UPDATE accounts SET token_hash = NULL WHERE token_hash = ? AND id <> ?")
          .bind(1, tokenHash(token))
          .bind(2, a.id)
          .run();
      db_.prepare("UPDATE accounts SET token_hash = ? WHERE id = ?").bind(1, tokenHash(token)).bind(2, a.id).run();
    }
    if (!pw.empty()) db_.prepare("UPDATE accounts SET password_hash = ? WHERE id = ?").bind(1, pw).bind(2, a.id).run();
  });
  noteWrite(idKey(a.id));
  // The id key alone would not do: the replica may still lead from the token to its former
  // account, whose id is not noted.
  if (!token.empty()) noteWrite("token:" + tokenHash(token));
  return a;
}

// Takes the token from another holder and sets it here in one transaction. The account's own
// former token is overwritten and no longer finds it.
void AccountStore::setToken(long long id, const std::string& token) {
  db_.transaction([&] {
    db_.prepare("UPDATE accounts SET token_hash = NULL WHERE token_hash = ? AND id <> ?")
        .bind(1, tokenHash(token))
        .bind(2, id)
        .run();
    db_.prepare("UPDATE accounts SET token_hash = ? WHERE id = ?").bind(1, tokenHash(token)).bind(2, id).run();
  });
  noteWrite(idKey(id));
  noteWrite("token:" + tokenHash(token));
}

std::optional<std::string> AccountStore::login(const std::string& mobile, const std::string& password) {
  if (mobile.empty() || password.empty()) return std::nullopt;
  std::string stored;
  long long id = 0;
  // Read from the primary, so a password set a moment ago counts. The slow hash check waits until
  // the read is over.
  db_.read([&] {
    auto& s = db_.prepare("SELECT id, password_hash FROM accounts WHERE mobile = ?").bind(1, mobile);
    if (s.step()) {
      id = s.integer(0);
      stored = s.text(1);
    }
  });
  // An unknown mobile, an account without a password and a wrong password give the same empty
  // result.
  if (!id || stored.empty() || !verifyPassword(password, stored)) return std::nullopt;
  // One device at a time: the new token replaces the old one, which then reads as "-200".
  std::string token = randomHex(16);
  setToken(id, token);
  return token;
}

long long AccountStore::count() {
  long long n = 0;
  db_.read([&] {
    auto& s = db_.prepare("SELECT COUNT(*) FROM accounts");
    if (s.step()) n = s.integer(0);
  });
  return n;
}

Json AccountStore::recentEvents(long long accountId, size_t limit) {
  Json out = Json::array();
  db_.read([&] {
    // Sorted by id, because events added in one modify call share the same time.
    auto& s = db_.prepare("SELECT time, kind, data FROM events WHERE account_id = ? ORDER BY id DESC LIMIT ?")
                  .bind(1, accountId)
                  .bind(2, static_cast<long long>(limit));
    while (s.step()) {
      // Unreadable data becomes null, and the event is still listed.
      Json d = Json::parse(s.text(2), nullptr, false);
      out.push_back({{"time", s.integer(0)}, {"kind", s.text(1)}, {"data", d.is_discarded() ? Json() : d}});
    }
  });
  return out;
}

}  // namespace pibo::server
