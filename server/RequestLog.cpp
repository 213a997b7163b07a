#include "RequestLog.h"

#include "Secrets.h"

namespace pibo::server {
namespace {

constexpr size_t kLongString = 2048;
constexpr size_t kBodyLimit = 65536;
// Names, values and parts of one entry kept at most; the rest is counted only.
constexpr size_t kMaxItems = 200;

std::string shorten(const std::string& s) {
  if (s.size() <= kLongString) return s;
  return s.substr(0, 64) + "...(" + std::to_string(s.size()) + " bytes)";
}

bool looksBinary(const std::string& s) { return s.find('\0') != std::string::npos; }

std::string shortenBody(std::string s) {
  if (s.size() <= kBodyLimit) return s;
  size_t n = s.size();
  s.resize(kBodyLimit);
  return s + "...(" + std::to_string(n) + " bytes)";
}

// JSON text that may be parsed here: not nested past what a request may carry.
bool parsable(const std::string& text) { return !jsonDepthExceeds(text, kMaxJsonDepth); }

// A field value that is a JSON object (the Tuling "parameters") gets its inner secrets masked too.
std::string maskValue(const std::string& name, const std::string& value) {
  if (isSecretName(name)) return maskSecret(value);
  if (!value.empty() && value.front() == '{' && parsable(value)) {
    Json parsed = Json::parse(value, nullptr, false);
    if (!parsed.is_discarded()) return shortenBody(dumpJson(RequestLog::maskJson(parsed)));
  }
  return shorten(value);
}

Json maskJsonAt(const Json& j, size_t depth) {
  if ((j.is_object() || j.is_array()) && depth >= kMaxJsonDepth) return "(nested too deep)";
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string key = shorten(it.key());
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

// Characters of the strings of an entry (its memory, near enough).
size_t textSize(const Json& j) {
  size_t n = 16;
  if (j.is_string()) return n + j.get_ref<const std::string&>().size();
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it) n += it.key().size() + textSize(it.value());
  else if (j.is_array())
    for (const auto& e : j) n += textSize(e);
  return n;
}

}  // namespace

Json RequestLog::maskJson(const Json& j) { return maskJsonAt(j, 0); }

Json RequestLog::describe(const Request& req) {
  Json e = Json::object();
  e["method"] = shorten(req.method);
  e["path"] = shorten(req.path);
  size_t dropped = 0;
  Json query = Json::array();
  for (const auto& [k, v] : req.query) {
    if (query.size() < kMaxItems)
      query.push_back(Json::array({shorten(k), maskValue(k, v)}));
    else
      ++dropped;
  }
  e["query"] = query;
  Json headers = Json::array();
  for (const auto& [k, v] : req.headers) {
    if (headers.size() < kMaxItems)
      headers.push_back(Json::array({shorten(k), isSecretName(k) ? maskSecret(v) : shorten(v)}));
    else
      ++dropped;
  }
  e["headers"] = headers;
  Json fields = Json::array();
  for (const auto& f : req.fields) {
    if (fields.size() >= kMaxItems) {
      ++dropped;
      continue;
    }
    Json fj = Json::object();
    fj["name"] = shorten(f.name);
    if (f.isFile) {
      fj["filename"] = shorten(f.filename);
      fj["contentType"] = shorten(f.contentType);
      fj["size"] = f.value.size();
      fj["sha256"] = sha256Hex(f.value);
    } else {
      fj["value"] = maskValue(f.name, f.value);
    }
    fields.push_back(fj);
  }
  e["fields"] = fields;
  if (dropped) e["itemsNotKept"] = dropped;
  e["bodySize"] = req.isForm ? 0 : req.body.size();
  if (!req.isForm && !req.body.empty()) {
    Json parsed = parsable(req.body) ? Json::parse(req.body, nullptr, false) : Json(Json::value_t::discarded);
    if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array()))
      e["body"] = shortenBody(dumpJson(maskJson(parsed)));
    else if (looksBinary(req.body)) {
      e["body"] = "";
      e["bodySha256"] = sha256Hex(req.body);
    } else
      e["body"] = shortenBody(req.body);
  } else {
    e["body"] = "";
  }
  return e;
}

long long RequestLog::record(const Request& req, long long serviceTime) {
  Json full = Json::object();
  full["seq"] = 0;  // set below, in the order of arrival
  full["time"] = serviceTime;
  Json described = describe(req);
  for (auto it = described.begin(); it != described.end(); ++it) full[it.key()] = std::move(it.value());
  full["fault"] = nullptr;
  size_t size = textSize(full);
  std::deque<Entry> gone;  // freed after the lock is let go
  std::lock_guard lock(mutex_);
  long long seq = nextSeq_++;
  full["seq"] = seq;
  entries_.push_back({std::move(full), size});
  bytes_ += size;
  while (entries_.size() > capacity_ || (bytes_ > maxBytes_ && entries_.size() > 1)) {
    bytes_ -= entries_.front().size;
    gone.push_back(std::move(entries_.front()));
    entries_.pop_front();
  }
  return seq;
}

void RequestLog::noteFault(long long seq, const std::string& fault) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->json["seq"].get<long long>() == seq) {
      it->json["fault"] = fault;
      return;
    }
  }
}

Json RequestLog::list(long long since, const std::string& path, size_t limit) const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& [e, size] : entries_) {
    if (e["seq"].get<long long>() <= since) continue;
    if (!path.empty() && e["path"].get<std::string>() != path) continue;
    out.push_back(e);
  }
  if (limit && out.size() > limit) out.erase(out.begin(), out.begin() + static_cast<long>(out.size() - limit));
  return out;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  bytes_ = 0;
}

}  // namespace pibo::server
