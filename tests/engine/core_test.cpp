/*
 * Runs the engine core on small scenes and prefabs written to a temporary config directory. Probe
 * components append each hook they receive to one shared list, and the tests compare that list to
 * check what ran and in which order. Loading, references, cloning, destruction, background loads,
 * handlers and host messages are driven through an Engine whose time moves only when a test ticks
 * it or runs it for a while. The slot store tests at the end use no scene and check the lifetime
 * of values kept per engine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/HandlerRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SlotStore.h"
#include "engine/host/HostBridge.h"
#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/MemoryLogSink.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Shared by every Probe, since the loader makes the components and a test has no other place to
// collect their calls. It outlives each engine, so the fixture clears it, and tests clear it again
// after loading when only later hooks matter.
std::vector<std::string> g_hooks;

// Records its hooks and carries the kinds of serialized fields scenes use.
struct Probe : Component {
    std::string label;
    int count = 0;
    // References are weak, so a Probe never keeps its target alive. Tests read them through
    // alive(), which gives null once the object has gone.
    std::weak_ptr<GameObject> target;
    std::weak_ptr<Probe> peer;
    std::vector<std::weak_ptr<GameObject>> items;
    // The names bound here are the keys that the scene and prefab JSON use.
    void serialize(FieldBinder& b) override {
        b("label", label)("count", count)("target", target)("peer", peer)("items", items);
    }
    // The label must be bound before this hook runs, or the recorded text would lack it; the load
    // test relies on that order.
    void awake() override { g_hooks.push_back(label + ".awake"); }
    void onEnable() override { g_hooks.push_back(label + ".enable"); }
    void start() override { g_hooks.push_back(label + ".start"); }
    // Only the first update is recorded, while the count goes on, so running for seconds does not
    // flood the list. A Probe authored with a count other than 0 would record none.
    void update() override {
        if (count == 0) g_hooks.push_back(label + ".update");
        ++count;
    }
    void onDisable() override { g_hooks.push_back(label + ".disable"); }
    void onDestroy() override { g_hooks.push_back(label + ".destroy"); }
    void hello(const std::string& arg) { g_hooks.push_back(label + ".hello " + arg); }
};
// Registration lets JSON create the component by its type name and lets "Probe.hello" be invoked
// by name.
ENGINE_COMPONENT(Probe)
ENGINE_HANDLER(Probe, hello)

const char* kScene = R"({
  "objects": [
    {"name": "Root", "tag": "MainCanvas", "components": [
        {"type": "Probe", "label": "root", "target": "Root/Panel/Label", "peer": "Other",
         "items": ["Root/Panel", "./Panel/Label"]}],
     "children": [
        {"name": "Panel", "active": false, "children": [{"name": "Label", "tag": "Canvas"}]},
        {"name": "Tail"}]},
    {"name": "Other", "position": [1, 2, 3], "components": [{"type": "Probe", "label": "other"}]}
  ]})";

class CoreTest : public ::testing::Test {
protected:
    // Declared before the engine, so it is destroyed after it: the config directory outlasts the
    // engine that uses it.
    TempDir dir;
    std::unique_ptr<Engine> eng;
    void SetUp() override {
        g_hooks.clear();
        dir.write("scenes/Main.json", kScene);
        dir.write("scenes/Next.json",
                  R"({"objects": [{"name": "Fresh", "components": [{"type": "Probe", "label": "fresh"}]}]})");
        // The prefab mixes both kinds of reference: "./Lid" starts at the object itself, "Other"
        // is looked up in the scene.
        dir.write("resources/Prefabs/Box.json", R"({"name": "Box", "children": [{"name": "Lid"}],
            "components": [{"type": "Probe", "label": "box", "target": "./Lid", "peer": "Other"}]})");
        Engine::Options o;
        o.configDir = dir.path();
        eng = std::make_unique<Engine>(o);
    }
};

TEST_F(CoreTest, SceneLoadsWithReferencesByPathAndHooksInOrder) {
    ASSERT_TRUE(eng->scenes().loadScene("Main"));
    EXPECT_EQ(eng->scenes().activeSceneName(), "Main");
    auto* root = eng->scenes().find("Root")->getComponent<Probe>();
    ASSERT_NE(root, nullptr);
    // The target is a descendant listed after the component that names it, and it sits under an
    // inactive parent; the reference still resolves.
    EXPECT_EQ(alive(root->target), eng->scenes().find("Root/Panel/Label"));
    EXPECT_EQ(alive(root->peer), eng->scenes().find("Other")->getComponent<Probe>());
    ASSERT_EQ(root->items.size(), 2u);
    // "./Panel/Label" was written on Root, so it leads to the same object as the full path.
    EXPECT_EQ(alive(root->items[1])->path(), "Root/Panel/Label");

    // Inactive objects are found by path but not by tag.
    EXPECT_FALSE(eng->scenes().find("Root/Panel")->activeInHierarchy());
    EXPECT_EQ(eng->scenes().findWithTag("Canvas"), nullptr);
    EXPECT_EQ(eng->scenes().findWithTag("MainCanvas")->name(), "Root");

    // Loading runs awake and enable for one component before going on to the next. No start
    // appears yet: that waits for the first tick.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"root.awake", "root.enable", "other.awake", "other.enable"}));
    eng->tick(0.016);
    // Four hooks from loading, then two starts and two updates. Both starts come before the first
    // update.
    EXPECT_EQ(g_hooks.size(), 8u);
    EXPECT_EQ(g_hooks[4], "root.start");
    EXPECT_EQ(g_hooks[5], "other.start");
    EXPECT_EQ(g_hooks[6], "root.update");
}

TEST_F(CoreTest, ActivationSiblingOrderAndDeferredDestroy) {
    eng->scenes().loadScene("Main");
    GameObject* panel = eng->scenes().find("Root/Panel");
    GameObject* tail = eng->scenes().find("Root/Tail");
    EXPECT_EQ(panel->siblingIndex(), 0);
    tail->setAsFirstSibling();
    EXPECT_EQ(panel->siblingIndex(), 1);
    // Label itself was never switched off, so activating its parent is enough to make it active in
    // the hierarchy.
    panel->setActive(true);
    EXPECT_TRUE(eng->scenes().find("Root/Panel/Label")->activeInHierarchy());

    auto* other = eng->scenes().find("Other")->getComponent<Probe>();
    // Held weakly so that the test does not itself keep the component alive past its destruction.
    std::weak_ptr<Probe> weakOther = std::static_pointer_cast<Probe>(other->shared_from_this());
    g_hooks.clear();
    // No tick has run since loading, so the start hook is still pending when the object is marked.
    eng->scenes().find("Other")->destroy();
    EXPECT_NE(eng->scenes().find("Other"), nullptr);  // still there until the end of the tick
    eng->tick(0.016);
    EXPECT_EQ(eng->scenes().find("Other"), nullptr);
    EXPECT_EQ(alive(weakOther), nullptr);
    EXPECT_NE(std::find(g_hooks.begin(), g_hooks.end(), "other.destroy"), g_hooks.end());
    EXPECT_EQ(std::find(g_hooks.begin(), g_hooks.end(), "other.start"), g_hooks.end());  // marked before its start
}

TEST_F(CoreTest, ReparentingKeepsTheWorldPosition) {
    eng->scenes().loadScene("Main");
    GameObject* other = eng->scenes().find("Other");
    GameObject* root = eng->scenes().find("Root");
    root->transform.localPosition = {10, 0, 0};
    root->transform.localEulerAngles = {0, 90, 0};
    // Passing true keeps the world position, so the local one must be recomputed. The offset from
    // the parent, (1, 2, 3) - (10, 0, 0) = (-9, 2, 3), also has to be turned back by the parent's
    // 90 degrees.
    other->setParent(root, true);
    Vec3 w = other->worldPosition();
    EXPECT_NEAR(w.x, 1, 1e-4);
    EXPECT_NEAR(w.y, 2, 1e-4);
    EXPECT_NEAR(w.z, 3, 1e-4);
    EXPECT_EQ(other->path(), "Root/Other");

    // Scales of every parent count, not only the nearest one.
    auto outer = GameObject::create("Outer");
    outer->transform.localScale = {2, 2, 2};
    auto inner = GameObject::create("Inner", outer.get());
    inner->transform.localPosition = {1, 0, 0};
    auto leaf = GameObject::create("Leaf", inner.get());
    leaf->transform.localPosition = {1, 0, 0};
    // Leaf is 1 from Inner and Inner is 1 from Outer, all scaled by Outer's 2: 2 * (1 + 1) = 4.
    EXPECT_NEAR(leaf->worldPosition().x, 4, 1e-4);
    // The way back: 6 / 2 = 3 in Outer's space, less Inner's offset of 1, leaves 2.
    leaf->setWorldPosition({6, 0, 0});
    EXPECT_NEAR(leaf->transform.localPosition.x, 2, 1e-4);
}

TEST_F(CoreTest, InstantiateClonesTheTreeAndRemapsInnerReferences) {
    eng->scenes().loadScene("Main");
    auto box = eng->resources().instantiate("Prefabs/Box", eng->scenes().find("Root"));
    ASSERT_NE(box, nullptr);
    auto* probe = box->getComponent<Probe>();
    EXPECT_EQ(alive(probe->target), box->find("Lid"));
    EXPECT_EQ(alive(probe->peer), eng->scenes().find("Other")->getComponent<Probe>());

    // Changed on the live object, so the copy below can only have this label if cloning reads the
    // object and not the prefab file.
    probe->label = "changed";
    auto copy = instantiate(*box, eng->scenes().find("Root/Tail"));
    auto* cp = copy->getComponent<Probe>();
    EXPECT_EQ(cp->label, "changed");
    EXPECT_EQ(alive(cp->target), copy->find("Lid"));  // the clone's own child, not the original's
    EXPECT_NE(alive(cp->target), box->find("Lid"));
    // A reference that points outside the cloned tree is kept as it is; only inner ones move to
    // the copy.
    EXPECT_EQ(alive(cp->peer), probe->peer.lock().get());
    EXPECT_EQ(copy->path(), "Root/Tail/Box");
    // A name that leads out of the resources directory gives null.
    EXPECT_EQ(eng->resources().instantiate("../../etc/passwd", nullptr), nullptr);
}

TEST_F(CoreTest, ATreeWithValuesOfTheWrongKindBuildsWithDefaults) {
    // What a damaged bundle may hold: none of it may throw out of the build.
    const Json trees[] = {
        Json::parse(R"({"name": [{"name": "c"}], "children": [7, "x", {"name": 3}]})"),
        Json::parse(
            R"({"name": "p", "layer": 1e300, "position": [1e300, 0, 0], "components": [3, {"type": 5}, {"type": "Probe", "enabled": "yes"}]})"),
        Json::parse(R"({"prefab": "Prefabs/None", "name": false})"),
    };
    for (const auto& t : trees) {
        SCOPED_TRACE(t.dump());
        BuildContext ctx;
        std::shared_ptr<GameObject> obj;
        ASSERT_NO_THROW(obj = SceneLoader::build(t, ctx));
        ASSERT_TRUE(obj);
        // 1e300 fits neither an int layer nor a float coordinate, so both fall back to 0 instead
        // of an overflowed value.
        EXPECT_EQ(obj->layer(), 0);
        EXPECT_EQ(obj->transform.localPosition.x, 0.0f);
    }
    BuildContext ctx;
    auto obj = SceneLoader::build(trees[0], ctx);
    EXPECT_EQ(obj->name(), "GameObject");
    // Each of the three entries still yields an object, even the number and the string, so
    // positions in the list are kept.
    ASSERT_EQ(obj->children().size(), 3u);
    EXPECT_EQ(obj->children()[0]->name(), "GameObject");
    auto probe = SceneLoader::build(trees[1], ctx);
    EXPECT_EQ(probe->name(), "p");
    ASSERT_TRUE(probe->getComponent<Probe>());
    // "yes" is not a boolean, so the component stays enabled, its default.
    EXPECT_TRUE(probe->getComponent<Probe>()->enabled());
}

// A tree deeper than the loader builds is cut, not followed down until the stack runs out.
TEST_F(CoreTest, ObjectTreesAreBuiltToABoundedDepth) {
    Json deep = Json{{"name", "n"}};
    // Each turn wraps the tree built so far in one more level. Moving it in avoids copying up to
    // 60,000 levels every time.
    for (int i = 0; i < 60000; ++i) deep = Json{{"name", "n"}, {"children", Json::array({std::move(deep)})}};
    // The child names the prefab it is part of, so without a bound the expansion would never end.
    dir.write("resources/Prefabs/Loop.json", R"({"name": "Loop", "children": [{"prefab": "Prefabs/Loop"}]})");
    eng->scenes().loadScene("Main");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<GameObject>()> build;
    };
    const Case cases[] = {
        {"60,000 levels of children",
         [&] { return SceneLoader::instantiate(deep, nullptr, eng->scenes().activeScene(), "test"); }},
        {"a prefab that holds itself", [&] { return eng->resources().instantiate("Prefabs/Loop", nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = c.build();
        ASSERT_NE(root, nullptr);
        int levels = 0;
        // Walks down the first child of each level. The lower limit below shows that a real tree
        // was built, the upper one that it was cut.
        for (GameObject* o = root.get(); !o->children().empty(); o = o->children().front().get()) ++levels;
        EXPECT_GT(levels, 10);
        EXPECT_LE(levels, 64);
        destroy(root.get());
    }
}

TEST_F(CoreTest, BackgroundLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    eng->scenes().loadScene("Main");
    GameObject* keeper = eng->scenes().find("Other");
    // Works here because Other is a top-level object; the next test shows what happens to nested
    // ones.
    eng->scenes().dontDestroyOnLoad(keeper);
    auto op = eng->scenes().loadSceneAsync("Next");
    op->allowSceneActivation = false;
    // Time enough for the load to reach its holding point; the old scene stays active all the
    // while.
    eng->runFor(2);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(eng->scenes().activeSceneName(), "Main");
    op->allowSceneActivation = true;
    // One tick after permission is enough for the activation.
    eng->tick(0.016);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(eng->scenes().activeSceneName(), "Next");
    EXPECT_EQ(eng->scenes().find("Root"), nullptr);
    EXPECT_NE(eng->scenes().find("Fresh"), nullptr);
    EXPECT_EQ(eng->scenes().find("Other"), keeper);  // survived the change

    auto bad = eng->scenes().loadSceneAsync("Missing");
    // An unknown scene gives an operation that is done at once, without a tick, so waiting on
    // isDone() ends; failed() tells it from a success.
    EXPECT_TRUE(bad->isDone());
    EXPECT_TRUE(bad->failed());
    // The path would lead to a scene file that exists, yet a name that steps out of its directory
    // is refused.
    EXPECT_FALSE(eng->scenes().loadScene("../scenes/Next"));
}

TEST_F(CoreTest, OnlyTopLevelObjectsSurviveSceneChanges) {
    // Made before the calls under test so that it collects what they log.
    MemoryLogSink logs;
    eng->scenes().loadScene("Main");
    GameObject* label = eng->scenes().find("Root/Panel/Label");
    eng->scenes().dontDestroyOnLoad(label);
    // The second call on purpose: the refusal must be logged only once.
    eng->scenes().dontDestroyOnLoad(label);
    eng->scenes().dontDestroyOnLoad(eng->scenes().find("Other"));
    EXPECT_EQ(eng->scenes().activeScene()->rootIndex(eng->scenes().find("Root")), 0);  // not moved
    eng->scenes().loadScene("Next");
    EXPECT_EQ(eng->scenes().find("Root"), nullptr);  // the nested object died with its scene
    EXPECT_NE(eng->scenes().find("Other"), nullptr);
    size_t said = 0;
    // Each line that contains the path adds 1, so this counts lines, not occurrences.
    for (auto& l : logs.lines()) said += l.text.find("Root/Panel/Label") != std::string::npos;
    EXPECT_EQ(said, 1u);

    // The same object in a fresh copy of the scene is not logged again.
    eng->scenes().loadScene("Main");
    eng->scenes().dontDestroyOnLoad(eng->scenes().find("Root/Panel/Label"));
    said = 0;
    // Counts all lines since the start of the test, so the total stays 1 only if the reload added
    // none.
    for (auto& l : logs.lines()) said += l.text.find("Root/Panel/Label") != std::string::npos;
    EXPECT_EQ(said, 1u);
}

TEST_F(CoreTest, AHeldBackLoadIsAbandonedWhenItsSceneIsLeftOrTheSceneIsAskedForAgain) {
    dir.write("scenes/Login.json", R"({"objects": [{"name": "Form"}]})");
    // Counts activations of Next alone, over the whole test, to catch a late one from an abandoned
    // load.
    int activations = 0;
    eng->scenes().onSceneEvent = [&](const std::string& s, const std::string& what) {
        if (s == "Next" && what == "activated") ++activations;
    };
    eng->scenes().loadScene("Main");
    auto held = eng->scenes().loadSceneAsync("Next");
    held->allowSceneActivation = false;
    eng->runFor(1);
    ASSERT_FLOAT_EQ(held->progress(), 0.9f);
    // Leaving the scene that asked for it: the load after it is not blocked.
    eng->scenes().loadScene("Login");
    auto back = eng->scenes().loadSceneAsync("Main");
    eng->runFor(1);
    // An abandoned load reports itself done, so nobody waits on it forever, but it is not counted
    // as failed.
    EXPECT_TRUE(held->isDone());
    EXPECT_TRUE(held->abandoned());
    EXPECT_FALSE(held->failed());
    EXPECT_TRUE(back->isDone());
    EXPECT_EQ(eng->scenes().activeSceneName(), "Main");
    held->allowSceneActivation = true;  // too late: it never activates
    eng->runFor(1);
    EXPECT_EQ(eng->scenes().activeSceneName(), "Main");

    // A new load of the same scene replaces the held one, which never activates.
    auto first = eng->scenes().loadSceneAsync("Next");
    first->allowSceneActivation = false;
    eng->runFor(1);
    auto second = eng->scenes().loadSceneAsync("Next");
    // Abandoned by the call itself, before any tick has run.
    EXPECT_TRUE(first->abandoned());
    eng->runFor(1);
    EXPECT_TRUE(second->isDone());
    first->allowSceneActivation = true;
    eng->runFor(1);
    // Three loads of Next were begun. The two abandoned ones were allowed to activate too late, so
    // only the second of the later pair counts.
    EXPECT_EQ(activations, 1);

    // A load allowed to activate is not held back: leaving its scene does not stop it.
    auto allowed = eng->scenes().loadSceneAsync("Main");
    // The operation was left with its default permission, so it still completes and replaces
    // Login.
    eng->scenes().loadScene("Login");
    eng->runFor(1);
    EXPECT_FALSE(allowed->abandoned());
    EXPECT_EQ(eng->scenes().activeSceneName(), "Main");
}

TEST_F(CoreTest, ActiveSceneListenersHearEachActivationUntilRemoved) {
    std::vector<std::string> heard;
    int id = 0;
    // The id is captured by reference because it is known only after this call returns. The
    // listener needs it to remove itself while it is being called, on the second activation.
    id = eng->scenes().addActiveSceneListener([&](Scene& s) {
        // Finding Fresh shows that the scene's objects already exist when listeners are told.
        heard.push_back(s.name() + (s.find("Fresh") ? " awake" : ""));
        if (heard.size() == 2) eng->scenes().removeActiveSceneListener(id);
    });
    eng->scenes().loadScene("Next");
    auto op = eng->scenes().loadSceneAsync("Main");
    eng->runFor(1);
    // The listener is gone by now, so this third activation adds nothing.
    eng->scenes().loadScene("Next");
    EXPECT_EQ(heard, (std::vector<std::string>{"Next awake", "Main"}));
}

TEST_F(CoreTest, HandlersBindByNameToTheFirstActiveComponentOfTheirClass) {
    eng->scenes().loadScene("Main");
    g_hooks.clear();
    EXPECT_TRUE(HandlerRegistry::instance().invoke({"Probe.hello", "2"}));
    EXPECT_FALSE(HandlerRegistry::instance().invoke({"Probe.missing", ""}));
    // Both Probes are active, but only the first in scene order is called.
    EXPECT_EQ(g_hooks, std::vector<std::string>{"root.hello 2"});
    // Deactivating records a disable hook too, so only the last entry is checked below.
    eng->scenes().find("Root")->setActive(false);
    HandlerRegistry::instance().invoke({"Probe.hello", "x"});
    EXPECT_EQ(g_hooks.back(), "other.hello x");
}

TEST_F(CoreTest, HostMessagesReachTheNamedMethodOfTheReceiverOnTheNextTick) {
    eng->scenes().loadScene("Main");
    g_hooks.clear();
    eng->host().post("Other", "hello", "from host");
    eng->host().post("Nobody", "hello", "lost");
    EXPECT_TRUE(g_hooks.empty());  // queued, not delivered at once
    eng->tick(0.016);
    // The tick also records start and update hooks, so the message is counted rather than the
    // whole list compared.
    EXPECT_EQ(std::count(g_hooks.begin(), g_hooks.end(), "other.hello from host"), 1);
    auto msgs = eng->events().ofKind("host_message");
    // Both messages are recorded as events, including the one whose receiver does not exist.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0]["receiver"], "Other");
    EXPECT_EQ(msgs[0]["payload"], "from host");
}

}  // namespace

// Values kept per engine go the last made first, so a value's destructor may still reach an older one.
TEST(SlotStoreTest, ValuesGoLastMadeFirst) {
    // Static because the destructors of local types can't use the function's ordinary local
    // variables.
    static std::vector<std::string> gone;
    static SlotStore* store = nullptr;
    struct Older {
        int value = 0;
        ~Older() { gone.push_back("older " + std::to_string(value)); }
    };
    struct Newer {
        // Runs while the store is being torn down, so get() must still find the older value then.
        // A newly made one would report 0 instead of 1.
        ~Newer() { gone.push_back("newer saw older " + std::to_string(store->get<Older>().value)); }
    };
    gone.clear();
    {
        SlotStore s;
        store = &s;
        s.get<Older>().value = 1;
        // Asking for a value the first time creates it, so this line makes Newer the younger of
        // the two and the first to go.
        s.get<Newer>();
        EXPECT_EQ(s.find<Older>()->value, 1);
    }
    EXPECT_EQ(gone, (std::vector<std::string>{"newer saw older 1", "older 1"}));
}

TEST(SlotStoreTest, EachEngineHasItsOwnValuesAndTheyGoWithIt) {
    static int alive = 0;
    struct Counted {
        int value = 0;
        Counted() { ++alive; }
        ~Counted() { --alive; }
    };
    Engine first;
    first.slots().get<Counted>().value = 1;
    {
        Engine second;
        // find() only looks and gives null, where get() would have created the value.
        EXPECT_EQ(second.slots().find<Counted>(), nullptr);
        second.slots().get<Counted>().value = 2;
        EXPECT_EQ(first.slots().get<Counted>().value, 1);
        EXPECT_EQ(alive, 2);
    }
    // Ending the second engine destroyed its value and left the first engine's alone: 2 becomes 1.
    EXPECT_EQ(alive, 1);
    // With the inner engine gone, the outer one is the current engine.
    EXPECT_EQ(&Engine::current(), &first);
}
