// What a child sees of the activities and of roaming, drawn in-process on a software renderer:
// each prop shows while it is out and only then, a lamp lights with its emission, and the roaming
// world moves under a walking Pibo with each centre's landmark where its zone is.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Material.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/anim/PostProcessVolume.h"
#include "engine/anim/Renderer.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "window/Painter.h"
#include "window/PropPainter.h"
#include "window/TextCache.h"
#include "window/WindowLook.h"
#include "window/WorldPainter.h"

namespace {

using engine::Json;
using pibo::window::Painter;
using pibo::window::Projection;

class WindowProps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(look.load(std::string(PIBO_CONFIG_DIR) + "/window/look.json"));
        surface_ =
            SDL_CreateRGBSurfaceWithFormat(0, int(proj.windowW()), int(proj.windowH()), 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_TRUE(renderer_) << SDL_GetError();
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        painter = std::make_unique<Painter>(renderer_);
        eng.scenes().createScene("Test");
        add(R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0.8, -4], "components": [{"type": "Camera"}]})");
    }
    void TearDown() override {
        painter.reset();
        objects.clear();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    engine::GameObject* add(const std::string& json) {
        objects.push_back(
            engine::SceneLoader::instantiate(Json::parse(json), nullptr, eng.scenes().activeScene(), "test"));
        return objects.back().get();
    }
    void clear() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    // The brightest pixel (sum of r, g, b) of a square around a window point.
    int brightest(int cx, int cy, int half) const {
        int best = 0;
        for (int y = std::max(0, cy - half); y < std::min(surface_->h, cy + half); ++y)
            for (int x = std::max(0, cx - half); x < std::min(surface_->w, cx + half); ++x) {
                const auto* p = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
                best = std::max(best, p[0] + p[1] + p[2]);
            }
        return best;
    }
    std::vector<Uint8> pixels() const {
        const auto* p = static_cast<const Uint8*>(surface_->pixels);
        return std::vector<Uint8>(p, p + surface_->h * surface_->pitch);
    }
    // Pixels near a colour, above a height (window pixels).
    int near(const engine::Color& c, int belowY) const {
        int n = 0;
        for (int y = 0; y < std::min(belowY, surface_->h); ++y)
            for (int x = 0; x < surface_->w; ++x) {
                const auto* p = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
                n += std::abs(p[0] - int(c.r * 255)) + std::abs(p[1] - int(c.g * 255)) +
                         std::abs(p[2] - int(c.b * 255)) <
                     24;
            }
        return n;
    }

    pibo::window::WindowLook look;
    Projection proj;
    engine::Engine eng;
    std::unique_ptr<Painter> painter;
    std::vector<std::shared_ptr<engine::GameObject>> objects;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(WindowProps, EachPropShowsWhileItIsOutAndOnlyThen) {
    pibo::window::PropPainter props(look.props);
    struct Case {
        std::string object;
        bool shown;
    };
    // Each stands 4 units in front of the camera, in the middle of the screen.
    const std::vector<Case> cases = {
        {R"({"name": "MagicBall", "scale": [0.3, 0.3, 0.3], "components": [{"type": "Renderer"}]})", true},
        {R"j({"name": "Bird(Clone)", "scale": [0.2, 0.2, 0.2], "components": [{"type": "Renderer"}]})j", true},
        {R"({"name": "RubixCube", "scale": [0.1, 0.1, 0.1], "components": [{"type": "Renderer"}]})", true},
        {R"({"name": "Flower", "components": [{"type": "Renderer"}]})", true},
        {R"({"name": "Confetti", "components": [{"type": "ParticleSystem", "looping": false, "duration": 2, "burstCount": 120}]})",
         true},
        {R"({"name": "Fire", "components": [{"type": "ParticleSystem", "rateOverTime": 40, "startLifetime": 1}]})",
         true},
        {R"({"name": "Fireworks", "components": [{"type": "ParticleSystem", "burstCount": 300, "startLifetime": 3}]})",
         true},
        // The energy block flying to Pibo, at the scale it flies at.
        {R"j({"name": "EnergonFB(Clone)", "scale": [0.3, 0.3, 0.3], "components": [{"type": "Renderer"}]})j", true},
        // A particle effect that has not started, a prop put away, an object of no activity.
        {R"({"name": "Smoke", "components": [{"type": "ParticleSystem", "playOnAwake": false}]})", false},
        {R"({"name": "MagicBall", "active": false, "components": [{"type": "Renderer"}]})", false},
        {R"({"name": "Stone", "components": [{"type": "Renderer"}]})", false},
    };
    for (const Case& c : cases) {
        Json j = Json::parse(c.object);
        j["position"] = {0, 0.8, 0};
        engine::GameObject* o = add(j.dump());
        eng.tick(1.0 / 60);
        clear();
        const int drawn = props.draw(eng, *painter, proj, 0.5);
        SDL_RenderFlush(renderer_);
        EXPECT_EQ(drawn, c.shown ? 1 : 0) << c.object;
        const int light = brightest(int(proj.windowW() / 2), int(proj.windowH() / 2), 60);
        if (c.shown)
            EXPECT_GT(light, 150) << c.object << " drew nothing at its place";
        else
            EXPECT_EQ(light, 0) << c.object;
        o->destroy();
        eng.tick(1.0 / 60);
    }
}

TEST_F(WindowProps, AnExerciseLampLightsWithItsEmission) {
    pibo::window::PropPainter props(look.props);
    engine::GameObject* lamp =
        add(R"({"name": "bulb", "position": [0, 0.8, 0], "components": [{"type": "Renderer"}]})");
    auto mat = std::make_shared<engine::Material>("lamp");
    lamp->getComponent<engine::Renderer>()->setSharedMaterial(mat);
    eng.tick(1.0 / 60);
    struct Case {
        float emission;
        bool lit;
    };
    // The lamp material's rest is 0.106 and a beat raises it up to 32 times that; a quiet beat
    // lifts it only to a few times its rest before the next beat starts it again.
    const std::vector<Case> cases = {{0, false}, {0.1058824f, false}, {0.3f, true}, {1, true}, {3.39f, true}};
    for (const Case& c : cases) {
        mat->setColor("_EmissionColor", {c.emission, c.emission, c.emission, 1});
        clear();
        props.draw(eng, *painter, proj, 0);
        SDL_RenderFlush(renderer_);
        const auto* px = static_cast<const Uint8*>(surface_->pixels) + int(proj.windowH() / 2) * surface_->pitch +
                         int(proj.windowW() / 2) * 4;
        // Lit is warm yellow, dark is grey.
        const int warm = px[0] - px[2];
        if (c.lit)
            EXPECT_GT(warm, 100) << c.emission;
        else
            EXPECT_LT(warm, 30) << c.emission;
        EXPECT_GT(px[0] + px[1] + px[2], 150) << c.emission << ": no bulb drawn";
    }
}

TEST_F(WindowProps, TheExerciseFireworksBurstWithTheParticlesOfABeat) {
    pibo::window::PropPainter props(look.props);
    // Playing but with nothing emitted yet: nothing to see; a beat's burst shows.
    engine::GameObject* fw = add(R"({"name": "FW1", "position": [0, 0.8, 0],
             "components": [{"type": "ParticleSystem", "rateOverTime": 0, "startLifetime": 0.3}]})");
    eng.tick(1.0 / 60);
    auto light = [&] {
        clear();
        props.draw(eng, *painter, proj, 0.3);
        SDL_RenderFlush(renderer_);
        return brightest(int(proj.windowW() / 2), int(proj.windowH() / 2), 60);
    };
    EXPECT_EQ(light(), 0);
    fw->getComponent<engine::ParticleSystem>()->emit(30);
    EXPECT_GT(light(), 150);
    // Its particles gone, the burst is over.
    for (int i = 0; i < 30; ++i) eng.tick(1.0 / 60);
    EXPECT_EQ(light(), 0);
}

TEST_F(WindowProps, TheLightPulseDimsAndBrightensTheSceneWithTheExposure) {
    pibo::window::PropPainter props(look.props);
    add(R"({"name": "Activities", "children": [{"name": "TakeExerciseObj"}]})");
    engine::GameObject* volume = add(R"({"name": "Global Volume", "components": [{"type": "PostProcessVolume",
             "effects": ["Bloom", "ColorAdjustments"], "parameters": [[1, 0.9, 0.5], [0, 1, 0, 0]]}]})");
    auto* v = volume->getComponent<engine::PostProcessVolume>();
    eng.tick(1.0 / 60);
    // Over a mid grey, what the middle of the screen reads at an exposure.
    auto middleAt = [&](float exposure) {
        v->setParameter(1, 1, exposure);
        SDL_SetRenderDrawColor(renderer_, 128, 128, 128, 255);
        SDL_RenderClear(renderer_);
        props.draw(eng, *painter, proj, 0);
        SDL_RenderFlush(renderer_);
        return brightest(int(proj.windowW() / 2), int(proj.windowH() / 2), 4);
    };
    const int rest = middleAt(1);
    EXPECT_EQ(rest, 3 * 128) << "at rest the scene is left alone";
    EXPECT_LT(middleAt(0.5f), rest - 15) << "the start of a pulse dims the scene";
    EXPECT_GT(middleAt(3), rest + 30) << "a loud beat's pulse brightens it";
}

TEST_F(WindowProps, WalkingMovesTheGroundAndEachLandmarkStandsOnItsZone) {
    pibo::window::TextCache text(renderer_, look.font);
    ASSERT_TRUE(text.ok()) << text.error();
    pibo::window::WorldPainter world(look.world, text);
    add(R"({"name": "PlayArea", "children": [
             {"name": "StoryCenter", "position": [0, 0, 60], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [40, 30, 40]}]}]})");
    engine::GameObject* character = add(R"({"name": "CharacterPrefab", "children": [
             {"name": "Controller", "position": [0, 0, 0]},
             {"name": "Canvas", "children": [{"name": "Sticks"}]}]})");
    engine::GameObject* walker = character->find("Controller");
    engine::GameObject* sticks = character->find("Canvas/Sticks");
    ASSERT_TRUE(walker && sticks);
    const engine::Color landmark = look.world.landmarks.at("StoryCenter").color;
    // The view above the small map, which marks every centre wherever Pibo looks.
    const int view = int(proj.windowH() * 0.6f);
    auto frame = [&] {
        clear();
        const bool roaming = world.draw(eng, *painter, proj);
        SDL_RenderFlush(renderer_);
        return roaming;
    };
    ASSERT_TRUE(frame());
    const std::vector<Uint8> before = pixels();
    EXPECT_GT(near(landmark, view), 50) << "the centre ahead shows its landmark";
    // Half a ground tile forward: the ground under Pibo is no longer where it was.
    walker->transform.localPosition = {0, 0, 3};
    ASSERT_TRUE(frame());
    const std::vector<Uint8> after = pixels();
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); i += 4) changed += before[i] != after[i] || before[i + 1] != after[i + 1];
    EXPECT_GT(changed, before.size() / 4 / 10) << "walking moved the view";
    // Turned round, the centre is behind Pibo: its landmark is gone from the view.
    walker->transform.localEulerAngles = {0, 180, 0};
    ASSERT_TRUE(frame());
    EXPECT_LT(near(landmark, view), 10);
    // Not roaming: no world.
    sticks->setActive(false);
    EXPECT_FALSE(frame());
}

}  // namespace
