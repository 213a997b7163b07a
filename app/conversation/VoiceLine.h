#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frame/LineSpeaker.h"
#include "app/frame/Sington.h"
#include "engine/task/FrameTask.h"

namespace engine {
class AudioClip;
class HttpRequest;
}  // namespace engine

namespace pibo {

// Turns a line into sound, the one path every spoken line takes: the cached clip, else the
// synthesis of the child's level (Tuling, or Youdao above level 3); records the "say" once, plays
// on the voice channel, waits for the clip and calls the completion. Lines run on the
// conversation screen (closing the reply frame ends them); the wait for a cached clip lives as
// long as the cache's scene.
class VoiceLine : public Sington<VoiceLine> {
public:
    // A line; `showText` also shows a voice-only line in the reply frame. Stops every running
    // turn and line first.
    void Say(const std::string& text, VoiceMode mode, std::function<void()> done = {}, bool showText = false);
    // The Youdao voice with the "bd_" cache.
    void SayInYoudao(const std::string& text, std::function<void()> done = {});

    // Plays the cached clip of `key`, waits for it, hides the reply frame, empties the chat input
    // and calls `done`. A second call replaces the first (whose `done` never runs). `said` is the
    // line as Pibo says it, for the event log.
    void ReadLocalAudio(const std::string& key, std::function<void()> done,
                        std::optional<std::string> said = std::nullopt);
    // The short-line variant as a task the caller runs itself: it neither hides the frame nor
    // clears the input.
    engine::FrameTask ReadLocalAudioIE(std::string key, std::function<void()> done,
                                       std::optional<std::string> said = std::nullopt);
    void StopRlaCr();
    bool isReading() const { return rlaCr_.isRunning(); }

    // The clip of a finished download; null (logged) when it is not audio.
    static std::shared_ptr<engine::AudioClip> ClipOf(const engine::HttpRequest& req, const std::string& what);
    // Loads the cached clip of `key` and starts it; null (logged) when it cannot be played.
    static std::shared_ptr<engine::AudioClip> PlayCached(const std::string& key,
                                                         const std::optional<std::string>& said);
    // Starts `clip` on the voice channel, recording `said` first; false without a clip.
    static bool Play(const std::shared_ptr<engine::AudioClip>& clip,
                     const std::optional<std::string>& said = std::nullopt);
    // Records that Pibo begins to speak `text` (the event log's "say"), with whether the reply
    // frame shows it.
    static void RecordSay(const std::string& text);
    // Whole seconds of the file or address as the recorder plug-in reports them (0 when it cannot).
    static int GetAudioLengthByFile(const std::string& path);
    // Waits until the voice channel has played `clip` to its end: the reported length is cut to
    // whole seconds, so a wait on it alone lets the next clip or the frame's end cut the words.
    // A stopped channel or another clip on it ends the wait too.
    static engine::WaitUntil UntilHeard(std::shared_ptr<engine::AudioClip> clip);

private:
    engine::FrameTask SayIE(std::string text, VoiceMode mode, bool showText, std::function<void()> done);
    engine::FrameTask ReadLocalAudioCr(std::string key, std::function<void()> done, std::optional<std::string> said);
    engine::TaskHandle rlaCr_;
};

}  // namespace pibo
