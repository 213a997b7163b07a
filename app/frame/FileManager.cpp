/*
 * Keeps audio bytes in files whose names are derived from a text or media name. Writing, checking
 * and reading all go through FilePath, which takes its stem from EncAndCut, so the same name leads
 * to the same file as long as the configured key and data directory stay the same. No index is
 * held in memory; the file system is the only record of what is cached.
 */
#include "app/frame/FileManager.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/frame/AppConfig.h"
#include "app/frame/TextUnits.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"

namespace pibo {

namespace fs = std::filesystem;

namespace {

std::string base64(const unsigned char* data, size_t n) {
    // Base64 gives 4 characters for each 3 bytes begun: 16 bytes make 4 * 6 = 24.
    std::string out(4 * ((n + 2) / 3), '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(n));
    out.resize(size_t(len < 0 ? 0 : len));
    return out;
}

std::string upperHex(const unsigned char* data, size_t n) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(hex[data[i] >> 4]);
        out.push_back(hex[data[i] & 15]);
    }
    return out;
}

bool isMediaName(const std::string& name) {
    // The match is case-sensitive and may fall anywhere in the name, not just at its end.
    for (const char* ext : {"m4a", "amr", "jpg", "png"})
        if (name.find(ext) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string FileManager::Scramble(const std::string& text) {
    const std::string key = AppConfig::Instance()->cacheKey();
    if (text.empty() || key.size() != 32) return {};
    // ECB takes no IV, so equal texts give equal scrambles under one key, which lookup by name
    // depends on. A changed key leads to other file names.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so 16 spare bytes always suffice: 5 bytes become 16, and 16
    // become 32.
    std::string cipher(text.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &n1, reinterpret_cast<const unsigned char*>(text.data()), int(text.size())) !=
            1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + n1, &n2) != 1)
        return {};
    const std::string b64 = base64(out, size_t(n1 + n2));
    // Base64 can contain "/", which would split a file name; hex digits cannot.
    return upperHex(reinterpret_cast<const unsigned char*>(b64.data()), b64.size());
}

std::string FileManager::EncAndCut(const std::string& name) {
    if (isMediaName(name)) {
        // A 32-character id and its extension: the id alone names the file. Names too short to hold
        // both (33 to 35 characters) are scrambled whole, like short ones.
        const size_t n = TextUnits::length(name);
        // Counting from the end drops any prefix: a 40-unit name takes units 4 to 35, a 36-unit
        // name 0 to 31.
        if (n >= 36) return Scramble(TextUnits::sub(name, n - 36, 32));
        return Scramble(name);
    }
    std::string s = Scramble(name);
    // Even one cipher block gives 48 hex digits (16 bytes, 24 in Base64), so what returns here is
    // the empty result of an empty text or a failed scramble.
    if (s.size() <= 20) return s;
    // A digest of the whole scramble: a cut of it would give texts that share their first and
    // last cipher blocks one file.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(s.data(), s.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
    return upperHex(md, n);
}

std::string FileManager::FilePath(const std::string& name) {
    return (fs::path(engine::Engine::current().device().dataDirectory()) / (EncAndCut(name) + ".mp3")).string();
}

std::string FileManager::Location(const std::string& name) {
    return AppConfig::Instance()->isAndroid() ? "file://" + FilePath(name) : FilePath(name);
}

void FileManager::WriteAudio(const std::string& bytes, const std::string& name) {
    try {
        const std::string path = FilePath(name);
        std::error_code ec;
        // With an error code this call does not throw for a file-system error; a directory that is
        // still missing shows up when the open fails.
        fs::create_directories(fs::path(path).parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot open " + path);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    } catch (const std::exception& e) {
        // Failures end here as a log line, so the caller gets no sign that nothing was cached.
        engine::Log::error("FIleManager>>WriteAudio>>", e.what());
    }
}

bool FileManager::CheckLocalAudio(const std::string& name) const {
    std::error_code ec;
    // An empty stem would lead to the file ".mp3" whatever the name, so it counts as not cached.
    return !EncAndCut(name).empty() && fs::is_regular_file(FilePath(name), ec);
}

std::optional<std::string> FileManager::ReadAudio(const std::string& name) {
    // An existing but empty file gives an empty string, not nullopt.
    std::ifstream in(FilePath(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace pibo

ENGINE_COMPONENT(pibo::FileManager)
