/*
 * Keeps clips in a map by name and fills it lazily from one JSON file. Lookups, counts and
 * additions first go through ensureLoaded(), which tries that file at most once. loadFile() parses
 * a file and hands the document to load(), where a later entry replaces an earlier one of the same
 * name.
 */
#include "engine/audio/ClipLibrary.h"

#include <cmath>
#include <filesystem>

#include "engine/core/SceneLoader.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace engine {

void ClipLibrary::ensureLoaded() {
    if (loaded_) return;
    // Set before reading, so a missing or broken file is not tried again on every lookup.
    loaded_ = true;
    std::error_code ec;
    if (file_.empty() || !std::filesystem::exists(file_, ec)) return;
    std::string err;
    if (!loadFile(file_, &err)) Log::error("clips: ", err);
}

std::shared_ptr<AudioClip> ClipLibrary::get(const std::string& name) {
    ensureLoaded();
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void ClipLibrary::add(std::shared_ptr<AudioClip> clip) {
    // Loading first lets the added clip win over an authored one of the same name; a later lazy
    // load would overwrite it.
    ensureLoaded();
    if (clip) byName_[clip->name()] = std::move(clip);
}

size_t ClipLibrary::size() {
    ensureLoaded();
    return byName_.size();
}

bool ClipLibrary::load(const Json& doc, std::string* error) {
    auto list = doc.is_object() ? doc.find("clips") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) {
        if (error) *error = "expected {\"clips\": [...]}";
        return false;
    }
    for (auto& e : *list) {
        auto n = e.is_object() ? e.find("name") : e.end();
        auto l = e.is_object() ? e.find("length") : e.end();
        // The form !(length >= 0) refuses NaN too; zero passes.
        if (!e.is_object() || n == e.end() || !n->is_string() || n->get<std::string>().empty() || l == e.end() ||
            !l->is_number() || !(l->get<double>() >= 0) || !std::isfinite(l->get<double>())) {
            Log::warning("clips: skipped an entry without a name and a length: ", e);
            continue;
        }
        std::string file;
        if (auto f = e.find("file"); f != e.end() && f->is_string() && !f->get<std::string>().empty()) {
            std::filesystem::path p(f->get<std::string>());
            if (p.is_relative() && !base_.empty()) p = std::filesystem::path(base_) / p;
            file = p.string();
        }
        byName_[n->get<std::string>()] = file.empty()
                                             ? AudioClip::create(n->get<std::string>(), l->get<double>())
                                             : AudioClip::fromFile(n->get<std::string>(), file, l->get<double>());
    }
    return true;
}

bool ClipLibrary::loadFile(const std::string& path, std::string* error) {
    // Reading the library's own file counts as its lazy load; before another file the own one is
    // read, so the new entries win.
    if (path == file_)
        loaded_ = true;
    else
        ensureLoaded();
    Json doc;
    std::string err;
    if (!SceneLoader::readFile(path, doc, err)) {
        if (error) *error = err;
        return false;
    }
    const std::string before = base_;
    // With path "audio/clips.json", an entry's "a.mp3" becomes "audio/a.mp3"; absolute paths stay
    // as they are.
    base_ = std::filesystem::path(path).parent_path().string();
    const bool ok = load(doc, error);
    base_ = before;
    return ok;
}

}  // namespace engine
