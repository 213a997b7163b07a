#pragma once
// What the recognition stand-ins "hear" next: texts queued by tests, else a default line.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace pibo::server {

class UtteranceQueue {
 public:
  void push(const std::string& text);
  std::optional<std::string> pop();
  void clear();

 private:
  std::mutex mutex_;
  std::deque<std::string> texts_;
};

}  // namespace pibo::server
