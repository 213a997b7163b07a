#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/anim/Material.h"

namespace engine {

// The materials of one engine by name. Every reference to a name gets the same material, so
// an asset that lists materials and the renderers that draw with them change together.
// Authored properties come from a JSON file read on first use (absent file: no properties).
class MaterialLibrary {
public:
    explicit MaterialLibrary(std::string file) : file_(std::move(file)) {}

    // The material of that name, created empty when it is not authored.
    std::shared_ptr<Material> get(const std::string& name);
    // Null when nothing of that name exists yet.
    std::shared_ptr<Material> find(const std::string& name);
    // {"materials": [{"name": ..., properties as in Material::read}]}; existing materials
    // keep their identity and take the new properties. Returns false on unreadable input.
    bool load(const Json& doc, std::string* error = nullptr);
    bool loadFile(const std::string& path, std::string* error = nullptr);

private:
    void ensureLoaded();

    std::string file_;
    bool loaded_ = false;
    std::map<std::string, std::shared_ptr<Material>> byName_;
};

}  // namespace engine
