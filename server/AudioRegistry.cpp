#include "AudioRegistry.h"

#include "Secrets.h"

namespace pibo::server {

std::string AudioRegistry::add(const std::string& text) {
  std::string key = sha256Hex("audio:" + text).substr(0, 24);
  std::lock_guard lock(mutex_);
  // A repeated text is not queued again, so it keeps its old place.
  if (texts_.emplace(key, text).second) {
    order_.push_back(key);
    while (order_.size() > capacity_) {
      texts_.erase(order_.front());
      order_.pop_front();
    }
  }
  return key;
}

std::optional<std::string> AudioRegistry::text(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(key);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}

void AudioRegistry::forgetIf(const std::function<bool(const std::string&)>& pick) {
  std::lock_guard lock(mutex_);
  std::deque<std::string> kept;
  for (const auto& key : order_) {
    auto it = texts_.find(key);
    if (it != texts_.end() && pick(it->second))
      texts_.erase(it);
    else
      kept.push_back(key);
  }
  order_.swap(kept);
}

}  // namespace pibo::server
