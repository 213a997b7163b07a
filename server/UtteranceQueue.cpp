/*
 * A mutex-guarded first-in, first-out list of texts: pop gives nullopt when it is empty, and a
 * push while 1000 texts wait is dropped silently.
 */
#include "UtteranceQueue.h"

namespace pibo::server {

void UtteranceQueue::push(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (texts_.size() < 1000) texts_.push_back(text);
}

std::optional<std::string> UtteranceQueue::pop() {
  std::lock_guard lock(mutex_);
  if (texts_.empty()) return std::nullopt;
  std::string t = texts_.front();
  texts_.pop_front();
  return t;
}

void UtteranceQueue::clear() {
  std::lock_guard lock(mutex_);
  texts_.clear();
}

}  // namespace pibo::server
