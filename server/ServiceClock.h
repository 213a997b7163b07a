#pragma once
// The clock every stand-in and the behaviour model read: real time, shifted or frozen by tests.
#include <mutex>

namespace pibo::server {

class ServiceClock {
 public:
  long long now() const;  // Unix seconds
  // Jump to a time; frozen keeps it there, otherwise it runs on from it.
  void set(long long unixSeconds, bool frozen);
  void advance(long long seconds);
  void reset();
  bool frozen() const;

 private:
  static long long realNow();
  mutable std::mutex mutex_;
  long long offset_ = 0;
  bool frozen_ = false;
  long long frozenAt_ = 0;
};

}  // namespace pibo::server
