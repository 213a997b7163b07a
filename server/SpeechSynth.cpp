#include "SpeechSynth.h"

#include <espeak-ng/speak_lib.h>
#include <lame.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace pibo::server {
namespace {

// espeak-ng keeps global state: one synthesis at a time in the whole process.
std::mutex& espeakMutex() {
  static std::mutex m;
  return m;
}

int& espeakRate() {
  static int rate = 0;  // 0: not tried, <0: unavailable
  return rate;
}

// Target of collect() during one synthesis; it is set and cleared under espeakMutex(), so two
// texts cannot mix their samples.
std::vector<short>* gCollect = nullptr;

int collect(short* wav, int n, espeak_EVENT*) {
  if (wav && n > 0 && gCollect) gCollect->insert(gCollect->end(), wav, wav + n);
  return 0;
}

// Call with espeakMutex() held. A failure is stored as -1, so later calls return at once instead
// of initialising again.
int ensureEspeak() {
  int& rate = espeakRate();
  if (rate == 0) {
    int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    rate = r > 0 ? r : -1;
    if (rate > 0) espeak_SetSynthCallback(collect);
  }
  return rate;
}

// espeak-ng reports every glyph it has no envelope for on standard error, a line each (about
// 1,500 for a long text of rare characters), and has no switch for it. While it speaks, standard
// error goes to a scratch file; its lines are counted and said once, what other threads wrote
// meanwhile is passed on.
class EspeakChatter {
 public:
  EspeakChatter() {
    std::fflush(stderr);
    scratch_ = memfd_create("espeak-stderr", MFD_CLOEXEC);
    if (scratch_ >= 0) saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0) dup2(scratch_, STDERR_FILENO);
  }
  ~EspeakChatter() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    if (scratch_ < 0) return;
    std::string text;
    char buf[4096];
    lseek(scratch_, 0, SEEK_SET);
    for (ssize_t n; (n = read(scratch_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(scratch_);
    std::istringstream lines(text);
    std::string others;
    size_t chatter = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("espeak", 0) == 0)
        ++chatter;
      else
        others += line + "\n";
    }
    if (!others.empty()) std::cerr << others << std::flush;
    static std::once_flag told;
    if (chatter)
      std::call_once(told, [&] {
        std::cerr << "pibo-server: espeak-ng warns about some texts (\"" << firstLine(text)
                  << "\"); such warnings are not shown" << std::endl;
      });
  }
  EspeakChatter(const EspeakChatter&) = delete;
  EspeakChatter& operator=(const EspeakChatter&) = delete;

 private:
  static std::string firstLine(const std::string& text) {
    size_t b = text.find("espeak");
    return b == std::string::npos ? std::string() : text.substr(b, text.find('\n', b) - b);
  }
  int scratch_ = -1;
  int saved_ = -1;
};

bool hasCjk(const std::string& s) {
  for (char ch : s)
    if (const auto c = static_cast<unsigned char>(ch); c >= 0xE3 && c <= 0xE9)
      return true;  // lead bytes of U+3000..U+9FFF
  return false;
}

// Cuts at a character boundary.
std::string clip(const std::string& s, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

}  // namespace

SpeechSynth::SpeechSynth(size_t cacheEntries) : capacity_(cacheEntries) {}

size_t SpeechSynth::codepoints(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool SpeechSynth::speechAvailable() const {
  std::lock_guard lock(espeakMutex());
  return ensureEspeak() > 0;
}

std::vector<short> SpeechSynth::tone(double seconds, int sampleRate) {
  std::vector<short> pcm(static_cast<size_t>(seconds * sampleRate));
  // Short beeps of 440 Hz with gaps, one per quarter second.
  for (size_t i = 0; i < pcm.size(); ++i) {
    double t = static_cast<double>(i) / sampleRate;
    bool on = std::fmod(t, 0.25) < 0.18;
    pcm[i] = on ? static_cast<short>(8000 * std::sin(2 * M_PI * 440 * t)) : 0;
  }
  return pcm;
}

std::string SpeechSynth::encodeMp3(const std::vector<short>& pcmIn, int sampleRate) {
  // Nothing to say is a tenth of a second of silence.
  const std::vector<short> silence(pcmIn.empty() ? static_cast<size_t>(sampleRate / 10) : 0, 0);
  const std::vector<short>& pcm = pcmIn.empty() ? silence : pcmIn;
  lame_global_flags* g = lame_init();
  if (!g) return {};
  lame_set_in_samplerate(g, sampleRate);
  lame_set_num_channels(g, 1);
  lame_set_mode(g, MONO);
  lame_set_brate(g, 32);
  lame_set_quality(g, 7);
  lame_set_write_id3tag_automatic(g, 0);
  std::string out;
  if (lame_init_params(g) >= 0) {
    std::vector<unsigned char> buf(pcm.size() * 5 / 4 + 7200);
    int n = lame_encode_buffer(g, pcm.data(), pcm.data(), static_cast<int>(pcm.size()), buf.data(),
                               static_cast<int>(buf.size()));
    if (n >= 0) {
      int m = lame_encode_flush(g, buf.data() + n, static_cast<int>(buf.size()) - n);
      if (m >= 0) out.assign(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n + m));
    }
  }
  lame_close(g);
  return out;
}

int SpeechSynth::speak(const std::string& text, std::vector<short>& pcm, int wordsPerMinute) {
  pcm.clear();
  std::lock_guard lock(espeakMutex());
  const int rate = ensureEspeak();
  if (rate <= 0 || text.empty()) return 0;
  EspeakChatter quiet;
  espeak_SetVoiceByName(hasCjk(text) ? "cmn" : "en");
  const int pace = espeak_GetParameter(espeakRATE, 1);
  if (wordsPerMinute > 0) espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
  gCollect = &pcm;
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  gCollect = nullptr;
  if (wordsPerMinute > 0) espeak_SetParameter(espeakRATE, pace, 0);
  return pcm.empty() ? 0 : rate;
}

std::string SpeechSynth::synthesize(const std::string& textIn) {
  std::string text = clip(textIn, kMaxChars);
  std::vector<short> pcm;
  int rate = speak(text, pcm);
  if (rate <= 0 || pcm.empty()) {
    rate = 22050;
    double seconds = std::min(30.0, std::max(0.3, 0.15 * static_cast<double>(codepoints(text))));
    pcm = tone(seconds, rate);
  }
  return encodeMp3(pcm, rate);
}

std::string SpeechSynth::mp3(const std::string& text) {
  {
    std::lock_guard lock(cacheMutex_);
    auto it = index_.find(text);
    if (it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->second;
    }
  }
  std::string audio = synthesize(text);
  // A synthesis takes tens of megabytes for a moment, on whichever connection thread asked; freed
  // memory stays with each thread's arena unless handed back, and the threads are many.
  malloc_trim(0);
  std::lock_guard lock(cacheMutex_);
  if (index_.find(text) == index_.end()) {
    lru_.emplace_front(text, audio);
    index_[text] = lru_.begin();
    while (lru_.size() > capacity_) {
      index_.erase(lru_.back().first);
      lru_.pop_back();
    }
  }
  return audio;
}

void SpeechSynth::forgetIf(const std::function<bool(const std::string&)>& pick) {
  std::lock_guard lock(cacheMutex_);
  for (auto it = lru_.begin(); it != lru_.end();) {
    if (pick(it->first)) {
      index_.erase(it->first);
      it = lru_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pibo::server
