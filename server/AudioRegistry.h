#pragma once
// Texts behind the audio addresses that chat and synthesis replies hand out (/tuling/audio/<key>.mp3).
#include <deque>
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

 private:
  size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> texts_;
  std::deque<std::string> order_;
};

}  // namespace pibo::server
