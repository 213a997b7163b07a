#pragma once
// The log of every request the app made (admin requests excluded), for tests to read back.
// Secret values are stored only as their mask (maskSecret).
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Request.h"
#include "Wire.h"

namespace pibo::server {

class RequestLog {
 public:
  // What all entries together keep at most: the oldest go first. No one entry comes near it,
  // since every name, value and body of an entry is shortened.
  static constexpr size_t kMaxBytes = 64 * 1024 * 1024;
  explicit RequestLog(size_t capacity = 4000, size_t maxBytes = kMaxBytes) : capacity_(capacity), maxBytes_(maxBytes) {}

  long long record(const Request& req, long long serviceTime);
  void noteFault(long long seq, const std::string& fault);
  // Entries with seq > since, optionally only of one path; newest last.
  Json list(long long since, const std::string& path, size_t limit) const;
  void clear();
  // Drops the entries made with this token hash (AccountStore::tokenHash) or naming this mobile.
  void forget(const std::string& tokenHash, const std::string& mobile);

  // JSON with secret keys masked, very long strings and names shortened and nesting past
  // kMaxJsonDepth replaced by a note.
  static Json maskJson(const Json& j);

 private:
  // An entry as kept: plain text, shortened and masked; JSON only when listed.
  struct Field {
    std::string name, value;  // value: not for file parts
    bool isFile = false;
    std::string filename, contentType, sha256;
    size_t size = 0;
  };
  struct Entry {
    long long seq = 0;
    long long time = 0;
    std::string method, path;
    NameValues query, headers;
    std::vector<Field> fields;
    size_t notKept = 0;
    size_t bodySize = 0;
    std::string body, bodySha256;
    std::optional<std::string> fault;
    std::string tokenHash, mobile;  // whose request it was, never listed
    size_t bytes = 0;               // what it holds, near enough
  };
  static Entry describe(const Request& req);
  static Json toJson(const Entry& e);

  size_t capacity_;
  size_t maxBytes_;
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  size_t bytes_ = 0;
  long long nextSeq_ = 1;
};

}  // namespace pibo::server
