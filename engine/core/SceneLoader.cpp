/*
 * Turns JSON trees into detached GameObject trees and writes such trees back to JSON. Building
 * works in two passes: buildNode creates objects and components recursively, while references to
 * other objects can be queued in the BuildContext, because their targets may not exist yet. Once
 * the tree is complete and its roots are listed in the context, resolve looks up each queued path
 * and hands the result to its assign callback. A caller that uses build directly has to set the
 * roots and call resolve itself, as instantiate does here.
 */
#include "engine/core/SceneLoader.h"
#include "engine/log/Log.h"

#include <cmath>
#include <limits>

#include <fstream>
#include <sstream>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"

namespace engine {

void BuildContext::defer(std::string path, std::function<void(GameObject*)> assign) {
    // The current root is stored with the path, since by the time of resolve it has changed and
    // "." or "./" paths could no longer find their base.
    refs_.push_back({std::move(path), currentRoot, std::move(assign)});
}

GameObject* BuildContext::lookup(const std::string& path, GameObject* base) const {
    if (path == ".") return base;
    if (path.rfind("./", 0) == 0) return base ? base->find(std::string_view(path).substr(2)) : nullptr;
    // For "Canvas/Panel/Button" the first part is "Canvas" and the root is searched for
    // "Panel/Button". Without a slash, substr takes the whole path as the root's name.
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    for (auto* r : roots) {
        if (r->name() != first) continue;
        if (slash == std::string::npos) return r;
        // Roots may share a name, so a miss under one goes on to the next.
        if (auto* o = r->find(std::string_view(path).substr(slash + 1))) return o;
    }
    // The tree being built has precedence; the loaded scenes are searched with the full path after
    // that.
    if (auto* e = Engine::currentOrNull()) return e->scenes().find(path);
    return nullptr;
}

void BuildContext::resolve() {
    // The list is moved out first, so a callback that defers another reference does not change the
    // vector being looped over. Such a reference waits for the next resolve.
    auto refs = std::move(refs_);
    refs_.clear();
    for (auto& r : refs) {
        GameObject* o = lookup(r.path, r.base);
        if (!o) Log::warning("reference not found: ", r.path, " in ", source);
        // The callback also runs with null, so a field can clear itself when its target is not
        // found.
        r.assign(o);
    }
}

namespace {
void readVec(const Json& node, const char* key, Vec3& out) {
    auto it = node.find(key);
    if (it == node.end() || !it->is_array() || it->size() != 3) return;
    // The negated comparison also catches NaN, and a value such as 1e39 is refused because it does
    // not fit a float. On any bad element the whole vector keeps its former value.
    for (auto& v : *it)
        if (!v.is_number() || !(std::fabs(v.get<double>()) <= std::numeric_limits<float>::max())) {
            Log::warning("scene data: ", key, " must hold three numbers");
            return;
        }
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// Deeper trees are cut there: the build recurses, and a tree from a downloaded bundle or a prefab
// that names itself would otherwise exhaust the stack.
constexpr int kMaxObjectDepth = 64;

bool tooDeep(int depth, const BuildContext& ctx) {
    // An object at depth 64 is still created, but its children or the prefab it names are not
    // built.
    if (depth < kMaxObjectDepth) return false;
    Log::error("object tree deeper than ", kMaxObjectDepth, " levels cut in ", ctx.source);
    return true;
}

// A key's value when it has the kind asked for; authored data from a bundle may hold anything.
std::string textOr(const Json& node, const char* key, std::string fallback) {
    auto it = node.is_object() ? node.find(key) : node.end();
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}
bool flagOr(const Json& node, const char* key, bool fallback) {
    auto it = node.is_object() ? node.find(key) : node.end();
    return it != node.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::shared_ptr<GameObject> buildNode(const Json& node, BuildContext& ctx, bool isRoot, int depth) {
    std::shared_ptr<GameObject> obj;
    GameObject* savedRoot = ctx.currentRoot;
    if (auto p = node.find("prefab"); p != node.end() && p->is_string()) {
        auto* e = Engine::currentOrNull();
        const Json* tmpl = e ? e->resources().loadPrefab(p->get<std::string>()) : nullptr;
        if (!tmpl) {
            Log::error("prefab not found: ", p->get<std::string>(), " in ", ctx.source);
            // A plain object stands in for the prefab, so the node's own settings, components and
            // children still have a place to go.
            obj = GameObject::createDetached(textOr(node, "name", p->get<std::string>()));
        } else if (tooDeep(depth, ctx)) {
            obj = GameObject::createDetached(textOr(node, "name", p->get<std::string>()));
        } else {
            // The prefab is built as a root of its own, so "." and "./" references inside it start
            // at the prefab's top object. The extra level of depth is what ends a prefab that
            // names itself.
            obj = buildNode(*tmpl, ctx, true, depth + 1);
        }
    } else {
        obj = GameObject::createDetached(textOr(node, "name", "GameObject"));
    }
    if (isRoot) ctx.currentRoot = obj.get();

    // From here the node's keys apply on top of whatever the prefab set. Missing keys or values of
    // the wrong kind leave the prefab's value, while components and children are added to the
    // prefab's own.
    if (auto it = node.find("name"); it != node.end() && it->is_string()) obj->setName(it->get<std::string>());
    if (auto it = node.find("tag"); it != node.end() && it->is_string()) obj->setTag(it->get<std::string>());
    if (auto it = node.find("layer");
        it != node.end() && it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() <= 31)
        obj->setLayer(it->get<int>());
    if (auto it = node.find("active"); it != node.end() && it->is_boolean()) obj->setActive(it->get<bool>());
    readVec(node, "position", obj->transform.localPosition);
    readVec(node, "rotation", obj->transform.localEulerAngles);
    readVec(node, "scale", obj->transform.localScale);

    if (auto comps = node.find("components"); comps != node.end() && comps->is_array()) {
        for (auto& cnode : *comps) {
            std::string type = textOr(cnode, "type", "");
            auto c = ComponentRegistry::instance().create(type);
            if (!c) {
                Log::error("unknown component type '", type, "' on ", obj->name(), " in ", ctx.source);
                continue;
            }
            c->setEnabled(flagOr(cnode, "enabled", true));
            Json& fields = const_cast<Json&>(cnode);  // read mode never writes
            FieldBinder b(FieldBinder::Mode::Read, fields, &ctx);
            // The fields are read before the component is attached, so addComponent receives it
            // already filled in.
            c->serialize(b);
            obj->addComponent(std::move(c));
        }
    }
    if (auto kids = node.find("children");
        kids != node.end() && kids->is_array() && !kids->empty() && !tooDeep(depth, ctx)) {
        for (auto& k : *kids) {
            auto child = buildNode(k, ctx, false, depth + 1);
            // The authored position, rotation and scale are local to the parent, so they must not
            // be adjusted to keep a world position.
            child->setParent(obj.get(), false);
        }
    }
    // Going back to the outer root lets the siblings that follow a nested prefab resolve their
    // relative references against the tree that contains it.
    ctx.currentRoot = isRoot ? savedRoot : ctx.currentRoot;
    return obj;
}
}  // namespace

std::shared_ptr<GameObject> SceneLoader::build(const Json& node, BuildContext& ctx) {
    return buildNode(node, ctx, true, 0);
}

Json SceneLoader::write(const GameObject& obj, BuildContext& ctx) {
    Json node = Json::object();
    node["name"] = obj.name();
    node["tag"] = obj.tag();
    node["layer"] = obj.layer();
    node["active"] = obj.activeSelf();
    const auto& t = obj.transform;
    node["position"] = {t.localPosition.x, t.localPosition.y, t.localPosition.z};
    node["rotation"] = {t.localEulerAngles.x, t.localEulerAngles.y, t.localEulerAngles.z};
    node["scale"] = {t.localScale.x, t.localScale.y, t.localScale.z};
    Json comps = Json::array();
    for (auto& c : obj.components()) {
        // A component without a type name is left out, since build could not create it again from
        // the registry.
        if (c->isDestroyed() || c->typeName().empty()) continue;
        Json cj = Json::object();
        cj["type"] = c->typeName();
        cj["enabled"] = c->enabled();
        FieldBinder b(FieldBinder::Mode::Write, cj, &ctx);
        c->serialize(b);
        comps.push_back(std::move(cj));
    }
    node["components"] = std::move(comps);
    Json kids = Json::array();
    for (auto& ch : obj.children())
        if (!ch->isDestroyed()) kids.push_back(write(*ch, ctx));
    node["children"] = std::move(kids);
    return node;
}

std::shared_ptr<GameObject> SceneLoader::instantiate(const Json& node, GameObject* parent, Scene* scene,
                                                     const std::string& source) {
    BuildContext ctx;
    ctx.source = source;
    auto obj = build(node, ctx);
    // The order matters: the roots can be listed once the tree exists, and references are resolved
    // before the object joins a parent or scene, where it may become active. With neither parent
    // nor scene, the object is returned detached.
    ctx.roots = {obj.get()};
    ctx.resolve();
    if (parent)
        obj->setParent(parent, false);
    else if (scene)
        scene->addRoot(obj);
    return obj;
}

bool SceneLoader::readFile(const std::string& path, Json& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last two arguments turn off exceptions and allow comments in the file; a syntax error
    // then shows up as a discarded value.
    out = Json::parse(ss.str(), nullptr, false, true);
    if (out.is_discarded()) {
        error = "invalid JSON in " + path;
        return false;
    }
    return true;
}

}  // namespace engine
