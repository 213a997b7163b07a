// pibo-make-music CONFIG_DIR: makes the sound of every clip that CONFIG_DIR/clips.json lists and
// writes it to CONFIG_DIR/audio/<name>.mp3; clips.json gets each clip's file and real length.
// - The exercise music: loops of bars with a kick drum on every beat (louder on the first beat
//   of a bar), a bass line and a soft chord pad; the tempo and the beats are known, so the light
//   show can be checked against them.
// - Background and show music: short seamless loops with a melody, chords, bass and drums.
// - Effects: chimes, pops, whooshes, sparkles, fireworks, applause, coins, fanfares.
// - Spoken lines: espeak-ng's Mandarin voice saying the words that go with the clip (the day
//   lines of the day configurations, the guide's texts, the task prompts).
// Everything is computed; nothing is read from elsewhere. Prints each clip and its length.
#include <lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "SpeechSynth.h"
#include "app/guide/NoviceGuideLang.h"
#include "engine/audio/Mp3Decoder.h"

namespace {

constexpr int kRate = 22050;
// A little quicker than espeak-ng's own pace, which drags in Mandarin.
constexpr int kWordsPerMinute = 210;
constexpr double kPi2 = 2 * std::numbers::pi;
using Pcm = std::vector<float>;
using Json = nlohmann::ordered_json;

// A fixed sequence, so that every run writes the same files.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 1) {}
  double next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return double(s_) / 4294967296.0;
  }
  double range(double a, double b) { return a + (b - a) * next(); }
  int pick(int n) { return std::min(n - 1, int(next() * n)); }

 private:
  uint32_t s_;
};

size_t at(double seconds) { return size_t(std::max(0.0, seconds) * kRate); }
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

enum class Voice { Bell, Pluck, Flute, Chip, Bass, Pad };

// One note added into `out`: a short attack, then the voice's decay; the last 20 ms fade out so
// that no note ends in a click.
void note(Pcm& out, double start, double dur, double hz, double amp, Voice v) {
  const size_t s0 = at(start), n = at(dur);
  const double attack = v == Voice::Pad ? 0.25 : v == Voice::Flute ? 0.03 : 0.004;
  const double decay = v == Voice::Bell    ? 0.7
                       : v == Voice::Pluck ? 0.35
                       : v == Voice::Chip  ? 0.3
                       : v == Voice::Bass  ? 0.5
                                           : 1e9;
  for (size_t i = 0; i < n && s0 + i < out.size(); ++i) {
    const double t = double(i) / kRate, x = kPi2 * hz * t;
    double w = 0;
    switch (v) {
    case Voice::Bell: w = std::sin(x) + 0.35 * std::sin(2.76 * x) + 0.15 * std::sin(5.4 * x); break;
    case Voice::Pluck: w = std::sin(x) + 0.3 * std::sin(2 * x) + 0.12 * std::sin(3 * x); break;
    case Voice::Flute: w = std::sin(x) + 0.2 * std::sin(2 * x); break;
    case Voice::Chip: w = std::sin(x) + std::sin(3 * x) / 3 + std::sin(5 * x) / 5 + std::sin(7 * x) / 7; break;
    case Voice::Bass: w = std::sin(x) + 0.25 * std::sin(2 * x); break;
    case Voice::Pad: w = std::sin(x) + 0.15 * std::sin(2 * x + 0.3 * std::sin(0.8 * kPi2 * t)); break;
    }
    const double env = std::min(1.0, t / attack) * std::exp(-t / decay) * std::min(1.0, double(n - i) / (0.02 * kRate));
    out[s0 + i] += float(amp * env * w);
  }
}

// Noise through a band (one-pole low and high pass), shaped by an envelope of the note's time.
void noise(Pcm& out, Rng& rng, double start, double dur, double amp, double lowHz, double highHz,
           const std::function<double(double)>& env) {
  const size_t s0 = at(start), n = at(dur);
  const double a = 1 - std::exp(-kPi2 * lowHz / kRate), b = 1 - std::exp(-kPi2 * highHz / kRate);
  double lp = 0, hp = 0;
  for (size_t i = 0; i < n && s0 + i < out.size(); ++i) {
    lp += a * (rng.range(-1, 1) - lp);
    hp += b * (lp - hp);
    out[s0 + i] += float(amp * env(double(i) / double(n)) * (lp - hp) * 2.5);
  }
}

// A sine gliding from f0 to f1 (exponentially), with a fast attack and a smooth end.
void sweep(Pcm& out, double start, double dur, double f0, double f1, double amp) {
  const size_t s0 = at(start), n = at(dur);
  double phase = 0;
  for (size_t i = 0; i < n && s0 + i < out.size(); ++i) {
    const double x = double(i) / double(n);
    phase += kPi2 * f0 * std::pow(f1 / f0, x) / kRate;
    out[s0 + i] += float(amp * std::min(1.0, x * 40) * std::pow(1 - x, 1.5) * std::sin(phase));
  }
}

void scaleToPeak(Pcm& pcm, float peak) {
  float m = 0;
  for (float v : pcm) m = std::max(m, std::abs(v));
  if (m > 0)
    for (float& v : pcm) v *= peak / m;
}

// ---- the exercise music (its beats drive the light show: keep them as they are) ----

struct ExerciseTrack {
  double bpm;
  int bars;
  std::vector<double> roots;  // bass note of each bar in a cycle, Hz
};

Pcm renderExercise(const ExerciseTrack& t) {
  const double beat = 60.0 / t.bpm;
  const size_t total = size_t(t.bars * 4 * beat * kRate);
  Pcm out(total, 0.f);
  for (int b = 0; b < t.bars * 4; ++b) {
    const size_t start = size_t(b * beat * kRate);
    const bool downbeat = b % 4 == 0;
    const double amp = downbeat ? 0.9 : 0.45;
    // Kick: a sine falling from 150 to 50 Hz with a fast decay.
    // Every note fades out over its last 30 ms: a note cut short clicks, and a click is an onset.
    auto release = [](size_t i, size_t n) { return std::min(1.0, double(n - i) / (0.03 * kRate)); };
    double phase = 0;
    const size_t kick = size_t(0.25 * kRate);
    for (size_t i = 0; i < kick && start + i < total; ++i) {
      const double s = double(i) / kRate;
      const double f = 50 + 100 * std::exp(-s / 0.03);
      phase += kPi2 * f / kRate;
      out[start + i] += float(amp * std::exp(-s / 0.09) * release(i, kick) * std::sin(phase));
    }
    // Bass on the beat, an octave over the bar's root.
    const double root = t.roots[size_t(b / 4) % t.roots.size()];
    const size_t len = size_t(beat * 0.8 * kRate);
    for (size_t i = 0; i < len && start + i < total; ++i) {
      const double s = double(i) / kRate;
      const double env = std::min(1.0, s / 0.01) * std::exp(-s / 0.25) * release(i, len);
      out[start + i] += float(0.12 * env * std::sin(kPi2 * 2 * root * s));
    }
  }
  // Pad: a soft major chord per bar, faded in and out so that it adds no onsets of its own.
  for (int bar = 0; bar < t.bars; ++bar) {
    const size_t start = size_t(bar * 4 * beat * kRate);
    const size_t len = size_t(4 * beat * kRate);
    const double root = t.roots[size_t(bar) % t.roots.size()] * 4;
    for (size_t i = 0; i < len && start + i < total; ++i) {
      const double s = double(i) / kRate;
      const double env = std::sin(std::numbers::pi * double(i) / double(len));
      const double v = std::sin(kPi2 * root * s) + std::sin(kPi2 * root * 1.26 * s) + std::sin(kPi2 * root * 1.5 * s);
      out[start + i] += float(0.03 * env * v);
    }
  }
  for (float& v : out) v = std::clamp(v, -1.f, 1.f);
  return out;
}

// ---- music: short loops ----

struct Piece {
  double bpm;
  int bars;
  int key;  // MIDI note of the tonic
  bool minor;
  Voice lead;
  double drums;  // 0 for none
  uint32_t seed;
};

Pcm renderPiece(const Piece& p) {
  Rng rng(p.seed);
  const double beat = 60.0 / p.bpm, bar = 4 * beat, length = p.bars * bar;
  Pcm out(at(length + 2.5), 0.f);
  static const int majorScale[] = {0, 2, 4, 5, 7, 9, 11}, minorScale[] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = p.minor ? minorScale : majorScale;
  auto degree = [&](int d) { return p.key + 12 * (d >= 0 ? d / 7 : (d - 6) / 7) + scale[((d % 7) + 7) % 7]; };
  static const int progMajor[][4] = {{0, 4, 5, 3}, {0, 3, 4, 0}, {0, 5, 3, 4}, {0, 3, 0, 4}};
  static const int progMinor[][4] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 4}};
  const int* prog = p.minor ? progMinor[rng.pick(3)] : progMajor[rng.pick(4)];
  // A two-bar motif of eighth notes on the scale, sung over each chord pair with variations.
  std::vector<int> motif(16, -100);
  int d = 7 + rng.pick(3);
  for (int i = 0; i < 16; ++i) {
    if (rng.next() < 0.25 && i % 2) continue;  // a rest
    d = std::clamp(d + rng.pick(5) - 2, 4, 13);
    motif[size_t(i)] = d;
  }
  for (int b = 0; b < p.bars; ++b) {
    const double t0 = b * bar;
    const int chord = prog[b % 4];
    for (int k : {0, 2, 4}) note(out, t0, bar + 0.3, midiHz(degree(chord + k) - 12), 0.05, Voice::Pad);
    note(out, t0, 2 * beat, midiHz(degree(chord) - 24), 0.22, Voice::Bass);
    note(out, t0 + 2 * beat, 2 * beat, midiHz(degree(chord + (b % 2 ? 4 : 0)) - 24), 0.18, Voice::Bass);
    const bool vary = b >= p.bars / 2 && rng.next() < 0.5;
    for (int i = 0; i < 8; ++i) {
      int m = motif[size_t((b % 2) * 8 + i)];
      if (m == -100) continue;
      if (i % 4 == 0) m = chord + 7 + (m % 2 ? 2 : 0);  // strong beats sit on the chord
      if (vary && i % 2) m += 1;
      note(out, t0 + i * beat / 2, beat * 0.9, midiHz(degree(m)), 0.2, p.lead);
    }
    if (p.drums > 0) {
      for (int q = 0; q < 4; ++q) {
        const double tq = t0 + q * beat;
        if (q % 2 == 0)
          sweep(out, tq, 0.18, 140, 45, 0.5 * p.drums);
        else
          noise(out, rng, tq, 0.15, 0.25 * p.drums, 6000, 400, [](double x) { return std::exp(-8 * x); });
        noise(out, rng, tq + beat / 2, 0.05, 0.08 * p.drums, 12000, 5000, [](double x) { return 1 - x; });
      }
    }
  }
  // What rings on past the end sounds over the start: the loop has no seam.
  const size_t n = at(length);
  for (size_t i = n; i < out.size(); ++i) out[i - n] += out[i];
  out.resize(n);
  scaleToPeak(out, 0.85f);
  return out;
}

// ---- effects ----

void chime(Pcm& out, double start, std::initializer_list<int> notes, double step, double amp, Voice v = Voice::Bell) {
  double t = start;
  for (int n : notes) {
    note(out, t, std::max(0.05, double(out.size()) / kRate - t), midiHz(n), amp, v);
    t += step;
  }
}

void pop(Pcm& out, Rng& rng, double start, double f0, double amp) {
  sweep(out, start, 0.08, f0, f0 / 3, amp);
  noise(out, rng, start, 0.02, amp * 0.3, 8000, 1000, [](double x) { return 1 - x; });
}

void whoosh(Pcm& out, Rng& rng, double start, double dur, double amp, double lowHz) {
  noise(out, rng, start, dur, amp, lowHz, lowHz / 6,
        [](double x) { return std::pow(std::sin(std::numbers::pi * x), 2); });
}

void sparkle(Pcm& out, Rng& rng, double start, double dur, int count, double amp) {
  for (int i = 0; i < count; ++i) {
    const double t = start + dur * 0.8 * rng.next();
    note(out, t, std::min(0.6, double(out.size()) / kRate - t), midiHz(84 + rng.pick(16)),
         amp * (1 - 0.5 * (t - start) / dur), Voice::Bell);
  }
}

void claps(Pcm& out, Rng& rng, double start, double dur, int count, double amp) {
  for (int i = 0; i < count; ++i) {
    const double x = rng.next(), t = start + dur * 0.9 * x;
    noise(out, rng, t, 0.03, amp * (1 - 0.6 * x) * rng.range(0.5, 1), rng.range(2500, 4500), 700,
          [](double y) { return std::exp(-6 * y); });
  }
}

void bang(Pcm& out, Rng& rng, double start, double amp) {
  sweep(out, start, 0.35, 90, 30, amp);
  noise(out, rng, start, 1.2, amp * 0.8, 1800, 60, [](double x) { return std::exp(-5 * x); });
  for (int i = 0; i < 25; ++i)  // crackles as the sparks burn out
    noise(out, rng, start + 0.2 + 1.2 * rng.next(), 0.012, amp * 0.3, 9000, 2000, [](double) { return 1.0; });
}

struct Effect {
  double seconds;
  std::function<void(Pcm&, Rng&)> make;
};

// The effects by clip name, with their lengths.
const std::map<std::string, Effect>& effects() {
  static const std::map<std::string, Effect> table = {
      {"sfx_00",
       {0.35,
        [](Pcm& o, Rng& r) {
          whoosh(o, r, 0, 0.25, 0.5, 3000);
          pop(o, r, 0.18, 700, 0.6);
        }}},
      {"sfx_01", {0.3, [](Pcm& o, Rng& r) { pop(o, r, 0, 1400, 0.7); }}},
      {"sfx_02",
       {1.2,
        [](Pcm& o, Rng&) {
          chime(o, 0, {76, 79, 84, 88}, 0.12, 0.3);
        }}},
      {"sfx_03",
       {0.5,
        [](Pcm& o, Rng& r) {
          pop(o, r, 0, 600, 0.6);
          pop(o, r, 0.12, 1000, 0.6);
        }}},
      {"sfx_04", {0.4, [](Pcm& o, Rng&) { note(o, 0, 0.4, midiHz(81), 0.4, Voice::Chip); }}},
      {"sfx_05", {0.45, [](Pcm& o, Rng& r) { whoosh(o, r, 0, 0.45, 0.6, 5000); }}},
      {"sfx_06",
       {0.6,
        [](Pcm& o, Rng&) {
          chime(o, 0, {84, 91}, 0.1, 0.35);
        }}},
      {"sfx_07",
       {1.5,
        [](Pcm& o, Rng& r) {
          sparkle(o, r, 0, 1.5, 18, 0.25);
          whoosh(o, r, 0, 1.0, 0.3, 6000);
        }}},
      {"sfx_08", {0.5, [](Pcm& o, Rng& r) { pop(o, r, 0, 400, 0.7); }}},
      {"sfx_09",
       {0.4,
        [](Pcm& o, Rng& r) {
          noise(o, r, 0, 0.03, 0.6, 9000, 2000, [](double x) { return 1 - x; });
          pop(o, r, 0.02, 2000, 0.3);
        }}},
      {"sfx_10", {0.6, [](Pcm& o, Rng&) { sweep(o, 0, 0.5, 500, 1500, 0.5); }}},
      {"sfx_11",
       {1.8,
        [](Pcm& o, Rng& r) {
          chime(o, 0, {72, 76, 79, 84}, 0.14, 0.25, Voice::Chip);
          sparkle(o, r, 0.6, 1.2, 10, 0.15);
        }}},
      {"sfx_12",
       {0.8,
        [](Pcm& o, Rng& r) {
          pop(o, r, 0, 500, 0.6);
          pop(o, r, 0.2, 450, 0.5);
          pop(o, r, 0.4, 520, 0.4);
        }}},
      {"sfx_13",
       {1.1,
        [](Pcm& o, Rng& r) {
          whoosh(o, r, 0, 0.9, 0.5, 4000);
          sweep(o, 0, 1.0, 300, 1200, 0.3);
        }}},
      {"sfx_14", {1.6, [](Pcm& o, Rng& r) { sparkle(o, r, 0, 1.6, 20, 0.25); }}},
      {"sfx_15",
       {2.0,
        [](Pcm& o, Rng& r) {
          sweep(o, 0, 1.6, 200, 1600, 0.35);
          sparkle(o, r, 0.8, 1.2, 12, 0.2);
        }}},
      {"sfx_16", {1.4, [](Pcm& o, Rng& r) { whoosh(o, r, 0, 1.3, 0.6, 2500); }}},
      {"sfx_17",
       {1.3,
        [](Pcm& o, Rng&) {
          note(o, 0, 0.09, midiHz(83), 0.35, Voice::Chip);
          note(o, 0.09, 1.2, midiHz(88), 0.35, Voice::Chip);
        }}},
      {"sfx_18",
       {0.7,
        [](Pcm& o, Rng&) {
          chime(o, 0, {79, 84, 88}, 0.09, 0.3);
        }}},
      {"sfx_19",
       {0.9,
        [](Pcm& o, Rng&) {
          chime(o, 0, {72, 76, 79}, 0.1, 0.3, Voice::Chip);
          note(o, 0.3, 0.6, midiHz(84), 0.35, Voice::Chip);
        }}},
      {"sfx_20",
       {0.5,
        [](Pcm& o, Rng&) {
          chime(o, 0, {67, 63, 60}, 0.15, 0.35, Voice::Chip);
        }}},
      {"sfx_21",
       {1.2,
        [](Pcm& o, Rng&) {
          note(o, 0, 0.09, midiHz(83), 0.35, Voice::Chip);
          note(o, 0.09, 1.1, midiHz(88), 0.35, Voice::Chip);
        }}},
      {"sfx_22",
       {0.6,
        [](Pcm& o, Rng& r) {
          sweep(o, 0, 0.6, 400, 1800, 0.4);
          whoosh(o, r, 0, 0.6, 0.3, 5000);
        }}},
      {"sfx_23",
       {0.8,
        [](Pcm& o, Rng& r) {
          pop(o, r, 0, 900, 0.5);
          note(o, 0.05, 0.75, midiHz(88), 0.3, Voice::Bell);
        }}},
      {"sfx_24",
       {2.3,
        [](Pcm& o, Rng& r) {
          noise(o, r, 0, 2.3, 0.7, 1500, 100, [](double x) { return std::min(1.0, x * 8) * (1 - x); });
        }}},
      {"sfx_25", {1.5, [](Pcm& o, Rng& r) { claps(o, r, 0, 1.5, 60, 0.6); }}},
      {"sfx_26",
       {3.2,
        [](Pcm& o, Rng& r) {
          noise(o, r, 0, 3.2, 0.4, 800, 60, [](double x) { return std::min(1.0, x * 6) * (1 - x * x); });
          for (int i = 0; i < 40; ++i) noise(o, r, 3.0 * r.next(), 0.01, 0.5, 7000, 1500, [](double) { return 1.0; });
        }}},
      {"sfx_27",
       {1.9,
        [](Pcm& o, Rng& r) {
          noise(o, r, 0, 1.9, 0.7, 1200, 150,
                [](double x) { return std::pow(std::abs(std::sin(x * 1.9 * 14 * std::numbers::pi)), 3) * (1 - x); });
        }}},
      {"sfx_28",
       {2.6,
        [](Pcm& o, Rng& r) {
          for (double t = 0; t < 2.3; t += r.range(0.2, 0.45))
            for (int k = 0; k < 2; ++k) sweep(o, t + k * 0.07, 0.06, r.range(2500, 3200), r.range(3800, 4600), 0.4);
        }}},
      {"sfx_29",
       {1.7,
        [](Pcm& o, Rng& r) {
          sweep(o, 0, 0.8, 300, 900, 0.35);
          whoosh(o, r, 0, 1.6, 0.5, 3500);
        }}},
      {"sfx_30",
       {1.4,
        [](Pcm& o, Rng& r) {
          pop(o, r, 0, 800, 0.7);
          sparkle(o, r, 0.05, 1.3, 16, 0.2);
        }}},
      {"sfx_31",
       {0.9,
        [](Pcm& o, Rng&) {
          chime(o, 0, {88, 84}, 0.15, 0.35);
        }}},
      {"sfx_32",
       {1.1,
        [](Pcm& o, Rng& r) {
          pop(o, r, 0, 700, 0.5);
          sparkle(o, r, 0.1, 1.0, 8, 0.2);
        }}},
      {"sfx_33",
       {2.8,
        [](Pcm& o, Rng& r) {
          sweep(o, 0, 0.6, 600, 2500, 0.25);
          bang(o, r, 0.6, 0.7);
          bang(o, r, 1.4, 0.5);
        }}},
      {"sfx_34",
       {1.6,
        [](Pcm& o, Rng& r) {
          chime(o, 0, {67, 72, 76, 79}, 0.12, 0.22, Voice::Chip);
          for (int n : {72, 76, 79, 84}) note(o, 0.5, 1.1, midiHz(n), 0.18, Voice::Chip);
          sparkle(o, r, 0.5, 1.1, 10, 0.12);
        }}},
      {"task_firework",
       {2.0,
        [](Pcm& o, Rng& r) {
          sweep(o, 0, 0.5, 600, 2500, 0.25);
          bang(o, r, 0.5, 0.7);
        }}},
      {"task_papa", {1.5, [](Pcm& o, Rng& r) { claps(o, r, 0, 1.5, 70, 0.6); }}},
      {"keyboard_loop",
       {4.0,
        [](Pcm& o, Rng& r) {
          // Key clicks at a typing pace; the last stops before the end so the loop has no seam.
          for (double t = 0.05; t < 3.9; t += r.range(0.09, 0.3))
            noise(o, r, t, 0.025, r.range(0.4, 0.7), 6000, 1200, [](double x) { return std::exp(-10 * x); });
        }}},
      {"snore_loop",
       {2.4,
        [](Pcm& o, Rng& r) {
          // Breathing in with a low buzz, then a softer breath out.
          noise(o, r, 0.1, 1.2, 0.8, 500, 60, [](double x) {
            return std::pow(std::sin(std::numbers::pi * x), 2) * (0.6 + 0.4 * std::sin(x * 1.2 * 28 * kPi2));
          });
          noise(o, r, 1.4, 0.9, 0.3, 1500, 200, [](double x) { return std::pow(std::sin(std::numbers::pi * x), 2); });
        }}},
  };
  return table;
}

// Music by clip name: the background loops (one per background), the shows' and games' loops,
// the story's and the task's pieces.
const std::map<std::string, Piece>& pieces() {
  static const std::map<std::string, Piece> table = {
      {"bgm_00", {96, 8, 65, false, Voice::Bell, 0.0, 1}},
      {"bgm_01", {88, 8, 67, false, Voice::Flute, 0.0, 2}},
      {"bgm_02", {104, 8, 62, false, Voice::Pluck, 0.3, 3}},
      {"bgm_03", {80, 8, 69, true, Voice::Bell, 0.0, 4}},
      {"bgm_04", {112, 8, 64, false, Voice::Pluck, 0.4, 5}},
      {"bgm_05", {92, 8, 60, false, Voice::Flute, 0.2, 6}},
      {"bgm_06", {100, 8, 66, false, Voice::Bell, 0.3, 7}},
      {"bgm_07", {120, 8, 62, true, Voice::Chip, 0.6, 8}},   // the magic shows
      {"bgm_08", {132, 8, 67, false, Voice::Chip, 0.7, 9}},  // the ball game
      {"bgm_09", {84, 8, 63, false, Voice::Flute, 0.0, 10}},
      {"bgm_10", {108, 8, 65, false, Voice::Pluck, 0.3, 11}},
      {"bgm_11", {76, 8, 68, true, Voice::Flute, 0.0, 12}},
      {"bgm_12", {116, 8, 60, false, Voice::Chip, 0.5, 13}},
      {"bgm_13", {90, 8, 64, true, Voice::Bell, 0.2, 14}},
      {"bgm_14", {98, 8, 61, false, Voice::Pluck, 0.2, 15}},
      {"bgm_15", {126, 8, 57, true, Voice::Chip, 0.8, 16}},  // the fire trick
      {"story_default", {72, 8, 67, false, Voice::Bell, 0.0, 17}},
      {"task_fin_music", {144, 1, 72, false, Voice::Chip, 0.6, 18}},
  };
  return table;
}

// The words of the spoken clips that the day configurations do not give.
const std::map<std::string, std::string>& lines() {
  static const std::map<std::string, std::string> table = [] {
    using pibo::NoviceGuideLang;
    std::map<std::string, std::string> t = {
        {"guide_start", NoviceGuideLang::MAIN_START},
        {"guide_end", NoviceGuideLang::MAIN_END},
        {"guide_equip", NoviceGuideLang::BRANCH("funEquipSys")},
        {"guide_grow", NoviceGuideLang::BRANCH("funGrowSys")},
        {"guide_task", NoviceGuideLang::BRANCH("funTaskSys")},
        {"guide_deye", NoviceGuideLang::BRANCH("funDEye")},
        {"guide_jmp", NoviceGuideLang::BRANCH("funJMP")},
        {"task_challenge", "前往挑战中心，去接受新的挑战吧！"},
        {"task_story", "前往故事中心，去听一个好听的故事吧！"},
        {"task_course", "前往课程中心，去学一学新本领吧！"},
        {"task_eva", "前往测评中心，看看你学得怎么样吧！"},
        {"task_fin", "恭喜你完成了任务，你真棒！"},
        {"task_get", "你获得了一个新任务，快去完成它吧！"},
    };
    for (size_t i = 0; i < NoviceGuideLang::MAIN_STEPS.size(); ++i)
      t["guide_step" + std::to_string(i + 1)] = NoviceGuideLang::MAIN_STEPS[i];
    return t;
  }();
  return table;
}

// The day lines: entry i of each "aud_" list is the recording of entry i of its "txt_" list.
void addDayLines(const std::filesystem::path& file, std::map<std::string, std::string>& words) {
  std::ifstream in(file);
  const Json doc = Json::parse(in, nullptr, false);
  if (!doc.is_object()) return;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key().rfind("aud_", 0) != 0) continue;
    auto txt = doc.find("txt_" + it.key().substr(4));
    if (txt == doc.end()) continue;
    const Json clips = it->is_array() ? *it : Json::array({*it});
    const Json texts = txt->is_array() ? *txt : Json::array({*txt});
    for (size_t i = 0; i < clips.size() && i < texts.size(); ++i)
      if (clips[i].is_string() && texts[i].is_string())
        words.emplace(clips[i].get<std::string>(), texts[i].get<std::string>());
  }
}

bool speak(const std::string& text, Pcm& out) {
  std::vector<short> pcm;
  const int rate = pibo::server::SpeechSynth::speak(text, pcm, kWordsPerMinute);
  if (rate <= 0) return false;
  // Resampled linearly to the files' rate; espeak-ng speaks at 22050 Hz already.
  const double step = double(rate) / kRate;
  out.assign(size_t(double(pcm.size()) / step), 0.f);
  for (size_t i = 0; i < out.size(); ++i) {
    const double p = double(i) * step;
    const size_t j = std::min(size_t(p), pcm.size() - 1), k = std::min(j + 1, pcm.size() - 1);
    out[i] = float((pcm[j] + (pcm[k] - pcm[j]) * (p - double(j))) / 32768.0);
  }
  // A little air after the last word, so that the line does not end abruptly.
  out.resize(out.size() + at(0.2), 0.f);
  scaleToPeak(out, 0.9f);
  return true;
}

bool encodeMp3(const Pcm& pcm, int kbps, std::string& bytes);

// Encodes and writes the file; `seconds` is its length as the app's decoder reads it back (with
// a bit rate the encoder's delay and padding are included; without one, in variable bit rate,
// its info frame lets the decoder drop them, so a loop has no gap). Noise can come back from
// the encoder louder than it went in: such a clip is turned down and encoded again, so no file
// decodes past full scale.
bool writeMp3(Pcm pcm, const std::string& path, int kbps, double& seconds) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string bytes;
    engine::Mp3Decoder::Result decoded;
    std::string why;
    if (!encodeMp3(pcm, kbps, bytes) || !engine::Mp3Decoder::decode(bytes, decoded, why)) return false;
    float peak = 0;
    for (float v : decoded.samples) peak = std::max(peak, std::abs(v));
    if (peak > 0.97f) {
      for (float& v : pcm) v *= 0.95f / peak;
      continue;
    }
    seconds = decoded.length();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
  }
  return false;
}

bool encodeMp3(const Pcm& pcm, int kbps, std::string& bytes) {
  lame_global_flags* g = lame_init();
  if (!g) return false;
  lame_set_in_samplerate(g, kRate);
  lame_set_out_samplerate(g, kRate);
  lame_set_num_channels(g, 1);
  lame_set_mode(g, MONO);
  if (kbps > 0) {
    lame_set_brate(g, kbps);
  } else {
    lame_set_VBR(g, vbr_default);
    lame_set_VBR_quality(g, 6);
    lame_set_bWriteVbrTag(g, 1);
  }
  lame_set_quality(g, 5);
  lame_set_write_id3tag_automatic(g, 0);
  bool ok = lame_init_params(g) >= 0;
  std::vector<short> s(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) s[i] = short(std::lround(std::clamp(pcm[i], -1.f, 1.f) * 32767));
  std::vector<unsigned char> buf(s.size() * 5 / 4 + 7200);
  if (ok) {
    int n = lame_encode_buffer(g, s.data(), s.data(), int(s.size()), buf.data(), int(buf.size()));
    ok = n >= 0;
    if (ok) bytes.append(reinterpret_cast<char*>(buf.data()), size_t(n));
    n = lame_encode_flush(g, buf.data(), int(buf.size()));
    ok = ok && n >= 0;
    if (ok) bytes.append(reinterpret_cast<char*>(buf.data()), size_t(n));
    // The encoder left room for its info frame at the start.
    const size_t tag = kbps > 0 ? 0 : lame_get_lametag_frame(g, buf.data(), buf.size());
    if (ok && tag > 0 && tag <= bytes.size()) bytes.replace(0, tag, reinterpret_cast<char*>(buf.data()), tag);
  }
  lame_close(g);
  return ok;
}

std::string lengthText(double seconds) {
  std::ostringstream s;
  s.precision(3);
  s << std::fixed << seconds;
  std::string t = s.str();
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pibo-make-music CONFIG_DIR\n");
    return 2;
  }
  const std::filesystem::path config = argv[1];
  const std::filesystem::path listFile = config / "clips.json";
  std::ifstream in(listFile);
  Json doc = Json::parse(in, nullptr, false);
  in.close();
  if (!doc.is_object() || !doc["clips"].is_array()) {
    std::fprintf(stderr, "pibo-make-music: %s is not a list of clips\n", listFile.string().c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(config / "audio", ec);
  std::map<std::string, std::string> words = lines();
  addDayLines(config / "assets" / "SchoolDayConfig.json", words);
  addDayLines(config / "assets" / "HolidayConfig.json", words);
  const std::map<std::string, ExerciseTrack> exercise = {
      {"exercise_0", {120, 16, {65.41, 87.31, 98.0, 65.41}}},
      {"exercise_1", {128, 16, {73.42, 98.0, 110.0, 82.41}}},
      {"exercise_2", {110, 12, {55.0, 73.42, 82.41, 61.74}}},
  };
  int failures = 0;
  std::string list = "{\n  \"clips\": [\n";
  for (size_t c = 0; c < doc["clips"].size(); ++c) {
    Json& e = doc["clips"][c];
    const std::string name = e.value("name", "");
    Pcm pcm;
    int kbps = 32;
    if (auto x = exercise.find(name); x != exercise.end()) {
      pcm = renderExercise(x->second);
      kbps = 48;
    } else if (auto p = pieces().find(name); p != pieces().end()) {
      pcm = renderPiece(p->second);
      kbps = 0;  // music loops
    } else if (auto f = effects().find(name); f != effects().end()) {
      pcm.assign(at(f->second.seconds), 0.f);
      uint32_t seed = 2166136261u;  // FNV-1a of the name: the same on every platform
      for (unsigned char ch : name) seed = (seed ^ ch) * 16777619u;
      Rng rng(seed);
      f->second.make(pcm, rng);
      scaleToPeak(pcm, 0.8f);
      if (name.ends_with("_loop")) kbps = 0;
    } else if (auto w = words.find(name); w != words.end()) {
      if (!speak(w->second, pcm)) {
        std::fprintf(stderr, "pibo-make-music: espeak-ng cannot say %s (is espeak-ng-data installed?)\n", name.c_str());
        return 1;
      }
      kbps = 16;
    } else {
      std::fprintf(stderr, "pibo-make-music: no sound is known for %s\n", name.c_str());
      ++failures;
      continue;
    }
    const std::string file = "audio/" + name + ".mp3";
    double seconds = 0;
    if (!writeMp3(pcm, (config / file).string(), kbps, seconds)) {
      std::fprintf(stderr, "pibo-make-music: cannot write %s\n", file.c_str());
      return 1;
    }
    const std::string length = lengthText(seconds);
    list +=
        "    {\"name\": " + Json(name).dump() + ", \"length\": " + length + ", \"file\": " + Json(file).dump() + "}";
    list += c + 1 < doc["clips"].size() ? ",\n" : "\n";
    std::printf("%s %s s\n", name.c_str(), length.c_str());
  }
  list += "  ]\n}\n";
  if (failures) return 1;
  std::ofstream out(listFile, std::ios::trunc);
  out << list;
  return out ? 0 : 1;
}
