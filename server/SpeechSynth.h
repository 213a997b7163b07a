#pragma once
// Text to MP3: espeak-ng speech encoded with LAME, cached by text. When espeak-ng cannot start
// (no voice data), a tone whose length follows the text stands in.
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pibo::server {

class SpeechSynth {
 public:
  static constexpr size_t kMaxChars = 1000;  // longer texts are cut there

  explicit SpeechSynth(size_t cacheEntries = 256);

  // MP3 bytes for the text (never empty).
  std::string mp3(const std::string& text);
  bool speechAvailable() const;
  // Drops the cached audio of every text the predicate picks.
  void forgetIf(const std::function<bool(const std::string&)>& pick);

  static std::string encodeMp3(const std::vector<short>& pcm, int sampleRate);
  static std::vector<short> tone(double seconds, int sampleRate);
  static size_t codepoints(const std::string& utf8);
  // espeak-ng's own samples for the text (Mandarin for Chinese text) and their rate; 0 when
  // espeak-ng cannot start or says nothing. A pace of 0 keeps espeak-ng's own.
  static int speak(const std::string& text, std::vector<short>& pcm, int wordsPerMinute = 0);

 private:
  std::string synthesize(const std::string& text);
  size_t capacity_;
  std::mutex cacheMutex_;
  std::list<std::pair<std::string, std::string>> lru_;
  std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> index_;
};

}  // namespace pibo::server
