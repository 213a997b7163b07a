/*
 * Holds one flag that waiters watch through a condition variable; trigger() wakes them all, and
 * the flag stays set until reset().
 */
#include "StopSignal.h"

namespace pibo::server {

bool StopSignal::waitFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  // The predicate also ends a wait begun after trigger().
  return cv_.wait_for(lock, d, [this] { return stopped_; });
}

void StopSignal::trigger() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  cv_.notify_all();
}

void StopSignal::reset() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

bool StopSignal::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

}  // namespace pibo::server
