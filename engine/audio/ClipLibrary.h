#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/FieldBinder.h"

namespace engine {

// The clips of one engine by name. Authored clips (name and length) come from a JSON file
// read on first use: {"clips": [{"name": "bgm_00", "length": 96.5}, ...]}; an entry with
// "file" (relative to the JSON file) has its sound in that MP3 or WAVE file. Decoded clips may be
// added under their own names.
class ClipLibrary {
public:
    explicit ClipLibrary(std::string file) : file_(std::move(file)) {}

    // Null when no clip has that name.
    std::shared_ptr<AudioClip> get(const std::string& name);
    // Adds or replaces a clip under its name.
    void add(std::shared_ptr<AudioClip> clip);
    size_t size();
    bool load(const Json& doc, std::string* error = nullptr);
    bool loadFile(const std::string& path, std::string* error = nullptr);

private:
    void ensureLoaded();

    std::string file_;
    std::string base_;  // folder that "file" entries are relative to, while loading
    bool loaded_ = false;
    std::map<std::string, std::shared_ptr<AudioClip>> byName_;
};

}  // namespace engine
