/*
 * Turns a named JSON asset into a list of strings; a refused name, an unreadable file and a
 * missing "lists" array all end in the same empty result.
 */
#include "app/frame/PlayerDataConf.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneLoader.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

PlayerDataConf PlayerDataConf::load(const std::string& name) {
    PlayerDataConf c;
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return c;
    engine::Json j;
    std::string err;
    if (!engine::SceneLoader::readFile(engine::Engine::current().options().configDir + "/assets/" + name + ".json", j,
                                       err)) {
        engine::Log::error("PlayerDataConf>>> " + err);
        return c;
    }
    // An entry that is not a string is kept as its JSON text, so the number 120 becomes "120" and
    // later entries keep their positions.
    if (auto it = j.find("lists"); it != j.end() && it->is_array())
        for (auto& v : *it) c.lists.push_back(v.is_string() ? v.get<std::string>() : v.dump());
    return c;
}

}  // namespace pibo
