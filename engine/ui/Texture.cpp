/*
 * Turns PNG or JPEG bytes into an RGBA Texture, choosing the decoder by the leading bytes. Both
 * decoders check the pixel count before allocating the pixel buffer, and failures return null
 * through one helper. libpng reports errors by return value; libjpeg reports them by a longjmp, so
 * that path gathers RGB rows in a plain buffer and builds the Texture only once the library is
 * finished.
 */
#include "engine/ui/Texture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <jpeglib.h>
#include <png.h>

namespace engine {

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr uint64_t kMaxPixels = 16u * 1024 * 1024;

std::shared_ptr<Texture> fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
}

std::shared_ptr<Texture> decodePng(std::string_view bytes, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return fail(error, std::string("PNG: ") + image.message);
    // Widened to 64 bits before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // check.
    if (uint64_t(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        return fail(error, "PNG: picture too large");
    }
    image.format = PNG_FORMAT_RGBA;
    auto tex = std::make_shared<Texture>();
    tex->width = int(image.width);
    tex->height = int(image.height);
    tex->rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which matches the size reserved above.
    if (!png_image_finish_read(&image, nullptr, tex->rgba.data(), 0, nullptr)) {
        std::string why = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return fail(error, why);
    }
    return tex;
}

// mgr has to stay the first member, because the error handler casts libjpeg's pointer to it back
// to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects this handler not to return. The longjmp runs no destructors, so objects that
// need them must not be created between the setjmp and the library calls that can fail.
void onJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// A warning (a cut-off file is padded with grey) counts as damage: no half pictures.
void onJpegMessage(j_common_ptr info, int level) {
    // Warnings arrive with level -1; trace messages have level 0 or higher and are dropped.
    if (level < 0) onJpegError(info);
}

// Only plain data crosses the longjmp: the decoder's state and a malloc'd buffer.
std::shared_ptr<Texture> decodeJpeg(std::string_view bytes, std::string* error) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.emit_message = onJpegMessage;
    unsigned char* volatile rows = nullptr;  // read again after a longjmp
    // Set before the decompressor is created, since that call can already fail. The zeroed info
    // and the null rows make this cleanup valid at whatever point the error strikes.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(rows);
        return fail(error, std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Goes after the header is read, which sets the default, and before decompression starts,
    // which fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const uint64_t w = info.output_width, h = info.output_height;
    if (w * h > kMaxPixels || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return fail(error, "JPEG: picture too large or not RGB");
    }
    rows = static_cast<unsigned char*>(std::malloc(w * h * 3));
    if (!rows) {
        jpeg_destroy_decompress(&info);
        return fail(error, "JPEG: out of memory");
    }
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target is worked out afresh each
        // time: at width 100, row 2 starts at byte 600.
        JSAMPROW row = rows + uint64_t(info.output_scanline) * w * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // No libjpeg call follows, so no longjmp can skip the destructors of the objects made from
    // here on.
    auto tex = std::make_shared<Texture>();
    tex->width = int(w);
    tex->height = int(h);
    tex->rgba.resize(w * h * 4);
    // Widens three bytes to four: pixel 2 is read from bytes 6 to 8 and written to 8 to 11, with
    // full alpha because JPEG has none.
    for (uint64_t i = 0; i < w * h; ++i) {
        tex->rgba[i * 4] = rows[i * 3];
        tex->rgba[i * 4 + 1] = rows[i * 3 + 1];
        tex->rgba[i * 4 + 2] = rows[i * 3 + 2];
        tex->rgba[i * 4 + 3] = 255;
    }
    std::free(rows);
    return tex;
}

}  // namespace

std::shared_ptr<Texture> Texture::decode(std::string_view bytes, std::string* error) {
    static const char png[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view(png, 8)) return decodePng(bytes, error);
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return decodeJpeg(bytes, error);
    return fail(error, "not a PNG or JPEG picture");
}

}  // namespace engine
