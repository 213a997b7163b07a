#pragma once
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Texture.h"

namespace engine {

// A sprite by name, tinted by its colour; a filled image shows the share `fillAmount` of it,
// swept horizontally, vertically or radially from `fillOrigin`. Its type is authored as
// "imageType" ("type" names the component).
class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    const std::string& sprite() const { return sprite_; }
    void setSprite(std::string name) {
        sprite_ = std::move(name);
        texture_.reset();
    }
    // A picture made at run time (a downloaded avatar) in place of the named sprite: the sprite
    // covers the whole picture, `pivot` in its own 0..1 units (0, 0 is the lower left corner).
    const std::shared_ptr<const Texture>& texture() const { return texture_; }
    Vec2 spritePivot() const { return pivot_; }
    void setTexture(std::shared_ptr<const Texture> t, Vec2 pivot = {0.5f, 0.5f}) {
        texture_ = std::move(t);
        pivot_ = pivot;
    }
    Type type() const { return type_; }
    void setType(Type t) { type_ = t; }
    FillMethod fillMethod() const { return fillMethod_; }
    void setFillMethod(FillMethod m) { fillMethod_ = m; }
    // For horizontal fills 0 = left, 1 = right; vertical 0 = bottom, 1 = top; radial fills
    // name the side or corner they start from (0 = bottom, going round clockwise).
    int fillOrigin() const { return fillOrigin_; }
    void setFillOrigin(int o) { fillOrigin_ = o; }
    bool fillClockwise() const { return fillClockwise_; }
    void setFillClockwise(bool on) { fillClockwise_ = on; }
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);  // clamped to 0..1

    void serialize(FieldBinder& b) override;

private:
    std::string sprite_;
    std::shared_ptr<const Texture> texture_;
    Vec2 pivot_{0.5f, 0.5f};
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    float fillAmount_ = 1;
};

}  // namespace engine
