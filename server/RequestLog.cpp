#include "RequestLog.h"

#include "AccountStore.h"
#include "Secrets.h"

namespace pibo::server {
namespace {

constexpr size_t kLongString = 2048;
constexpr size_t kBodyLimit = 65536;
// Names, values and parts of one entry kept at most; the rest is counted only.
constexpr size_t kMaxItems = 200;

std::string shorten(const std::string& s) {
  if (s.size() <= kLongString) return s;
  // A text of 3000 bytes is kept as its first 64 bytes followed by "...(3000 bytes)"; one of
  // exactly 2048 bytes stays whole.
  return s.substr(0, 64) + "...(" + std::to_string(s.size()) + " bytes)";
}

bool looksBinary(const std::string& s) { return s.find('\0') != std::string::npos; }

std::string shortenBody(std::string s) {
  if (s.size() <= kBodyLimit) return s;
  // The full size is taken before the cut, so that the note tells how long the body was.
  size_t n = s.size();
  s.resize(kBodyLimit);
  return s + "...(" + std::to_string(n) + " bytes)";
}

// JSON text that may be parsed here: not nested past what a request may carry.
bool parsable(const std::string& text) { return !jsonDepthExceeds(text, kMaxJsonDepth); }

// A field value that is a JSON object (the Tuling "parameters") gets its inner secrets masked too.
std::string maskValue(const std::string& name, const std::string& value) {
  // The name is tested first, so a secret that happens to look like JSON is masked as a whole and
  // never parsed.
  if (isSecretName(name)) return maskSecret(value);
  if (!value.empty() && value.front() == '{' && parsable(value)) {
    // The last argument turns exceptions off: text that only starts like an object comes back
    // discarded and is shortened as plain text below.
    Json parsed = Json::parse(value, nullptr, false);
    if (!parsed.is_discarded()) return shortenBody(dumpJson(RequestLog::maskJson(parsed)));
  }
  return shorten(value);
}

Json maskJsonAt(const Json& j, size_t depth) {
  // The root has depth 0, so kMaxJsonDepth levels of containers are kept and the next one is
  // replaced by the note. This also bounds the recursion.
  if ((j.is_object() || j.is_array()) && depth >= kMaxJsonDepth) return "(nested too deep)";
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string key = shorten(it.key());
      // The test uses the full key, not the shortened one stored in the result.
      if (isSecretName(it.key()) && it.value().is_string())
        out[key] = maskSecret(it.value().get<std::string>());
      else
        out[key] = maskJsonAt(it.value(), depth + 1);
    }
    return out;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& e : j) out.push_back(maskJsonAt(e, depth + 1));
    return out;
  }
  if (j.is_string()) return shorten(j.get<std::string>());
  return j;
}

}  // namespace

Json RequestLog::maskJson(const Json& j) { return maskJsonAt(j, 0); }

RequestLog::Entry RequestLog::describe(const Request& req) {
  Entry e;
  e.method = shorten(req.method);
  e.path = shorten(req.path);
  for (const auto& [k, v] : req.query) {
    if (e.query.size() < kMaxItems)
      e.query.emplace_back(shorten(k), maskValue(k, v));
    else
      ++e.notKept;
  }
  for (const auto& [k, v] : req.headers) {
    if (e.headers.size() < kMaxItems)
      e.headers.emplace_back(shorten(k), isSecretName(k) ? maskSecret(v) : shorten(v));
    else
      ++e.notKept;
  }
  for (const auto& f : req.fields) {
    if (e.fields.size() >= kMaxItems) {
      ++e.notKept;
      continue;
    }
    Field kept;
    kept.name = shorten(f.name);
    kept.isFile = f.isFile;
    if (f.isFile) {
      kept.filename = shorten(f.filename);
      kept.contentType = shorten(f.contentType);
      kept.size = f.value.size();
      kept.sha256 = sha256Hex(f.value);
    } else {
      kept.value = maskValue(f.name, f.value);
    }
    e.fields.push_back(std::move(kept));
  }
  if (auto token = req.field("token")) e.tokenHash = AccountStore::tokenHash(*token);
  e.mobile = req.fieldOr("mobile", "");
  e.bodySize = req.isForm ? 0 : req.body.size();
  if (!req.isForm && !req.body.empty()) {
    Json parsed = parsable(req.body) ? Json::parse(req.body, nullptr, false) : Json(Json::value_t::discarded);
    if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array()))
      e.body = shortenBody(dumpJson(maskJson(parsed)));
    else if (looksBinary(req.body))
      e.bodySha256 = sha256Hex(req.body);
    else
      e.body = shortenBody(req.body);
  }

  size_t n = 256 + e.method.size() + e.path.size() + e.body.size() + e.bodySha256.size();
  for (const auto& [k, v] : e.query) n += 64 + k.size() + v.size();
  for (const auto& [k, v] : e.headers) n += 64 + k.size() + v.size();
  for (const auto& f : e.fields)
    n += 128 + f.name.size() + f.value.size() + f.filename.size() + f.contentType.size() + f.sha256.size();
  e.bytes = n;
  return e;
}

Json RequestLog::toJson(const Entry& e) {
  Json j = Json::object();
  j["seq"] = e.seq;
  j["time"] = e.time;
  j["method"] = e.method;
  j["path"] = e.path;
  Json query = Json::array();
  // Pairs are written as two-element arrays, which keeps the order and repeated names that a JSON
  // object would lose.
  for (const auto& [k, v] : e.query) query.push_back(Json::array({k, v}));
  j["query"] = std::move(query);
  Json headers = Json::array();
  for (const auto& [k, v] : e.headers) headers.push_back(Json::array({k, v}));
  j["headers"] = std::move(headers);
  Json fields = Json::array();
  for (const auto& f : e.fields) {
    Json fj = Json::object();
    fj["name"] = f.name;
    if (f.isFile) {
      fj["filename"] = f.filename;
      fj["contentType"] = f.contentType;
      fj["size"] = f.size;
      fj["sha256"] = f.sha256;
    } else {
      fj["value"] = f.value;
    }
    fields.push_back(std::move(fj));
  }
  j["fields"] = std::move(fields);
  if (e.notKept) j["itemsNotKept"] = e.notKept;
  j["bodySize"] = e.bodySize;
  j["body"] = e.body;
  if (!e.bodySha256.empty()) j["bodySha256"] = e.bodySha256;
  j["fault"] = e.fault ? Json(*e.fault) : Json();
  return j;
}

long long RequestLog::record(const Request& req, long long serviceTime) {
  Entry e = describe(req);
  e.time = serviceTime;
  // Freed after the lock is let go. A full log drops one entry for each new one: that one needs
  // no allocation under the lock, which every request thread takes.
  Entry first;
  std::vector<Entry> more;
  std::lock_guard lock(mutex_);
  long long seq = nextSeq_++;
  e.seq = seq;
  bytes_ += e.bytes;
  entries_.push_back(std::move(e));
  bool dropped = false;
  while (entries_.size() > capacity_ || (bytes_ > maxBytes_ && entries_.size() > 1)) {
    bytes_ -= entries_.front().bytes;
    if (dropped)
      more.push_back(std::move(entries_.front()));
    else
      first = std::move(entries_.front());
    dropped = true;
    entries_.pop_front();
  }
  return seq;
}

void RequestLog::noteFault(long long seq, const std::string& fault) {
  std::lock_guard lock(mutex_);
  // The search starts at the newest entry, where a request just recorded is likely to be. If the
  // entry has already been dropped, nothing happens.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->seq == seq) {
      it->fault = fault;
      return;
    }
  }
}

Json RequestLog::list(long long since, const std::string& path, size_t limit) const {
  std::lock_guard lock(mutex_);
  // Pointers into entries_ are usable here because the lock is held until the JSON is built.
  std::vector<const Entry*> matches;
  for (const auto& e : entries_)
    if (e.seq > since && (path.empty() || e.path == path)) matches.push_back(&e);
  // A limit of 0 means no limit. With 10 matches and a limit of 3, first is 7 and the newest three
  // are returned.
  size_t first = limit && matches.size() > limit ? matches.size() - limit : 0;
  Json out = Json::array();
  for (size_t i = first; i < matches.size(); ++i) out.push_back(toJson(*matches[i]));
  return out;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  // nextSeq_ goes on counting, so a sequence number remembered from before the clearing still
  // works as since.
  bytes_ = 0;
}

void RequestLog::forget(const std::string& tokenHash, const std::string& mobile) {
  std::lock_guard lock(mutex_);
  std::deque<Entry> kept;
  bytes_ = 0;
  for (auto& e : entries_) {
    if ((!tokenHash.empty() && e.tokenHash == tokenHash) || (!mobile.empty() && e.mobile == mobile)) continue;
    bytes_ += e.bytes;
    kept.push_back(std::move(e));
  }
  entries_.swap(kept);
}

}  // namespace pibo::server
