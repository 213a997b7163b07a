#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A decoded picture: width × height pixels, four bytes each (RGBA), rows from the top.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // Decodes PNG or JPEG bytes (told apart by their signature). Null, with `error` set when given,
    // for anything else or for a damaged picture.
    static std::shared_ptr<Texture> decode(std::string_view bytes, std::string* error = nullptr);
};

}  // namespace engine
