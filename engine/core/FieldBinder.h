#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace engine {

using Json = nlohmann::ordered_json;

class GameObject;
class Component;
class BuildContext;

template <class T, class Enable = void>
struct FieldTraits;

// Reads serialized fields from authored data, or writes them out when an object is cloned.
class FieldBinder {
public:
    enum class Mode { Read, Write };
    FieldBinder(Mode mode, Json& data, BuildContext* ctx) : mode_(mode), data_(data), ctx_(ctx) {}

    bool reading() const { return mode_ == Mode::Read; }
    BuildContext* context() const { return ctx_; }

    template <class T>
    FieldBinder& field(const char* name, T& value) {
        if (reading()) {
            auto it = data_.find(name);
            if (it != data_.end() && !it->is_null()) FieldTraits<T>::read(*it, value, *this);
        } else {
            FieldTraits<T>::write(data_[name], value, *this);
        }
        return *this;
    }
    template <class T>
    FieldBinder& operator()(const char* name, T& value) {
        return field(name, value);
    }

    // Object references are paths; they resolve once the whole tree has been built.
    void readRef(const Json& j, std::function<void(GameObject*)> assign);
    Json writeRef(const GameObject* target);
    void warn(const std::string& what);

private:
    Mode mode_;
    Json& data_;
    BuildContext* ctx_;
};

// Plain values go through the JSON library's own conversions.
template <class T, class Enable>
struct FieldTraits {
    static void read(const Json& j, T& v, FieldBinder& b) {
        try {
            if constexpr (std::is_enum_v<T>)
                v = static_cast<T>(j.get<std::underlying_type_t<T>>());
            else
                j.get_to(v);
        } catch (const std::exception& e) {
            b.warn(e.what());
        }
    }
    static void write(Json& j, const T& v, FieldBinder&) {
        if constexpr (std::is_enum_v<T>)
            j = static_cast<std::underlying_type_t<T>>(v);
        else
            j = v;
    }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void read(const Json& j, std::vector<T>& v, FieldBinder& b) {
        if (!j.is_array()) {
            b.warn("expected an array");
            return;
        }
        v.clear();
        v.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!j[i].is_null()) FieldTraits<T>::read(j[i], v[i], b);
    }
    static void write(Json& j, const std::vector<T>& v, FieldBinder& b) {
        j = Json::array();
        for (auto& e : v) {
            Json item;
            FieldTraits<T>::write(item, e, b);
            j.push_back(std::move(item));
        }
    }
};

template <>
struct FieldTraits<Vec3> {
    static void read(const Json& j, Vec3& v, FieldBinder& b);
    static void write(Json& j, const Vec3& v, FieldBinder&) { j = Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldTraits<Vec2> {
    static void read(const Json& j, Vec2& v, FieldBinder& b);
    static void write(Json& j, const Vec2& v, FieldBinder&) { j = Json::array({v.x, v.y}); }
};
template <>
struct FieldTraits<Color> {
    static void read(const Json& j, Color& v, FieldBinder& b);
    static void write(Json& j, const Color& v, FieldBinder&) { j = Json::array({v.r, v.g, v.b, v.a}); }
};

template <>
struct FieldTraits<std::weak_ptr<GameObject>> {
    static void read(const Json& j, std::weak_ptr<GameObject>& v, FieldBinder& b);
    static void write(Json& j, const std::weak_ptr<GameObject>& v, FieldBinder& b);
};

}  // namespace engine
