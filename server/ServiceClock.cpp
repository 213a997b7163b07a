#include "ServiceClock.h"

#include <chrono>

namespace pibo::server {

long long ServiceClock::realNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

long long ServiceClock::now() const { return frozen_ ? frozenAt_.load() : realNow() + offset_.load(); }

bool ServiceClock::inRange(long long unixSeconds) { return unixSeconds >= kEarliest && unixSeconds <= kLatest; }

bool ServiceClock::set(long long unixSeconds, bool frozen) {
  if (!inRange(unixSeconds)) return false;
  std::lock_guard lock(mutex_);
  frozenAt_ = unixSeconds;
  // Set to 1000 at real time 5000, the offset is -4000, so ten seconds later a running clock shows
  // 1010.
  offset_ = unixSeconds - realNow();
  frozen_ = frozen;
  return true;
}

bool ServiceClock::advance(long long seconds) {
  std::lock_guard lock(mutex_);
  long long current = now();
  long long target = 0, offset = 0, frozenAt = 0;
  // All three sums are checked before the first store, so a refused step leaves the clock
  // unchanged.
  if (__builtin_add_overflow(current, seconds, &target) || !inRange(target) ||
      __builtin_add_overflow(offset_.load(), seconds, &offset) ||
      __builtin_add_overflow(frozenAt_.load(), seconds, &frozenAt))
    return false;
  frozenAt_ = frozenAt;
  offset_ = offset;
  return true;
}

void ServiceClock::reset() {
  std::lock_guard lock(mutex_);
  frozen_ = false;
  offset_ = 0;
  frozenAt_ = 0;
}

bool ServiceClock::frozen() const { return frozen_; }

}  // namespace pibo::server
