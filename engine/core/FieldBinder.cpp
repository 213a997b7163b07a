/*
 * Converts serialized fields between C++ values and JSON. FieldBinder::field() looks a name up
 * when reading or opens a slot for it when writing, and the FieldTraits of the field's type does
 * the rest. Wrongly typed data is reported through warn() rather than thrown, so one bad field
 * does not stop a build. Object references travel as paths and are handed to the build context to
 * be resolved later.
 */
#include "engine/core/FieldBinder.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"

namespace engine {

void FieldBinder::readRef(const Json& j, std::function<void(GameObject*)> assign) {
    // A value that is not a string leaves the old reference alone, while an empty path, or a read
    // without a context, clears it.
    if (!j.is_string()) {
        warn("an object reference must be a path");
        return;
    }
    std::string path = j.get<std::string>();
    if (path.empty() || !ctx_) {
        assign(nullptr);
        return;
    }
    // The assignment runs later, so whatever it captured must still be there when paths are
    // resolved.
    ctx_->defer(std::move(path), std::move(assign));
}

void FieldBinder::writeRef(Json& out, const GameObject* target) {
    if (!target || target->isDestroyed()) {
        out = nullptr;
        return;
    }
    // References inside the tree being written are made relative to its root: the root itself
    // becomes "." and a child at Panel/Icon becomes "./Panel/Icon". Targets outside it get their
    // full path.
    if (ctx_ && ctx_->writeRoot) {
        std::string rel;
        if (target->pathBelow(ctx_->writeRoot, rel)) {
            out = rel.empty() ? std::string(".") : "./" + rel;
            return;
        }
    }
    out = target->path();
}

const Json* FieldBinder::find(const char* name) const {
    // An explicit null counts as missing, so the field keeps the value it had.
    auto it = data_.find(name);
    return it != data_.end() && !it->is_null() ? &*it : nullptr;
}

Json& FieldBinder::slot(const char* name) { return data_[name]; }

bool FieldBinder::isNull(const Json& j) { return j.is_null(); }
bool FieldBinder::isArray(const Json& j) { return j.is_array(); }
size_t FieldBinder::size(const Json& j) { return j.size(); }
const Json& FieldBinder::element(const Json& j, size_t i) { return j[i]; }
void FieldBinder::makeArray(Json& j) { j = Json::array(); }
// The returned reference holds only until the next append to the same array, which may move the
// elements.
Json& FieldBinder::append(Json& j) {
    j.push_back(Json());
    return j.back();
}

template <class T>
void PlainFieldTraits<T>::read(const Json& j, T& v, FieldBinder& b) {
    // Text in an int field, for example, makes the conversion throw; the field keeps its value and
    // the reason is logged.
    try {
        j.get_to(v);
    } catch (const std::exception& e) {
        b.warn(e.what());
    }
}
template <class T>
void PlainFieldTraits<T>::write(Json& j, const T& v, FieldBinder&) {
    j = v;
}
// These match the extern templates in the header; a type declared there but absent here fails at
// link time.
template struct PlainFieldTraits<bool>;
template struct PlainFieldTraits<int>;
template struct PlainFieldTraits<unsigned>;
template struct PlainFieldTraits<long>;
template struct PlainFieldTraits<unsigned long>;
template struct PlainFieldTraits<long long>;
template struct PlainFieldTraits<unsigned long long>;
template struct PlainFieldTraits<unsigned char>;
template struct PlainFieldTraits<float>;
template struct PlainFieldTraits<double>;
template struct PlainFieldTraits<std::string>;
template struct PlainFieldTraits<Json>;

void FieldBinder::warn(const std::string& what) {
    Log::warning("field: ", what, ctx_ ? " in " + ctx_->source : std::string());
}

namespace {
bool readFloats(const Json& j, float* out, size_t n, FieldBinder& b) {
    // Longer arrays are accepted and the extra elements ignored.
    if (!j.is_array() || j.size() < n) {
        b.warn("expected an array of " + std::to_string(n) + " numbers");
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        // A failure here may leave out partly filled, so callers copy it only when the result is
        // true.
        if (!j[i].is_number()) {
            b.warn("expected a number");
            return false;
        }
        out[i] = j[i].get<float>();
    }
    return true;
}
}  // namespace

void FieldTraits<Vec3>::read(const Json& j, Vec3& v, FieldBinder& b) {
    float f[3];
    if (readFloats(j, f, 3, b)) v = {f[0], f[1], f[2]};
}
void FieldTraits<Vec2>::read(const Json& j, Vec2& v, FieldBinder& b) {
    float f[2];
    if (readFloats(j, f, 2, b)) v = {f[0], f[1]};
}
void FieldTraits<Vec3>::write(Json& j, const Vec3& v, FieldBinder&) { j = Json::array({v.x, v.y, v.z}); }
void FieldTraits<Vec2>::write(Json& j, const Vec2& v, FieldBinder&) { j = Json::array({v.x, v.y}); }
void FieldTraits<Color>::write(Json& j, const Color& v, FieldBinder&) { j = Json::array({v.r, v.g, v.b, v.a}); }
void FieldTraits<Color>::read(const Json& j, Color& v, FieldBinder& b) {
    float f[4] = {1, 1, 1, 1};
    // Three numbers mean an opaque colour: [1, 0, 0] reads as 1, 0, 0 with alpha 1. Other lengths
    // go on to the four-number case.
    if (j.is_array() && j.size() == 3) {
        if (readFloats(j, f, 3, b)) v = {f[0], f[1], f[2], 1};
        return;
    }
    if (readFloats(j, f, 4, b)) v = {f[0], f[1], f[2], f[3]};
}

void FieldTraits<std::weak_ptr<GameObject>>::read(const Json& j, std::weak_ptr<GameObject>& v, FieldBinder& b) {
    // The field is captured by reference and must not move before the path is resolved; the vector
    // reader sizes its vector before reading elements, which keeps their addresses fixed.
    b.readRef(j, [&v](GameObject* o) { v = o ? o->weak() : std::weak_ptr<GameObject>(); });
}
void FieldTraits<std::weak_ptr<GameObject>>::write(Json& j, const std::weak_ptr<GameObject>& v, FieldBinder& b) {
    // The lock keeps the target alive while its path is written; an expired reference gives null
    // and is written as such.
    auto p = v.lock();
    b.writeRef(j, p.get());
}

}  // namespace engine
