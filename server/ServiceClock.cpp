#include "ServiceClock.h"

#include <chrono>

namespace pibo::server {

long long ServiceClock::realNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

long long ServiceClock::now() const {
  std::lock_guard lock(mutex_);
  return frozen_ ? frozenAt_ : realNow() + offset_;
}

void ServiceClock::set(long long unixSeconds, bool frozen) {
  std::lock_guard lock(mutex_);
  frozen_ = frozen;
  frozenAt_ = unixSeconds;
  offset_ = unixSeconds - realNow();
}

void ServiceClock::advance(long long seconds) {
  std::lock_guard lock(mutex_);
  frozenAt_ += seconds;
  offset_ += seconds;
}

void ServiceClock::reset() {
  std::lock_guard lock(mutex_);
  frozen_ = false;
  offset_ = 0;
  frozenAt_ = 0;
}

bool ServiceClock::frozen() const {
  std::lock_guard lock(mutex_);
  return frozen_;
}

}  // namespace pibo::server
