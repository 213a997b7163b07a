// Text a child can read: lines never open with closing punctuation, text shrinks to its box but
// never below the smallest readable size, and light or dark text turns to the other end over a
// backdrop of its own kind.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/SceneManager.h"
#include "engine/json/Json.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMetrics.h"
#include "window/Projection.h"
#include "window/SceneRenderer.h"
#include "window/TextCache.h"
#include "window/WindowLook.h"

namespace {

using pibo::window::SceneRenderer;
using pibo::window::TextCache;

class WindowText : public ::testing::Test {
protected:
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_TRUE(renderer_) << SDL_GetError();
        text_ = std::make_unique<TextCache>(renderer_, pibo::window::WindowLook().font);
        ASSERT_TRUE(text_->ok()) << text_->error();
    }
    void TearDown() override {
        text_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // The width in pixels of `n` wide (CJK) characters at `px`.
    int wide(int n, int px) { return text_->measure(repeat("字", n), px).x; }
    static std::string repeat(const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<TextCache> text_;
};

TEST_F(WindowText, ALineNeverOpensWithClosingPunctuation) {
    const int px = 16;
    struct Case {
        std::string text;
        int columns;  // the box holds this many wide characters
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // The comma would open line two: the character before it goes down with it.
        {"小朋友，小P", 3, {"小朋", "友，小", "P"}},
        {"你好。再见！", 2, {"你", "好。", "再", "见！"}},
        {"好的！", 2, {"好", "的！"}},
        // Where the break falls between ordinary characters nothing moves.
        {"一二三四五六", 3, {"一二三", "四五六"}},
        // A line of punctuation alone keeps what it has rather than emptying a line.
        {"，，，，", 2, {"，，", "，，"}},
        {"第一行\n，第二行", 10, {"第一行", "，第二行"}},
    };
    for (const Case& c : cases) {
        const int maxW = wide(c.columns, px) + 1;
        EXPECT_EQ(text_->wrap(c.text, px, maxW), c.lines) << c.text;
    }
}

TEST_F(WindowText, TextFitsItsBoxButNeverBelowTheReadableSize) {
    const int minPx = 13;
    struct Case {
        std::string text;
        int px;
        float w, h;
        int atMost, atLeast;
    };
    const std::vector<Case> cases = {
        {"设置", 20, 200, 60, 20, 20},                   // fits as it is
        {"设置", 8, 200, 60, minPx, minPx},              // too small: raised to the readable size
        {repeat("字", 20), 30, 200, 60, 29, minPx},      // too long: shrinks
        {repeat("字", 200), 30, 100, 20, minPx, minPx},  // a box too small lets it run over
    };
    for (const Case& c : cases) {
        const int px = text_->fit(c.text, c.px, minPx, {0, 0, c.w, c.h});
        EXPECT_LE(px, c.atMost) << c.text.substr(0, 12);
        EXPECT_GE(px, c.atLeast) << c.text.substr(0, 12);
    }
    // What it chose fits: the lines at that size stay inside the box.
    const SDL_FRect box{0, 0, 200, 60};
    const int px = text_->fit(repeat("字", 20), 30, minPx, box);
    const auto& lines = text_->wrap(repeat("字", 20), px, int(box.w));
    for (const auto& l : lines) EXPECT_LE(text_->measure(l, px).x, int(box.w));
    EXPECT_LE(float(lines.size()) * float(text_->measure("字", px).y), box.h + float(lines.size()));
}

TEST(WindowTextColour, LightOnPaleAndDarkOnDarkTurnAround) {
    using engine::Color;
    struct Case {
        Color text, backdrop;
        bool dark;  // the result is dark text
        bool same;  // the text keeps its own colour
    };
    const Color white{1, 1, 1, 0.8f}, black{0.05f, 0.05f, 0.05f, 1}, blue{0.36f, 0.55f, 0.94f, 1};
    const Color cream{1, 0.98f, 0.94f, 1}, night{0.08f, 0.14f, 0.28f, 1};
    const std::vector<Case> cases = {
        {white, cream, true, false},   // white on a pale dialog
        {white, blue, false, true},    // white on a strong colour reads
        {black, cream, true, true},    // dark on pale reads
        {black, night, false, false},  // dark on the night sky
        {blue, cream, false, true},
    };
    for (const Case& c : cases) {
        const Color got = SceneRenderer::readable(c.text, c.backdrop);
        const float lum = 0.299f * got.r + 0.587f * got.g + 0.114f * got.b;
        if (c.same) EXPECT_EQ(got, c.text);
        EXPECT_EQ(lum < 0.4f, c.dark) << c.text.r << " over " << c.backdrop.r;
        EXPECT_FLOAT_EQ(got.a, c.text.a);
    }
}

// The reply frame as the main scene has it: a scroll view whose label's height follows its
// content, so its rect has none.
const char* kReplyFrame = R"({"name": "CallBack", "components": [{"type": "Canvas"}], "children": [
  {"name": "Frame", "components": [
     {"type": "RectTransform", "sizeDelta": [980, 500]},
     {"type": "ScrollRect", "content": "./Frame/viewport/content", "viewport": "./Frame/viewport", "vertical": true}],
   "children": [
    {"name": "viewport", "components": [{"type": "RectTransform", "sizeDelta": [956, 489], "anchoredPosition": [15, -10]}],
     "children": [
      {"name": "content", "components": [
         {"type": "RectTransform", "sizeDelta": [950, 0]}, {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
       "children": [
        {"name": "Text", "components": [{"type": "RectTransform", "sizeDelta": [950, 0]}, {"type": "Text", "fontSize": 30}]}]}]}]}]})";

TEST(WindowReplyFrame, ItsLinesFillTheViewportFromTheTopAndTheLastOnesShowWhenThereAreMore) {
    pibo::window::WindowLook look;
    ASSERT_TRUE(look.load(std::string(PIBO_CONFIG_DIR) + "/window/look.json"));
    const pibo::window::Projection proj;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, int(proj.windowW()), int(proj.windowH()), 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer) << SDL_GetError();
    {
        TextCache text(renderer, look.font);
        SceneRenderer scene(renderer, look, text);
        engine::Engine eng;
        eng.scenes().createScene("Test");
        auto root = engine::SceneLoader::instantiate(engine::Json::parse(kReplyFrame), nullptr,
                                                     eng.scenes().activeScene(), "test");
        auto* label = root->find("Frame/viewport/content/Text")->getComponent<engine::Text>();
        auto draw = [&](const std::string& s) {
            label->setText(s);
            scene.draw(eng, proj, {}, 0, 1400);
            const auto* p = static_cast<const Uint8*>(surface->pixels);
            return std::vector<Uint8>(p, p + surface->h * surface->pitch);
        };
        // The rows and columns where `s` changes the picture.
        const std::vector<Uint8> empty = draw("");
        struct Ink {
            int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
        };
        auto ink = [&](const std::string& s) {
            const std::vector<Uint8> with = draw(s);
            Ink k;
            for (int y = 0; y < surface->h; ++y)
                for (int x = 0; x < surface->w; ++x)
                    if (std::memcmp(&with[size_t(y * surface->pitch + x * 4)],
                                    &empty[size_t(y * surface->pitch + x * 4)], 3) != 0)
                        k = {std::min(k.top, y), std::max(k.bottom, y), std::min(k.left, x), std::max(k.right, x)};
            return k;
        };
        // The viewport in window pixels: 956 x 489 at (15, -10) from the middle of the screen.
        const float vx0 = (proj.screenW / 2 + 15 - 478) * proj.scale, vx1 = (proj.screenW / 2 + 15 + 478) * proj.scale;
        const float vy0 = (proj.screenH / 2 + 10 - 244.5f) * proj.scale,
                    vy1 = (proj.screenH / 2 + 10 + 244.5f) * proj.scale;
        const float line = float(look.minTextPx) * 2;
        std::string page, story;
        for (int i = 0; i < 40; ++i) page += "字";
        for (int i = 0; i < 600; ++i) story += "字";
        // Two lines: from the top of the viewport.
        const Ink few = ink(page);
        EXPECT_GE(float(few.top), vy0 - 1);
        EXPECT_LE(float(few.top), vy0 + line);
        EXPECT_LT(float(few.bottom), vy0 + 3 * line);
        // More lines than it holds: the last ones, down to its bottom, and nothing outside it.
        const Ink many = ink(story);
        EXPECT_GE(float(many.top), vy0 - 1);
        EXPECT_LE(float(many.top), vy0 + line);
        EXPECT_LE(float(many.bottom), vy1 + 1);
        EXPECT_GE(float(many.bottom), vy1 - line);
        EXPECT_GE(float(many.left), vx0 - 1);
        EXPECT_LE(float(many.right), vx1 + 1);
        // Its end is what shows: two stories that differ only in their last words look different.
        EXPECT_TRUE(draw(story + "一二三") != draw(story + "四五六")) << "the story's first lines show, its end is cut";
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace
