#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/json/JsonFwd.h"

namespace engine {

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
            if (const Json* v = find(name)) FieldTraits<T>::read(*v, value, *this);
        } else {
            FieldTraits<T>::write(slot(name), value, *this);
        }
        return *this;
    }
    template <class T>
    FieldBinder& operator()(const char* name, T& value) {
        return field(name, value);
    }

    // Object references are paths; they resolve once the whole tree has been built.
    void readRef(const Json& j, std::function<void(GameObject*)> assign);
    void writeRef(Json& out, const GameObject* target);
    void warn(const std::string& what);

    // The JSON work of the templates below, kept out of line so that this header needs only
    // the forward declarations of the JSON library.
    static bool isNull(const Json& j);
    static bool isArray(const Json& j);
    static size_t size(const Json& j);
    static const Json& element(const Json& j, size_t i);
    static void makeArray(Json& j);
    static Json& append(Json& j);

private:
    // The value under `name` when reading, or null when it is missing or null.
    const Json* find(const char* name) const;
    // The place for `name` when writing.
    Json& slot(const char* name);

    Mode mode_;
    Json& data_;
    BuildContext* ctx_;
};

// Plain values go through the JSON library's own conversions. They are compiled in
// FieldBinder.cpp for the types below; a field of another plain type adds its type there too.
template <class T>
struct PlainFieldTraits {
    static void read(const Json& j, T& v, FieldBinder& b);
    static void write(Json& j, const T& v, FieldBinder& b);
};
template <>
struct FieldTraits<bool> : PlainFieldTraits<bool> {};
template <>
struct FieldTraits<int> : PlainFieldTraits<int> {};
template <>
struct FieldTraits<unsigned> : PlainFieldTraits<unsigned> {};
template <>
struct FieldTraits<long> : PlainFieldTraits<long> {};
template <>
struct FieldTraits<unsigned long> : PlainFieldTraits<unsigned long> {};
template <>
struct FieldTraits<long long> : PlainFieldTraits<long long> {};
template <>
struct FieldTraits<unsigned long long> : PlainFieldTraits<unsigned long long> {};
template <>
struct FieldTraits<unsigned char> : PlainFieldTraits<unsigned char> {};
template <>
struct FieldTraits<float> : PlainFieldTraits<float> {};
template <>
struct FieldTraits<double> : PlainFieldTraits<double> {};
template <>
struct FieldTraits<std::string> : PlainFieldTraits<std::string> {};
template <>
struct FieldTraits<Json> : PlainFieldTraits<Json> {};
extern template struct PlainFieldTraits<bool>;
extern template struct PlainFieldTraits<int>;
extern template struct PlainFieldTraits<unsigned>;
extern template struct PlainFieldTraits<long>;
extern template struct PlainFieldTraits<unsigned long>;
extern template struct PlainFieldTraits<long long>;
extern template struct PlainFieldTraits<unsigned long long>;
extern template struct PlainFieldTraits<unsigned char>;
extern template struct PlainFieldTraits<float>;
extern template struct PlainFieldTraits<double>;
extern template struct PlainFieldTraits<std::string>;
extern template struct PlainFieldTraits<Json>;

// Enums are stored as their number.
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void read(const Json& j, T& v, FieldBinder& b) {
        auto u = static_cast<U>(v);  // kept when the value is unreadable
        FieldTraits<U>::read(j, u, b);
        v = static_cast<T>(u);
    }
    static void write(Json& j, const T& v, FieldBinder& b) { FieldTraits<U>::write(j, static_cast<U>(v), b); }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void read(const Json& j, std::vector<T>& v, FieldBinder& b) {
        if (!FieldBinder::isArray(j)) {
            b.warn("expected an array");
            return;
        }
        v.clear();
        v.resize(FieldBinder::size(j));
        for (size_t i = 0; i < v.size(); ++i) {
            const Json& e = FieldBinder::element(j, i);
            if (!FieldBinder::isNull(e)) FieldTraits<T>::read(e, v[i], b);
        }
    }
    static void write(Json& j, const std::vector<T>& v, FieldBinder& b) {
        FieldBinder::makeArray(j);
        for (auto& e : v) FieldTraits<T>::write(FieldBinder::append(j), e, b);
    }
};

template <>
struct FieldTraits<Vec3> {
    static void read(const Json& j, Vec3& v, FieldBinder& b);
    static void write(Json& j, const Vec3& v, FieldBinder& b);
};
template <>
struct FieldTraits<Vec2> {
    static void read(const Json& j, Vec2& v, FieldBinder& b);
    static void write(Json& j, const Vec2& v, FieldBinder& b);
};
template <>
struct FieldTraits<Color> {
    static void read(const Json& j, Color& v, FieldBinder& b);
    static void write(Json& j, const Color& v, FieldBinder& b);
};

template <>
struct FieldTraits<std::weak_ptr<GameObject>> {
    static void read(const Json& j, std::weak_ptr<GameObject>& v, FieldBinder& b);
    static void write(Json& j, const std::weak_ptr<GameObject>& v, FieldBinder& b);
};

}  // namespace engine
