#include "host/WavFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace pibo::host {

namespace {

void put16(std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
uint32_t get32(const std::string& b, size_t p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[p + static_cast<size_t>(i)]);
    return v;
}
uint16_t get16(const std::string& b, size_t p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[p]) | static_cast<unsigned char>(b[p + 1]) << 8);
}

}  // namespace

bool WavFile::write(const std::string& path, double seconds, const std::string& comment) {
    if (!(seconds > 0)) seconds = 0;
    const uint32_t samples = static_cast<uint32_t>(seconds * kSampleRate);
    const uint32_t dataBytes = samples * 2;

    std::string info;
    if (!comment.empty()) {
        std::string text = comment + '\0';
        if (text.size() & 1) text.push_back('\0');
        info = "INFO";
        info += "ICMT";
        put32(info, static_cast<uint32_t>(text.size()));
        info += text;
    }

    std::string b = "RIFF";
    const uint32_t listBytes = info.empty() ? 0 : 8 + static_cast<uint32_t>(info.size());
    put32(b, 4 + (8 + 16) + listBytes + 8 + dataBytes);
    b += "WAVE";
    b += "fmt ";
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, kSampleRate);
    put32(b, kSampleRate * 2);
    put16(b, 2);
    put16(b, 16);
    if (!info.empty()) {
        b += "LIST";
        put32(b, static_cast<uint32_t>(info.size()));
        b += info;
    }
    b += "data";
    put32(b, dataBytes);
    b.append(dataBytes, '\0');

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out.flush());
}

std::optional<double> WavFile::duration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Headers only: chunk sizes tell where the data is.
    std::string b(12, '\0');
    if (!in.read(b.data(), 12) || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    uint32_t byteRate = 0;
    for (;;) {
        std::string h(8, '\0');
        if (!in.read(h.data(), 8)) return std::nullopt;
        const uint32_t size = get32(h, 4);
        const std::string id = h.substr(0, 4);
        if (id == "fmt ") {
            if (size < 16 || size > 64) return std::nullopt;
            std::string f(size, '\0');
            if (!in.read(f.data(), size)) return std::nullopt;
            if (get16(f, 0) != 1) return std::nullopt;
            byteRate = get32(f, 8);
            if (size & 1) in.ignore(1);
        } else if (id == "data") {
            if (byteRate == 0) return std::nullopt;
            // A header may claim more than the file holds (a recording cut short).
            const auto here = in.tellg();
            in.seekg(0, std::ios::end);
            const auto left = static_cast<uint64_t>(in.tellg() - here);
            const uint64_t bytes = std::min<uint64_t>(size, left);
            return static_cast<double>(bytes) / byteRate;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
            if (!in) return std::nullopt;
        }
    }
}

}  // namespace pibo::host
