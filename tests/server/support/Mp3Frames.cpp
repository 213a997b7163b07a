/*
 * Jumps from frame header to frame header, taking each frame's length from its bitrate and sample
 * rate, and adds up their number and playing time. The result is valid only when the walk meets no
 * bad header and has counted at least one whole frame.
 */
#include "Mp3Frames.h"

namespace pibo::server::testing {

Mp3Info mp3Info(const std::string& s) {
  static const int kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int kRate[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  Mp3Info info;
  size_t p = 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // An ID3 tag stores its size in four groups of 7 bits, and that size leaves out the tag's own
  // 10-byte header.
  if (s.size() >= 10 && s.compare(0, 3, "ID3") == 0)
    p = 10 + ((b(6) & 0x7F) << 21 | (b(7) & 0x7F) << 14 | (b(8) & 0x7F) << 7 | (b(9) & 0x7F));
  while (p + 4 <= s.size()) {
    if (b(p) != 0xFF || (b(p + 1) & 0xE0) != 0xE0) return info;
    int version = (b(p + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    int layer = (b(p + 1) >> 1) & 3;    // 1: layer III
    int bi = b(p + 2) >> 4, si = (b(p + 2) >> 2) & 3, pad = (b(p + 2) >> 1) & 1;
    if (version == 1 || layer != 1 || si == 3) return info;
    int kbps = version == 3 ? kBitrateV1[bi] : kBitrateV2[bi];
    int rate = kRate[version][si];
    if (!kbps || !rate) return info;
    int samples = version == 3 ? 1152 : 576;
    // Version 1 at 128 kbps and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418 with
    // padding.
    size_t len = static_cast<size_t>(samples / 8 * kbps * 1000 / rate + pad);
    if (p + len > s.size()) break;  // a cut last frame still counts as audio
    p += len;
    info.frames++;
    info.seconds += static_cast<double>(samples) / rate;
  }
  info.valid = info.frames > 0;
  return info;
}

}  // namespace pibo::server::testing
