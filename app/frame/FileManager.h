#pragma once
#include <optional>
#include <string>

#include "app/frame/MonoSington.h"

namespace pibo {

// The local audio cache: synthesised lines are kept as files named after a scramble of their
// text, flat in the data directory (the conversation's voice plays them).
class FileManager : public MonoSington<FileManager> {
public:
    // The file-name stem of a cache name (see the .cpp for the rules).
    static std::string EncAndCut(const std::string& name);
    // AES-256-ECB/PKCS7 under the configured key, Base64, then each Base64 byte as two upper-case
    // hex digits. Empty when the key is not 32 bytes or the text is empty.
    static std::string Scramble(const std::string& text);

    void WriteAudio(const std::string& bytes, const std::string& name);
    bool CheckLocalAudio(const std::string& name) const;
    // The cached bytes of `name`; none when there is no such file.
    static std::optional<std::string> ReadAudio(const std::string& name);
    // Where the cache file of `name` is loaded from ("file://" address on Android).
    static std::string Location(const std::string& name);
    // The plain file-system path of the cache file of `name`.
    static std::string FilePath(const std::string& name);
};

}  // namespace pibo
