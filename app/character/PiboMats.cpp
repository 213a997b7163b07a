/*
 * Builds the set of emission materials and textures from a JSON asset in the assets directory of
 * the config folder. Loading checks the name, parses the file and lets a read-mode binder fill the
 * fields; a refused name or a failed read returns the object with nothing filled in.
 */
#include "app/character/PiboMats.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneLoader.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

PiboMats PiboMats::load(const std::string& name) {
    PiboMats m;
    // Asset names are authored; still keep them inside the assets folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        engine::Log::error("PiboMats>>> bad asset name ", name);
        return m;
    }
    engine::Json j;
    std::string err;
    if (!engine::SceneLoader::readFile(engine::Engine::current().options().configDir + "/assets/" + name + ".json", j,
                                       err)) {
        engine::Log::error("PiboMats>>> ", err);
        return m;
    }
    engine::FieldBinder b(engine::FieldBinder::Mode::Read, j, nullptr);
    m.serialize(b);
    return m;
}

// The quoted keys are the field names in the asset, so a member renamed here still loads only
// while its key matches the JSON.
void PiboMats::serialize(engine::FieldBinder& b) {
    b("lv9BodyMat", lv9BodyMat)("coverTranspMat", coverTranspMat)("lv9HeadMat", lv9HeadMat)("lv9EyeMat", lv9EyeMat);
    b("lv9BodyEmTex", lv9BodyEmTex)("lv9HeadEmTex", lv9HeadEmTex)("lv9BodyEmTex2", lv9BodyEmTex2)("lv9HeadEmTex2",
                                                                                                  lv9HeadEmTex2);
    b("lv3BodyMat", lv3BodyMat)("lv3BodyEmTex", lv3BodyEmTex)("lv3BodyEmTex2", lv3BodyEmTex2);
    b("lv4BodyMat", lv4BodyMat)("lv4BodyEmTex", lv4BodyEmTex)("lv4BodyEmTex2", lv4BodyEmTex2);
    b("lv7BodyMat", lv7BodyMat)("lv7BodyEmTex", lv7BodyEmTex)("lv7BodyEmTex2", lv7BodyEmTex2);
}

}  // namespace pibo
