#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/frame/MonoSington.h"
#include "engine/task/FrameTask.h"

namespace pibo {

// The local audio cache: synthesised lines are kept as files named after a scramble of their
// text, flat in the data directory, and played from there on the voice channel.
class FileManager : public MonoSington<FileManager> {
public:
    // The file-name stem of a cache name (see the .cpp for the rules).
    static std::string EncAndCut(const std::string& name);
    // AES-256-ECB/PKCS7 under the configured key, Base64, then each Base64 byte as two upper-case
    // hex digits. Empty when the key is not 32 bytes or the text is empty.
    static std::string Scramble(const std::string& text);

    void WriteAudio(const std::string& bytes, const std::string& name);
    bool CheckLocalAudio(const std::string& name) const;
    // Plays the cached clip of `name` on the voice channel, waits for it, hides the reply frame,
    // empties the chat input and calls `done`. A second call replaces the first (whose `done` never
    // runs). `said` is the line as Pibo says it, for the event log.
    void ReadLocalAudio(const std::string& name, std::function<void()> done,
                        std::optional<std::string> said = std::nullopt);
    // The short-line variant as a task the caller runs itself: it neither hides the frame nor
    // clears the input.
    engine::FrameTask ReadLocalAudioIE(std::string name, std::function<void()> done,
                                       std::optional<std::string> said = std::nullopt);
    void StopRlaCr();
    bool isReading() const { return rlaCr_.isRunning(); }

    // Whole seconds of the file or address as the recorder plug-in reports them (0 when it cannot).
    static int GetAudioLengthByFile(const std::string& path);
    // Where the cache file of `name` is loaded from ("file://" address on Android).
    static std::string Location(const std::string& name);
    // The plain file-system path of the cache file of `name`.
    static std::string FilePath(const std::string& name);

private:
    engine::FrameTask ReadLocalAudioCr(std::string name, std::function<void()> done, std::optional<std::string> said);
    engine::TaskHandle rlaCr_;
};

}  // namespace pibo
