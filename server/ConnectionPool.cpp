#include "ConnectionPool.h"

#include <algorithm>
#include <system_error>

namespace pibo::server {

ConnectionPool::ConnectionPool(size_t ready, size_t ceiling) : ceiling_(std::max<size_t>(1, std::max(ready, ceiling))) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < ready; ++i) threads_.emplace_back([this] { work(); });
}

ConnectionPool::~ConnectionPool() { shutdown(); }

void ConnectionPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(fn));
  // Threads that wait are counted in idle_ until they take a job, so this starts one exactly
  // when every waiting thread already has a job to take.
  if (idle_ < jobs_.size() && threads_.size() < ceiling_) {
    try {
      threads_.emplace_back([this] { work(); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had now: the job waits for one of the running threads.
    }
  }
  wake_.notify_one();
}

void ConnectionPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void ConnectionPool::work() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping, and nothing left to serve
      fn = std::move(jobs_.front());
      jobs_.pop_front();
    }
    fn();
  }
}

}  // namespace pibo::server
