/*
 * Keeps a material's properties in maps by name and moves them to and from JSON. Reading lays the
 * authored entries over what the material already holds, so a shared material can be updated in
 * place while its users keep their pointers. Fields that refer to a material store just its name:
 * the traits at the end look it up in the current AnimationSystem's library.
 */
#include "engine/anim/Material.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/json/Json.h"

namespace engine {

// Transparent black may be a set value or a missing one; hasColor tells them apart.
Color Material::getColor(const std::string& property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color{0, 0, 0, 0} : it->second;
}

float Material::getFloat(const std::string& property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.f : it->second;
}

// Erasing on an empty name keeps empty strings out of the map, so an empty result from getTexture
// means there is no entry.
void Material::setTexture(const std::string& property, const std::string& texture) {
    if (texture.empty())
        textures_.erase(property);
    else
        textures_[property] = texture;
}

std::string Material::getTexture(const std::string& property) const {
    auto it = textures_.find(property);
    return it == textures_.end() ? std::string() : it->second;
}

std::shared_ptr<Material> Material::clone(std::string name) const {
    auto m = std::make_shared<Material>(std::move(name));
    m->copyPropertiesFrom(*this);
    return m;
}

// Replaces whole maps rather than merging, so properties that other lacks vanish here; name_
// stays.
void Material::copyPropertiesFrom(const Material& other) {
    colors_ = other.colors_;
    floats_ = other.floats_;
    textures_ = other.textures_;
    keywords_ = other.keywords_;
}

// Bad entries are skipped one by one while the rest still apply; a name in j is ignored.
void Material::read(const Json& j, FieldBinder* warn) {
    auto complain = [warn, this](const std::string& what) {
        if (warn) warn->warn("material " + name_ + ": " + what);
    };
    if (!j.is_object()) {
        complain("expected an object");
        return;
    }
    if (auto it = j.find("colors"); it != j.end() && it->is_object()) {
        for (auto& [k, c] : it->items()) {
            if (!c.is_array() || c.size() < 3 || c.size() > 4) {
                complain("colour " + k + " must be 3 or 4 numbers");
                continue;
            }
            // All components are checked before the write, so a bad entry leaves the old colour
            // whole.
            bool ok = true;
            for (auto& x : c) ok = ok && x.is_number();
            if (!ok) {
                complain("colour " + k + " must be numbers");
                continue;
            }
            // [1, 0.5, 0] becomes (1, 0.5, 0, 1): without a fourth number the colour is opaque.
            colors_[k] = {c[0].get<float>(), c[1].get<float>(), c[2].get<float>(),
                          c.size() == 4 ? c[3].get<float>() : 1.f};
        }
    }
    if (auto it = j.find("floats"); it != j.end() && it->is_object())
        for (auto& [k, f] : it->items()) {
            if (f.is_number())
                floats_[k] = f.get<float>();
            else
                complain("float " + k + " must be a number");
        }
    if (auto it = j.find("textures"); it != j.end() && it->is_object())
        for (auto& [k, t] : it->items()) {
            // Going through setTexture lets an authored empty name clear a slot.
            if (t.is_string())
                setTexture(k, t.get<std::string>());
            else
                complain("texture " + k + " must be a name");
        }
    // Keywords are only added; read can not switch one off.
    if (auto it = j.find("keywords"); it != j.end() && it->is_array())
        for (auto& k : *it)
            if (k.is_string()) keywords_.insert(k.get<std::string>());
}

Json Material::write() const {
    Json j = Json::object();
    j["name"] = name_;
    Json colors = Json::object();
    for (auto& [k, c] : colors_) colors[k] = Json::array({c.r, c.g, c.b, c.a});
    j["colors"] = std::move(colors);
    Json floats = Json::object();
    for (auto& [k, f] : floats_) floats[k] = f;
    j["floats"] = std::move(floats);
    Json textures = Json::object();
    for (auto& [k, t] : textures_) textures[k] = t;
    j["textures"] = std::move(textures);
    j["keywords"] = Json(std::vector<std::string>(keywords_.begin(), keywords_.end()));
    return j;
}

void FieldTraits<std::shared_ptr<Material>>::read(const Json& j, std::shared_ptr<Material>& v, FieldBinder& b) {
    if (!j.is_string()) {
        b.warn("a material is named by a string");
        return;
    }
    auto name = j.get<std::string>();
    // The library creates a material for an unknown name, so a misspelt one gives an empty
    // material and no warning here.
    v = name.empty() ? nullptr : AnimationSystem::current().materials().get(name);
}

void FieldTraits<std::shared_ptr<Material>>::write(Json& j, const std::shared_ptr<Material>& v, FieldBinder&) {
    j = v ? Json(v->name()) : Json(nullptr);
}

}  // namespace engine
