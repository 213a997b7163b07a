#pragma once
// The clock every stand-in and the behaviour model read: real time, shifted or frozen by tests.
#include <atomic>
#include <mutex>

namespace pibo::server {

class ServiceClock {
 public:
  long long now() const;  // Unix seconds
  // Times the clock may show: 1970 to the end of year 9999.
  static constexpr long long kEarliest = 0;
  static constexpr long long kLatest = 253402300799;
  static bool inRange(long long unixSeconds);

  // Jump to a time; frozen keeps it there, otherwise it runs on from it. False (and no change)
  // for a time out of range.
  bool set(long long unixSeconds, bool frozen);
  // False (and no change) when the clock would leave the range.
  bool advance(long long seconds);
  void reset();
  bool frozen() const;

 private:
  static long long realNow();
  // Changes take the mutex; now() reads without it (it runs on every request).
  std::mutex mutex_;
  std::atomic<long long> offset_{0};
  std::atomic<bool> frozen_{false};
  std::atomic<long long> frozenAt_{0};
};

}  // namespace pibo::server
