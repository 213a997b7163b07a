/*
 * Encodes small pictures in memory with libpng and libjpeg and checks what
 * `engine::Texture::decode` makes of them. PNG is lossless, so its pixels are compared byte for
 * byte with the generated pattern, while JPEG gets a small tolerance. Truncated output of the same
 * two encoders serves as input for the refusal cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/ui/Texture.h"

namespace {

// A w × h RGBA picture whose pixel (x, y) is (x, y, x + y, 255 - x).
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.insert(p.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(255 - x)});
    return p;
}

// The first write gets a null buffer, so libpng only reports the needed length in `size`; the
// second fills a string of that length. The final resize keeps the bytes really written.
std::string png(int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = unsigned(w);
    image.height = unsigned(h);
    image.format = PNG_FORMAT_RGBA;
    auto pixels = pattern(w, h);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Every scanline is the same row of grey 200, so one buffer serves them all. jpeg_mem_dest
// allocates `buf` itself and leaves it to the caller, hence the copy into `out` before the free.
std::string jpeg(int w, int h) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buf, &size);
    info.image_width = unsigned(w);
    info.image_height = unsigned(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3, 200);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<char*>(buf), size);
    jpeg_destroy_compress(&info);
    std::free(buf);
    return out;
}

TEST(Texture, PngDecodesToItsPixels) {
    auto t = engine::Texture::decode(png(5, 3));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 5);
    EXPECT_EQ(t->height, 3);
    EXPECT_EQ(t->rgba, pattern(5, 3));
}

TEST(Texture, JpegDecodesToOpaqueRgba) {
    auto t = engine::Texture::decode(jpeg(8, 4));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->height, 4);
    ASSERT_EQ(t->rgba.size(), 8u * 4 * 4);
    // Lossy coding may shift a colour slightly, but JPEG carries no alpha, so the decoder has to
    // supply exactly 255.
    for (size_t i = 0; i < t->rgba.size(); i += 4) {
        EXPECT_NEAR(t->rgba[i], 200, 2);
        EXPECT_EQ(t->rgba[i + 3], 255);
    }
}

// What is not a whole picture is refused with a reason, never half decoded.
TEST(Texture, DamagedOrForeignBytesAreRefused) {
    const std::string p = png(6, 6), j = jpeg(16, 16);
    for (const std::string& bytes :
         {std::string(), std::string("<html>not found</html>"), p.substr(0, p.size() / 2), p.substr(0, 8),
          j.substr(0, j.size() / 3), j.substr(0, j.size() * 9 / 10), std::string("\xFF\xD8\xFF", 3)}) {
        std::string why;
        EXPECT_FALSE(engine::Texture::decode(bytes, &why)) << bytes.size();
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
