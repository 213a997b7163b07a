/*
 * Reads a day configuration asset as JSON from the assets folder under the engine's config
 * directory, for loadDayConfig() to bind.
 */
#include "app/routine/DayLineConfig.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneLoader.h"
#include "engine/log/Log.h"

namespace pibo {

bool readDayConfigFile(const std::string& name, engine::Json& out) {
    // Asset names are authored; still keep them inside the assets folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        // An empty name, "x/y" and even "a..b" end here, before a path is built.
        engine::Log::error("day config>>> bad asset name ", name);
        return false;
    }
    std::string err;
    if (!engine::SceneLoader::readFile(engine::Engine::current().options().configDir + "/assets/" + name + ".json", out,
                                       err)) {
        engine::Log::error("day config>>> ", err);
        return false;
    }
    return true;
}

}  // namespace pibo
