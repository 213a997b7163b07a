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
  explicit RequestLog(size_t capacity = 4000) : capacity_(capacity) {}

  long long record(const Request& req, long long serviceTime);
  void noteFault(long long seq, const std::string& fault);
  // Entries with seq > since, optionally only of one path; newest last.
  Json list(long long since, const std::string& path, size_t limit) const;
  void clear();

  // JSON with secret keys masked and very long strings shortened.
  static Json maskJson(const Json& j);

 private:
  static Json describe(const Request& req);
  size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Json> entries_;
  long long nextSeq_ = 1;
};

}  // namespace pibo::server
