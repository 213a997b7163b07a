#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/FieldBinder.h"
#include "engine/core/Math.h"

namespace engine {

// A material: named colour, float and texture properties and shader keywords. Materials are
// shared by every renderer and asset that names them; Renderer::material() makes a private copy.
class Material {
public:
    explicit Material(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    void setColor(const std::string& property, const Color& c) { colors_[property] = c; }
    // (0, 0, 0, 0) when the property was never set.
    Color getColor(const std::string& property) const;
    bool hasColor(const std::string& property) const { return colors_.count(property) != 0; }

    void setFloat(const std::string& property, float v) { floats_[property] = v; }
    float getFloat(const std::string& property) const;
    bool hasFloat(const std::string& property) const { return floats_.count(property) != 0; }

    // Textures are named ("lv9BodyEmTex"); an empty name clears the slot.
    void setTexture(const std::string& property, const std::string& texture);
    // "" when the slot is empty.
    std::string getTexture(const std::string& property) const;

    void enableKeyword(const std::string& k) { keywords_.insert(k); }
    void disableKeyword(const std::string& k) { keywords_.erase(k); }
    bool isKeywordEnabled(const std::string& k) const { return keywords_.count(k) != 0; }

    // A copy with every property, under another name.
    std::shared_ptr<Material> clone(std::string name) const;
    void copyPropertiesFrom(const Material& other);

    // {"name": "...", "colors": {"_EmissionColor": [r,g,b,a]}, "floats": {...},
    //  "textures": {"_EmissionMap": "tex"}, "keywords": ["_EMISSION"]}
    void read(const Json& j, FieldBinder* warn = nullptr);
    Json write() const;

private:
    std::string name_;
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::string> textures_;
    std::set<std::string> keywords_;
};

// Authored fields name materials; the engine's material library resolves the names.
template <>
struct FieldTraits<std::shared_ptr<Material>> {
    static void read(const Json& j, std::shared_ptr<Material>& v, FieldBinder& b);
    static void write(Json& j, const std::shared_ptr<Material>& v, FieldBinder& b);
};

}  // namespace engine
