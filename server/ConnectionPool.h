#pragma once
// The listener's task queue: one thread per open connection. A few threads wait ready; when all
// are busy a new one starts (up to a ceiling), so a connection that is slow to send never keeps
// another client waiting for a free thread.
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pibo::server {

class ConnectionPool : public httplib::TaskQueue {
 public:
  ConnectionPool(size_t ready, size_t ceiling);
  ~ConnectionPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  void work();

  size_t ceiling_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace pibo::server
