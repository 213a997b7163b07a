/*
 * Reads the window's look from a JSON file into one object, then answers lookups of skies, figures
 * and sprites by name. Loading starts from the values the object already holds, so settings the
 * file leaves out mostly keep their defaults. The small readers at the top turn JSON nodes into
 * colours, lists and skies, and each colour goes through the same hex parser. The lookups change
 * nothing and end in a fallback, so an unknown name still gets something to draw.
 */
#include "window/WindowLook.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

namespace pibo::window {

namespace {

using Json = nlohmann::json;

// A missing key, a value that isn't a string or a malformed colour leaves out untouched, so
// callers put the default there first.
void color(const Json& j, const char* key, engine::Color& out) {
    if (auto it = j.find(key); it != j.end() && it->is_string()) WindowLook::parseColor(it->get<std::string>(), out);
}

// Elements that aren't strings are skipped; a missing key or a value that isn't an array gives an
// empty list.
std::vector<std::string> strings(const Json& j, const char* key) {
    std::vector<std::string> out;
    if (auto it = j.find(key); it != j.end() && it->is_array())
        for (auto& s : *it)
            if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
}

WindowLook::Sky readSky(const Json& j) {
    WindowLook::Sky s;
    color(j, "top", s.top);
    color(j, "bottom", s.bottom);
    s.sun = j.value("sun", false);
    s.moon = j.value("moon", false);
    return s;
}

}  // namespace

// Writes out only once every digit pair has been read, so a failure halfway leaves the caller's
// colour whole. "#80ff00" gives red 128/255, about 0.5, green 1, blue 0 and alpha 1.
bool WindowLook::parseColor(const std::string& t, engine::Color& out) {
    // The length is checked first: it makes t[0] valid for an empty string and keeps the digit
    // reads below in range.
    if ((t.size() != 7 && t.size() != 9) || t[0] != '#') return false;
    auto hex = [&](size_t i, float& v) {
        int n = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char c = t[k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            n = n * 16 + d;
        }
        v = float(n) / 255.f;
        return true;
    };
    engine::Color c;
    if (!hex(1, c.r) || !hex(3, c.g) || !hex(5, c.b)) return false;
    // Six digits mean opaque; the eight-digit form overwrites this with its last pair.
    c.a = 1;
    if (t.size() == 9 && !hex(7, c.a)) return false;
    out = c;
    return true;
}

bool WindowLook::load(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot read " + file;
        return false;
    }
    Json doc;
    try {
        // Parsing goes into a local document before any member changes, so malformed JSON leaves
        // the look as it was.
        doc = Json::parse(in);
    } catch (const std::exception& e) {
        if (error) *error = file + ": " + e.what();
        return false;
    }
    // The member itself is passed as the fallback, so an absent key keeps its present value.
    font = doc.value("font", font);
    minTextPx = doc.value("minTextPx", minTextPx);
    // Relative to the look file, not the working directory: config/window/look.json with no
    // "icons" key gives config/window/icons.
    iconDir = std::filesystem::path(file).parent_path() / doc.value("icons", std::string("icons"));
    if (auto s = doc.find("sky"); s != doc.end() && s->is_object()) {
        // Each sky starts from the struct's built-in colours, so a material that gives only "top"
        // doesn't take its "bottom" from the file's default sky.
        if (auto d = s->find("default"); d != s->end()) defaultSky = readSky(*d);
        if (auto m = s->find("materials"); m != s->end() && m->is_object())
            for (auto& [name, v] : m->items()) skies[name] = readSky(v);
        color(*s, "ground", ground);
        if (auto n = s->find("night"); n != s->end() && n->is_object()) {
            nightFrom = n->value("from", nightFrom);
            nightTo = n->value("to", nightTo);
            nightDarken = n->value("darken", nightDarken);
        }
    }
    if (auto f = doc.find("figures"); f != doc.end() && f->is_object())
        for (auto& [name, v] : f->items()) {
            // A fresh figure for each entry: parts not named get the built-in values, and an
            // earlier figure of the same name is replaced whole.
            Figure fig;
            color(v, "body", fig.body);
            color(v, "head", fig.head);
            color(v, "limb", fig.limb);
            color(v, "accent", fig.accent);
            color(v, "screen", fig.screen);
            color(v, "eyes", fig.eyes);
            fig.headShape = v.value("headShape", fig.headShape);
            fig.antenna = v.value("antenna", 0);
            fig.ears = v.value("ears", false);
            fig.glow = v.value("glow", false);
            figures[name] = fig;
        }
    if (auto c = doc.find("character"); c != doc.end() && c->is_object()) {
        characterRoot = c->value("root", characterRoot);
        // Unlike the root and evolution settings around them, these three lists become empty when
        // their key is absent.
        sleepObjects = strings(*c, "sleepObjects");
        heartObjects = strings(*c, "heartObjects");
        lyingStates = strings(*c, "lyingStates");
        evolution = c->value("evolution", evolution);
    }
    if (auto s = doc.find("sprites"); s != doc.end() && s->is_object()) {
        // Starts from the built-in sprite, so entries under "byName" inherit nothing from the
        // file's "default".
        auto read = [](const Json& v) {
            Sprite sp;
            sp.shape = v.value("shape", sp.shape);
            color(v, "color", sp.color);
            sp.label = v.value("label", "");
            sp.icon = v.value("icon", "");
            return sp;
        };
        if (auto d = s->find("default"); d != s->end()) defaultSprite = read(*d);
        turntableOver = s->value("turntableOver", turntableOver);
        if (auto m = s->find("portraits"); m != s->end() && m->is_object())
            for (auto& [name, v] : m->items())
                if (v.is_string()) portraits[name] = v.get<std::string>();
        if (auto b = s->find("byName"); b != s->end() && b->is_object())
            for (auto& [name, v] : b->items()) sprites[name] = read(v);
    }
    if (auto pr = doc.find("props"); pr != doc.end() && pr->is_object()) {
        props.pulseVolume = pr->value("pulseVolume", props.pulseVolume);
        props.pulseWhile = pr->value("pulseWhile", props.pulseWhile);
        if (auto b = pr->find("byName"); b != pr->end() && b->is_object())
            for (auto& [name, v] : b->items()) {
                PropPainter::Kind k;
                k.shape = v.value("shape", k.shape);
                k.size = v.value("size", k.size);
                color(v, "color", k.color);
                props.byName[name] = k;
            }
    }
    if (auto w = doc.find("world"); w != doc.end() && w->is_object()) {
        world.whileShown = w->value("while", world.whileShown);
        world.area = w->value("area", world.area);
        world.character = w->value("character", world.character);
        // Taken only as an array of exactly three numbers, x, y, z; any other length keeps the
        // present home.
        if (auto h = w->find("home"); h != w->end() && h->is_array() && h->size() == 3)
            world.home = {(*h)[0].get<float>(), (*h)[1].get<float>(), (*h)[2].get<float>()};
        color(*w, "grass", world.grass);
        color(*w, "grass2", world.grass2);
        color(*w, "path", world.path);
        if (auto l = w->find("landmarks"); l != w->end() && l->is_object())
            for (auto& [zone, v] : l->items()) {
                WorldPainter::Landmark lm;
                // The zone's own key serves as the shown name when none is given, so an empty
                // object is enough to get a landmark drawn.
                lm.name = v.value("name", zone);
                color(v, "color", lm.color);
                world.landmarks[zone] = lm;
            }
    }
    return true;
}

const WindowLook::Sky& WindowLook::sky(const std::string& material) const {
    auto it = skies.find(material);
    return it == skies.end() ? defaultSky : it->second;
}

// Tries the exact name, then the shared "custom" entry for any name containing that word, then
// "P1".
const WindowLook::Figure& WindowLook::figure(const std::string& model) const {
    if (auto it = figures.find(model); it != figures.end()) return it->second;
    if (model.find("custom") != std::string::npos)
        if (auto it = figures.find("custom"); it != figures.end()) return it->second;
    // Static because the function returns a reference, which must outlive the call; used when not
    // even "P1" was loaded.
    static const Figure fallback;
    auto it = figures.find("P1");
    return it == figures.end() ? fallback : it->second;
}

WindowLook::Sprite WindowLook::sprite(const std::string& name) const {
    // No name means a plain white rectangle without label or icon, not the default sprite.
    if (name.empty()) return {"rect", {1, 1, 1, 1}, "", ""};
    if (auto it = sprites.find(name); it != sprites.end()) return it->second;
    Sprite s = defaultSprite;
    // A pastel from the name: light enough that white text and dark text both read.
    const size_t h = std::hash<std::string>{}(name);
    // Splits the hash into three nearly independent remainders, 8633 being 97 * 89, and keeps each
    // channel between 0.55 and 0.96. A hash of 10000 gives remainders 9, 14 and 1, so about 0.59,
    // 0.61, 0.60. Shape, label and icon stay those of the default sprite.
    s.color = {0.55f + float(h % 97) / 240.f, 0.55f + float((h / 97) % 89) / 220.f,
               0.6f + float((h / 8633) % 83) / 230.f, 1};
    return s;
}

}  // namespace pibo::window
