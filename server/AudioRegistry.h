#pragma once
// Texts behind the audio addresses that chat and synthesis replies hand out (/tuling/audio/<key>.mp3).
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pibo::server {

class AudioRegistry {
 public:
  explicit AudioRegistry(size_t capacity = 8192) : capacity_(capacity) {}
  // The key of the text (stable: the same text gives the same key).
  std::string add(const std::string& text);
  std::optional<std::string> text(const std::string& key) const;
  // Drops every text the predicate picks; its address then answers 404.
  void forgetIf(const std::function<bool(const std::string&)>& pick);

 private:
  size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> texts_;
  std::deque<std::string> order_;
};

}  // namespace pibo::server
