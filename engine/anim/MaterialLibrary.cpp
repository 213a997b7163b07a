/*
 * Hands out shared materials by name and fills them from JSON documents. The default file is read
 * lazily, before the first lookup or before another file is loaded, so later documents override
 * its values. Materials are updated in place, which keeps pointers already handed out current.
 */
#include "engine/anim/MaterialLibrary.h"

#include <filesystem>

#include "engine/core/SceneLoader.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace engine {

void MaterialLibrary::ensureLoaded() {
    if (loaded_) return;
    // Set before reading, so a missing or broken file is tried once and not at every lookup.
    loaded_ = true;
    std::error_code ec;
    if (file_.empty() || !std::filesystem::exists(file_, ec)) return;
    std::string err;
    if (!loadFile(file_, &err)) Log::error("materials: ", err);
}

std::shared_ptr<Material> MaterialLibrary::get(const std::string& name) {
    ensureLoaded();
    // The lookup inserts an empty slot for a new name, which the next line fills.
    auto& m = byName_[name];
    if (!m) m = std::make_shared<Material>(name);
    return m;
}

std::shared_ptr<Material> MaterialLibrary::find(const std::string& name) {
    ensureLoaded();
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

bool MaterialLibrary::load(const Json& doc, std::string* error) {
    auto list = doc.find("materials");
    if (!doc.is_object() || list == doc.end() || !list->is_array()) {
        if (error) *error = "expected {\"materials\": [...]}";
        return false;
    }
    for (auto& entry : *list) {
        auto n = entry.find("name");
        if (!entry.is_object() || n == entry.end() || !n->is_string() || n->get<std::string>().empty()) {
            Log::warning("materials: an entry without a name is skipped");
            continue;
        }
        auto& m = byName_[n->get<std::string>()];
        if (!m) m = std::make_shared<Material>(n->get<std::string>());
        m->read(entry);
    }
    return true;
}

bool MaterialLibrary::loadFile(const std::string& path, std::string* error) {
    // Loading the default file by hand counts as the first use; otherwise a later lookup would
    // read it again and overwrite newer values.
    if (path == file_)
        loaded_ = true;
    else
        ensureLoaded();  // the default file first, so that this one adds to it
    Json doc;
    std::string err;
    if (!SceneLoader::readFile(path, doc, err)) {
        if (error) *error = err;
        return false;
    }
    return load(doc, error);
}

}  // namespace engine
