#include "RequestLog.h"

#include "Secrets.h"

namespace pibo::server {
namespace {

constexpr size_t kLongString = 2048;
constexpr size_t kBodyLimit = 65536;

std::string shorten(const std::string& s) {
  if (s.size() <= kLongString) return s;
  return s.substr(0, 64) + "...(" + std::to_string(s.size()) + " bytes)";
}

bool looksBinary(const std::string& s) { return s.find('\0') != std::string::npos; }

// A field value that is a JSON object (the Tuling "parameters") gets its inner secrets masked too.
std::string maskValue(const std::string& name, const std::string& value) {
  if (isSecretName(name)) return maskSecret(value);
  if (!value.empty() && value.front() == '{') {
    Json parsed = Json::parse(value, nullptr, false);
    if (!parsed.is_discarded()) return dumpJson(RequestLog::maskJson(parsed));
  }
  return shorten(value);
}

}  // namespace

Json RequestLog::maskJson(const Json& j) {
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (isSecretName(it.key()) && it.value().is_string())
        out[it.key()] = maskSecret(it.value().get<std::string>());
      else
        out[it.key()] = maskJson(it.value());
    }
    return out;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& e : j) out.push_back(maskJson(e));
    return out;
  }
  if (j.is_string()) return shorten(j.get<std::string>());
  return j;
}

Json RequestLog::describe(const Request& req) {
  Json e = Json::object();
  e["method"] = req.method;
  e["path"] = req.path;
  Json query = Json::array();
  for (const auto& [k, v] : req.query) query.push_back(Json::array({k, maskValue(k, v)}));
  e["query"] = query;
  Json headers = Json::array();
  for (const auto& [k, v] : req.headers) headers.push_back(Json::array({k, isSecretName(k) ? maskSecret(v) : v}));
  e["headers"] = headers;
  Json fields = Json::array();
  for (const auto& f : req.fields) {
    Json fj = Json::object();
    fj["name"] = f.name;
    if (f.isFile) {
      fj["filename"] = f.filename;
      fj["contentType"] = f.contentType;
      fj["size"] = f.value.size();
      fj["sha256"] = sha256Hex(f.value);
    } else {
      fj["value"] = maskValue(f.name, f.value);
    }
    fields.push_back(fj);
  }
  e["fields"] = fields;
  e["bodySize"] = req.isForm ? 0 : req.body.size();
  if (!req.isForm && !req.body.empty()) {
    Json parsed = Json::parse(req.body, nullptr, false);
    if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array()))
      e["body"] = dumpJson(maskJson(parsed));
    else if (looksBinary(req.body)) {
      e["body"] = "";
      e["bodySha256"] = sha256Hex(req.body);
    } else
      e["body"] = req.body.substr(0, kBodyLimit);
  } else {
    e["body"] = "";
  }
  return e;
}

long long RequestLog::record(const Request& req, long long serviceTime) {
  Json e = describe(req);
  std::lock_guard lock(mutex_);
  long long seq = nextSeq_++;
  Json full = Json::object();
  full["seq"] = seq;
  full["time"] = serviceTime;
  for (auto it = e.begin(); it != e.end(); ++it) full[it.key()] = it.value();
  full["fault"] = nullptr;
  entries_.push_back(std::move(full));
  while (entries_.size() > capacity_) entries_.pop_front();
  return seq;
}

void RequestLog::noteFault(long long seq, const std::string& fault) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if ((*it)["seq"].get<long long>() == seq) {
      (*it)["fault"] = fault;
      return;
    }
  }
}

Json RequestLog::list(long long since, const std::string& path, size_t limit) const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& e : entries_) {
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
}

}  // namespace pibo::server
