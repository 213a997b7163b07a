#pragma once
// Lets waiting handlers (stalls, streams) end at once when the server stops.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pibo::server {

class StopSignal {
 public:
  // Waits up to d; returns true when the server is stopping.
  bool waitFor(std::chrono::milliseconds d);
  void trigger();
  void reset();
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace pibo::server
