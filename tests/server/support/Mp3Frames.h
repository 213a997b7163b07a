#pragma once
// Walks the frames of an MPEG layer III stream: proves a reply is real audio and gives its length.
#include <string>

namespace pibo::server::testing {

struct Mp3Info {
  int frames = 0;
  double seconds = 0;
  bool valid = false;  // at least one frame and nothing but frames (after an optional ID3 tag)
};

Mp3Info mp3Info(const std::string& bytes);

}  // namespace pibo::server::testing
