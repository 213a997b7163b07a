#pragma once
// The log of every request the app made (admin requests excluded), for tests to read back.
// Secret values are stored only as their mask (maskSecret).
#include <deque>
#include <mutex>
#include <string>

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

  // JSON with secret keys masked, very long strings and names shortened and nesting past
  // kMaxJsonDepth replaced by a note.
  static Json maskJson(const Json& j);


 private:
  static Json describe(const Request& req);
  size_t capacity_;
  size_t maxBytes_;
  mutable std::mutex mutex_;
  struct Entry {
    Json json;
    size_t size;
  };
  std::deque<Entry> entries_;
  size_t bytes_ = 0;
  long long nextSeq_ = 1;
};

}  // namespace pibo::server
