// A scripted session of the player in its window on a virtual display: the screenshots show Pibo
// over its hit areas, the main screen's controls apart from each other and from Pibo's head, a
// toast's text at its rect, the popup mask while a popup is open, and mouse clicks on controls
// run their handlers.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include <httplib.h>

#include "engine/audio/Mp3Decoder.h"
#include "support/Process.h"
#include "support/Scratch.h"
#include "window/AudioMixer.h"
#include "window/support/VirtualDisplay.h"

namespace {

// The display libraries that SDL loads keep a few allocations to the end of the process.
void useDisplayLeakSuppressions() {
    const std::string lsan = std::string("suppressions=") + PIBO_SOURCE_DIR + "/tests/window/lsan.supp";
    const char* had = std::getenv("LSAN_OPTIONS");
    if (had && std::string(had).find(lsan) != std::string::npos) return;
    ::setenv("LSAN_OPTIONS", (had && *had ? std::string(had) + ":" + lsan : lsan).c_str(), 1);
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    int lum() const { return (r * 299 + g * 587 + b * 114) / 1000; }
    int diff(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

class Picture {
public:
    explicit Picture(const std::string& file) {
        SDL_Surface* raw = IMG_Load(file.c_str());
        if (!raw) return;
        s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
    }
    ~Picture() {
        if (s_) SDL_FreeSurface(s_);
    }
    bool ok() const { return s_ != nullptr; }
    int w() const { return s_->w; }
    int h() const { return s_->h; }
    Rgb at(int x, int y) const {
        x = std::clamp(x, 0, s_->w - 1);
        y = std::clamp(y, 0, s_->h - 1);
        const auto* p = static_cast<const Uint8*>(s_->pixels) + y * s_->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

private:
    SDL_Surface* s_ = nullptr;
};

// The text tesseract reads in a part of a picture (window pixels, clamped to it), at the
// window's size as a child sees it; blanks removed. `psm` 7 reads one line, 11 scattered text.
std::string readText(const std::string& picture, int x, int y, int w, int h, const std::string& scratch, int psm = 7) {
    SDL_Surface* src = IMG_Load(picture.c_str());
    if (!src) return "(cannot read " + picture + ")";
    SDL_Rect from{std::max(0, x), std::max(0, y), 0, 0};
    from.w = std::min(w, src->w - from.x);
    from.h = std::min(h, src->h - from.y);
    SDL_Surface* part = SDL_CreateRGBSurfaceWithFormat(0, from.w, from.h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(src, &from, part, nullptr);
    IMG_SavePNG(part, scratch.c_str());
    SDL_FreeSurface(part);
    SDL_FreeSurface(src);
    std::string out;
    if (FILE* f = ::popen(
            ("tesseract '" + scratch + "' - -l chi_sim --psm " + std::to_string(psm) + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        ::pclose(f);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '\n' || c == '\f'; }),
              out.end());
    return out;
}

bool hasTesseract() { return std::system("tesseract --list-langs 2>/dev/null | grep -qx chi_sim") == 0; }

// The level models, from the first level to the last.
const char* const kModels[] = {"P1", "P3", "P4", "P7", "P9"};

// A rect in device screen pixels (origin lower left) as the player's `where` prints it.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class WindowSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = new VirtualDisplay();
        if (display_->name().empty()) return;
        dir_ = new Scratch();
        // The demo child as the shipped seed has it on the day it is loaded: signed in today.
        startServer(R"("level": 1)");
        std::ostringstream s;
        s << "wait 3\n"
             "where player1-5/P1/P1_colliders/head\nwhere player1-5/P1/P1_colliders/body\n"
             "where player1-5/P1/P1_colliders/hand_L\nwhere player1-5/P1/P1_colliders/hand_R\n"
             "where player1-5/P1/P1_colliders/foot_L\nwhere player1-5/P1/P1_colliders/foot_R\n"
             "where MainCanvas/MenuMore/Toggle\nwhere MainCanvas/MenuMore/Content/Close\n";
        for (const auto& [path, label] : labelled())
            if (inGuide(path)) s << "where " << path << "\n";
        s << "screenshot " << dir_->file("guide.png") << "\n";
        // The demo child has not had the novice guide: walk through it as a child would, so its
        // panel and its dimming no longer cover the main screen and the toast.
        const std::string guide = "CharacterPrefab/Canvas/NoviceGuide/Main/txtbox/";
        s << "click " << guide << "btnStart\n";
        for (int i = 0; i < 7; ++i) s << "click " << guide << "btnNext\n";
        s << "click " << guide << "btnClose\nwait 1.2\n";  // the guide's panel fades out
        for (const auto& [path, label] : labelled())
            if (!inGuide(path)) s << "where " << path << "\n";
        for (const std::string& path : unlabelled()) s << "where " << path << "\n";
        s << "screenshot " << dir_->file("main.png") << "\n";
        // Twenty taps of the mouse on Pibo's head, each on its own (no triple taps): the touch
        // reports earn the welcome toast.
        for (int i = 0; i < 20; ++i) {
            s << "mouse player1-5/P1/P1_colliders/head\nwait 0.45\n";
            // The day's line shows from 2 s after the guide closes; by now its box is full size.
            if (i == 5) s << "where CharacterPrefab/Canvas/DayTxtBox\nscreenshot " << dir_->file("day.png") << "\n";
        }
        // Where each level's model has its head (the models stand where the first does).
        for (const char* model : kModels) s << "where player1-5/" << model << "/" << model << "_colliders/head\n";
        // The toast comes once the last report is answered: pictures every half second find it.
        s << "wait 5\nwhere MainCanvas/ToastGO/Text\n";
        for (int i = 0; i < 16; ++i)
            s << "screenshot " << dir_->file("toast" + std::to_string(i) + ".png") << "\nwait 0.5\n";
        // The idle interaction's second offer is a story; the child turns its question down.
        s << "wait 3.7\n"  // the toast has gone
          << "click PopupCanvas/StoryInquiryView/btn_no\nwait 0.5\n"
          << "mouse MainCanvas/MenuMore/Toggle\nwait 0.5\n"
          << "where PopupCanvas/Content/Whisper\nwhere PopupCanvas/Content/Me\nwhere PopupCanvas/Content/Close\n"
          << "screenshot " << dir_->file("popup.png") << "\n"
          << "mouse PopupCanvas/Content/Close\nwait 0.5\n";
        // Teased with eight triple taps Pibo falls down; awakened, it forgives the child in a line
        // of three pages, the last shown 6 s after the first.
        for (int i = 0; i < 8; ++i) s << "triple_tap part:head\nwait 1\n";
        s << "wait 5\nclick PopupCanvas/AwakeningView/btn_yes\nwait 7.5\n"
          << "where MainCanvas/AIUI/CallBack/Frame/viewport\nscreenshot " << dir_->file("reply.png") << "\n";
        runSession(s.str(), {"--events", dir_->file("events.jsonl"), "--screenshot", dir_->file("closed.png")});
        // The README's picture comes from here.
        std::ifstream in(dir_->file("main.png"), std::ios::binary);
        std::ofstream(std::string(PIBO_SHOT_DIR) + "/window-main.png", std::ios::binary) << in.rdbuf();
    }
    // The server's clock stands at 14:00 in UTC+8, outside the hours of the timed activities, so
    // what idle interaction offers does not depend on when the test runs. `fields` complete the
    // child's account.
    static void startServer(const std::string& fields) {
        server_ = new ServerProcess(PIBO_SERVER_PATH, dir_->file("server.db"));
        const std::string url = server_->url();
        httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
        c.Post("/__admin/clock", R"({"time": 1709618400, "frozen": true})", "application/json");
        c.Post(
            "/__admin/account",
            R"({"mobile": "13800000000", "hp": 100, "mp": 100, "ep": 100, "pcoin": 20, "power": 3, "signedInToday": true, )" +
                fields + "}",
            "application/json");
    }
    // Runs the script in the player's window on the virtual clock against the server.
    static void runSession(const std::string& script, const std::vector<std::string>& extra) {
        dir_->write("session.txt", script);
        ::setenv("DISPLAY", display_->name().c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        useDisplayLeakSuppressions();
        std::vector<std::string> argv = {PIBO_PLAYER_PATH,   "--virtual-clock", "--local-time",           "14:00",
                                         "--window",         "--backend",       server_->url(),           "--data-dir",
                                         dir_->file("data"), "--script",        dir_->file("session.txt")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        result_ = new ProcessResult(runProcess(argv, dir_->path(), 150));
        readRects();
    }
    // The rects the session's `where` lines printed.
    static void readRects() {
        std::istringstream out(result_->out);
        for (std::string line; std::getline(out, line);) {
            const size_t at = line.find(" at ");
            if (line.rfind("> ", 0) != 0 || at == std::string::npos) continue;
            Rect r;
            if (std::sscanf(line.c_str() + at + 4, "%f %f %f %f", &r.x0, &r.y0, &r.x1, &r.y1) == 4)
                rects_[line.substr(2, at - 2)] = r;
        }
    }
    static void TearDownTestSuite() {
        delete result_;
        delete server_;
        server_ = nullptr;
        delete dir_;
        delete display_;
        result_ = nullptr;
        dir_ = nullptr;
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start (scripts/install-deps installs xvfb)";
        ASSERT_EQ(result_->exitCode, 0) << result_->out << result_->err;
    }

    // Window pixel of a device screen point, for a picture of the whole device screen.
    static void toPicture(const Picture& p, float sx, float sy, int& x, int& y) {
        const float scale = float(p.w()) / 1080.f;
        x = int(sx * scale);
        y = int((1920.f - sy) * scale);
    }
    static Rect rect(const std::string& path) {
        auto it = rects_.find(path);
        EXPECT_NE(it, rects_.end()) << "no rect printed for " << path << "\n" << result_->out;
        return it == rects_.end() ? Rect{} : it->second;
    }
    static std::string file(const char* name) { return dir_->file(name); }
    // Controls of the main screen and the words a child reads on them.
    static const std::vector<std::pair<std::string, std::string>>& labelled() {
        static const std::vector<std::pair<std::string, std::string>> controls = {
            {"MainCanvas/Setting/SettingIcon", "设置"},
            {"MainCanvas/MenuMore/Toggle", "更多"},
            {"MainCanvas/SwitchBGBtn", "换天空"},
            {"MainCanvas/RoamToggle", "出发"},
            {"MainCanvas/BuyEnergonBtn", "买能量"},
            {"AwakeMgr/Button", "语音模式"},
            {"CharacterPrefab/Canvas/NoviceGuide/Main/txtbox/btnStart", "开始"},
            {"MainCanvas/LeftBox/Habit", "习惯"},
            {"MainCanvas/LeftBox/Lesson", "课程"},
            {"MainCanvas/LeftBox/Story", "故事"},
            {"MainCanvas/LeftBox/Store", "商店"},
            {"MainCanvas/LeftBox/Switch", "菜单"},
            {"MainCanvas/AIUI/ColumnDock/AIBG/Icons/Habit", "打卡"},
            {"MainCanvas/AIUI/ColumnDock/AIBG/Icons/Voice", "语音"},
            {"MainCanvas/AIUI/ColumnDock/AIBG/Icons/Write", "文字"},
            {"MainCanvas/AIUI/ColumnDock/AIBG/Icons/SuperBrain", "超级大脑"},
            {"MainCanvas/MicButton/Mic", "按住说话"},
        };
        return controls;
    }
    static bool inGuide(const std::string& path) { return path.rfind("CharacterPrefab/Canvas/NoviceGuide", 0) == 0; }
    // The other controls of the main screen, whose words are their own texts.
    static const std::vector<std::string>& unlabelled() {
        static const std::vector<std::string> controls = {
            "MainCanvas/HUD/EnergonCtrl/View",     "MainCanvas/HUD/SimplePlayerInfo/View",
            "MainCanvas/HUD/PcoinCtrl/View/frame", "MainCanvas/SparkPanel/Input",
            "MainCanvas/SparkPanel/Mode",          "MainCanvas/SparkPanel/Continues",
            "MainCanvas/SparkPanel/Tts",           "MainCanvas/AIUI/ColumnDock/AIBG/ColumnBtn",
        };
        return controls;
    }

    static VirtualDisplay* display_;
    static ServerProcess* server_;
    static Scratch* dir_;
    static ProcessResult* result_;
    static std::map<std::string, Rect> rects_;
};

VirtualDisplay* WindowSession::display_ = nullptr;
ServerProcess* WindowSession::server_ = nullptr;
Scratch* WindowSession::dir_ = nullptr;
ProcessResult* WindowSession::result_ = nullptr;
std::map<std::string, Rect> WindowSession::rects_;

TEST_F(WindowSession, PiboIsDrawnOverEachOfItsHitAreas) {
    Picture pic(file("main.png"));
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic.h() * 1080, pic.w() * 1920) << "the window shows the whole portrait screen";
    for (const char* part : {"head", "body", "hand_L", "hand_R", "foot_L", "foot_R"}) {
        const Rect r = rect(std::string("player1-5/P1/P1_colliders/") + part);
        int x = 0, y = 0;
        toPicture(pic, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, x, y);
        // The sky of the same row well to the right of Pibo, where nothing else is drawn.
        const Rgb sky = pic.at(int(float(pic.w()) * 0.66f), y);
        int differ = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) differ += pic.at(x + dx, y + dy).diff(sky) > 60;
        EXPECT_GE(differ, 20) << part << " at " << x << "," << y << " looks like the sky";
    }
    // Off the figure, beside the head, the sky shows.
    const Rect head = rect("player1-5/P1/P1_colliders/head");
    int x = 0, y = 0;
    toPicture(pic, head.x1 + (head.x1 - head.x0) * 1.5f, (head.y0 + head.y1) / 2, x, y);
    EXPECT_LT(pic.at(x, y).diff(pic.at(int(float(pic.w()) * 0.66f), y)), 30);
}

TEST_F(WindowSession, TheToastShowsItsTextAtItsRect) {
    // The first picture taken while the toast shows (it shows for 3.5 s from its line's time).
    const size_t at = result_->out.find("] toast: 今天和Pibo玩得真开心!");
    ASSERT_NE(at, std::string::npos) << result_->out;
    const double shown = std::atof(result_->out.c_str() + result_->out.rfind('[', at) + 1);
    std::string shot;
    std::istringstream out(result_->out);
    for (std::string line; std::getline(out, line) && shot.empty();) {
        const size_t a = line.find(" at ");
        if (line.rfind("> screenshot ", 0) != 0 || a == std::string::npos) continue;
        const double t = std::atof(line.c_str() + a + 4);
        if (t > shown + 0.05 && t < shown + 3.0) shot = line.substr(13, a - 13);
    }
    ASSERT_FALSE(shot.empty()) << "no picture while the toast showed from " << shown << "\n" << result_->out;
    Picture before(file("main.png")), with(shot);
    ASSERT_TRUE(before.ok() && with.ok());
    const Rect r = rect("MainCanvas/ToastGO/Text");
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    toPicture(with, r.x0, r.y1, x0, y0);
    toPicture(with, r.x1, r.y0, x1, y1);
    ASSERT_GT(x1 - x0, 20);
    // Inside the rect: the dark backing, and bright glyph pixels where the sky was not white.
    int dark = 0, glyph = 0, total = 0;
    long sumX = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            ++total;
            const Rgb p = with.at(x, y), q = before.at(x, y);
            dark += p.lum() < 110;
            if (p.lum() > 200 && std::abs(p.r - p.b) < 30 && !(q.r > 235 && q.g > 235 && q.b > 235)) {
                ++glyph;
                sumX += x;
            }
        }
    EXPECT_GT(dark, total / 3) << "no toast backing in its rect";
    EXPECT_GT(glyph, 150) << "no text in the toast's rect";
    if (glyph) {
        // The line is centred in its rect.
        const double mid = double(sumX) / glyph;
        EXPECT_NEAR(mid, (x0 + x1) / 2.0, (x1 - x0) * 0.2);
    }
    // Before the toast the same rect held no dark backing.
    int darkBefore = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) darkBefore += before.at(x, y).lum() < 110;
    EXPECT_LT(darkBefore, total / 20);
}

TEST_F(WindowSession, AChildReadsWhatEachControlDoesAndNothingOfTheLoadingScene) {
    ASSERT_TRUE(hasTesseract()) << "scripts/install-deps installs tesseract-ocr and tesseract-ocr-chi-sim";
    // Each control's words, read back from the part of the picture where the control is drawn.
    struct Shot {
        std::string picture, path, words;
    };
    std::vector<Shot> shots;
    for (const auto& [path, words] : labelled())
        shots.push_back({inGuide(path) ? "guide.png" : "main.png", path, words});
    shots.push_back({"popup.png", "PopupCanvas/Content/Whisper", "私信"});
    shots.push_back({"popup.png", "PopupCanvas/Content/Me", "我的"});
    shots.push_back({"popup.png", "PopupCanvas/Content/Close", "关闭"});
    for (const Shot& s : shots) {
        Picture pic(file(s.picture.c_str()));
        ASSERT_TRUE(pic.ok());
        const Rect r = rect(s.path);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        toPicture(pic, r.x0, r.y1, x0, y0);
        toPicture(pic, r.x1, r.y0, x1, y1);
        // A round control carries its words under its icon (they may run a little wider than it);
        // a wide one right of its icon. The line is looked for a few pixels up and down.
        const int w = x1 - x0, h = y1 - y0;
        const bool round = w < h * 1.7;
        std::string read;
        for (int dy : {-h / 10, 0, h / 10}) {
            const std::string line =
                round ? readText(file(s.picture.c_str()), x0 - w / 4, y0 + h / 2 + dy, w * 3 / 2, h * 3 / 5,
                                 file("ocr.png"))
                      : readText(file(s.picture.c_str()), x0 + h * 4 / 5, y0 + dy, w - h * 4 / 5, h, file("ocr.png"));
            read += line + "|";
        }
        EXPECT_NE(read.find(s.words), std::string::npos) << s.path << " at " << x0 << "," << y0 << " " << w << "x" << h
                                                         << " reads \"" << read << "\", not " << s.words;
    }
    // The guide's words, at the size a child reads them; no status line of the loading scene.
    for (const char* name : {"guide.png", "main.png"}) {
        Picture pic(file(name));
        const std::string all = readText(file(name), 0, 0, pic.w(), pic.h(), file("ocr.png"), 11);
        if (std::string(name) == "guide.png") EXPECT_NE(all.find("欢迎来到"), std::string::npos) << all;
        EXPECT_EQ(all.find("无需更新"), std::string::npos) << name << ": " << all;
        EXPECT_EQ(all.find("最新版"), std::string::npos) << name << ": " << all;
    }
}

TEST_F(WindowSession, NoControlOfTheMainScreenCoversAnotherAndTheDaysLineLeavesPibosHeadFree) {
    std::vector<std::string> paths;
    for (const auto& [path, words] : labelled())
        if (!inGuide(path)) paths.push_back(path);  // the guide lies over all
    paths.insert(paths.end(), unlabelled().begin(), unlabelled().end());
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        const Rect a = rect(paths[i]);
        EXPECT_GT(a.x1 - a.x0, 10) << paths[i] << " is not on the screen";
        for (size_t j = i + 1; j < paths.size(); ++j)
            EXPECT_FALSE(overlap(a, rect(paths[j]))) << paths[i] << " and " << paths[j] << " overlap";
    }
    const Rect day = rect("CharacterPrefab/Canvas/DayTxtBox");
    EXPECT_GT(day.x1 - day.x0, 500) << "the day's box was not out when it was measured";
    for (const char* model : kModels) {
        const std::string head = std::string("player1-5/") + model + "/" + model + "_colliders/head";
        EXPECT_FALSE(overlap(day, rect(head))) << "the day's box covers the head of " << model;
    }
    for (const std::string& p : paths) EXPECT_FALSE(overlap(day, rect(p))) << "the day's box covers " << p;
    // And the picture shows it there: the box's pale fill at its middle, Pibo's head below it.
    Picture pic(file("day.png"));
    ASSERT_TRUE(pic.ok());
    int x = 0, y = 0;
    toPicture(pic, (day.x0 + day.x1) / 2, day.y0 + (day.y1 - day.y0) * 0.15f, x, y);
    EXPECT_GT(pic.at(x, y).lum(), 220) << "no day's box at " << x << "," << y;
}

TEST_F(WindowSession, AToggleShowsATickWhileOnAndNoMarkWhileOff) {
    Picture pic(file("main.png"));
    ASSERT_TRUE(pic.ok());
    // The corner where the mark goes: the settings and "more" toggles are off, the left box's
    // switch is on (the box opens when the scene starts).
    const auto corner = [&](const std::string& path, const Rgb& like) {
        const Rect r = rect(path);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        toPicture(pic, r.x0, r.y1, x0, y0);
        toPicture(pic, r.x1, r.y0, x1, y1);
        const int d = (x1 - x0) / 3;
        int n = 0;
        for (int y = y0; y < y0 + d; ++y)
            for (int x = x1 - d; x < x1; ++x) n += pic.at(x, y).diff(like) < 40;
        return n;
    };
    const Rgb grey{140, 148, 158}, green{51, 191, 89};
    for (const char* off : {"MainCanvas/Setting/SettingIcon", "MainCanvas/MenuMore/Toggle", "MainCanvas/RoamToggle"})
        EXPECT_LT(corner(off, grey), 3) << off << " is off and shows a mark a child takes for a notice";
    EXPECT_GT(corner("MainCanvas/LeftBox/Switch", green), 10) << "the left box's switch is on and shows no tick";
}

TEST_F(WindowSession, TheForgivingLineIsReadWholeInsideTheReplyFrame) {
    ASSERT_TRUE(hasTesseract()) << "scripts/install-deps installs tesseract-ocr and tesseract-ocr-chi-sim";
    ASSERT_NE(result_->out.find("Pibo says: 好的，我原谅你了，知错就改就是好孩子，我们以后还是好朋友哦"),
              std::string::npos)
        << result_->out;
    Picture pic(file("reply.png"));
    ASSERT_TRUE(pic.ok());
    // Inside the frame's viewport, clear of the controls beside it, every word of the line.
    const Rect r = rect("MainCanvas/AIUI/CallBack/Frame/viewport");
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    toPicture(pic, r.x0, r.y1, x0, y0);
    toPicture(pic, r.x1, r.y0, x1, y1);
    const std::string read = readText(file("reply.png"), x0, y0, x1 - x0, y1 - y0, file("ocr.png"), 6);
    // Its phrases from the first to the last (a glyph at a line's start may read as a comma).
    for (const char* phrase : {"好的", "我原谅你了", "知错就改", "好孩子", "还是好朋友哦"})
        EXPECT_NE(read.find(phrase), std::string::npos) << phrase << ": the frame reads \"" << read << "\"";
}

TEST_F(WindowSession, ThePopupMaskAndTheGuidesDimmingDarkenTheWholeScreenWhileOpen) {
    Picture before(file("main.png")), open(file("popup.png")), closed(file("closed.png")), guide(file("guide.png"));
    ASSERT_TRUE(before.ok() && open.ok() && closed.ok() && guide.ok());
    // Points of plain sky and scenery, away from the popup's and the guide's panels.
    const std::pair<float, float> points[] = {{0.5f, 0.05f}, {0.2f, 0.2f}, {0.85f, 0.6f}, {0.5f, 0.97f}};
    for (auto [fx, fy] : points) {
        const int x = int(float(before.w()) * fx), y = int(float(before.h()) * fy);
        const int lb = before.at(x, y).lum(), lo = open.at(x, y).lum(), lc = closed.at(x, y).lum();
        EXPECT_LT(lo, lb * 0.45) << "not darkened at " << x << "," << y;
        EXPECT_GT(lc, lb * 0.9) << "still dark after the popup closed at " << x << "," << y;
        EXPECT_LT(guide.at(x, y).lum(), lb * 0.6) << "the guide does not dim " << x << "," << y;
    }
}

TEST_F(WindowSession, MouseClicksOnControlsRunTheirHandlersAndTapsOnPiboReachTheApp) {
    EXPECT_NE(result_->out.find("mouse click on MainCanvas/MenuMore/Toggle"), std::string::npos) << result_->out;
    // The toggle's handler opened the menu's entries; the close button's handler closed them.
    std::ifstream in(file("events.jsonl"));
    bool shown = false, hidden = false;
    int touches = 0;
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        // Every mouse tap on Pibo went through the gestures to the app's touch count.
        if (j.is_object() && j.value("kind", "") == "http" &&
            j.value("url", "").find("/apinew/Touched") != std::string::npos)
            for (const auto& f : j["fields"])
                if (f[0] == "num") touches += std::stoi(f[1].get<std::string>());
        if (!j.is_object() || j.value("kind", "") != "active" ||
            j.value("path", "").find("MenuMore/Content/Whisper") == std::string::npos)
            continue;
        (j.value("active", false) ? shown : hidden) = true;
        if (!j.value("active", false)) {
            EXPECT_TRUE(shown) << "closed before it was opened";
        }
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(touches, 20);
}

// The exercise as a child sees it: its lamps light on the music's beats and are dark between,
// up and down rows in turn, and none lies over a control, the bundle's notice or Pibo.
class WindowExercise : public WindowSession {
protected:
    static constexpr int kPictures = 15;  // one every 0.1 s: three beats of the music or more
    static void SetUpTestSuite() {
        display_ = new VirtualDisplay();
        if (display_->name().empty()) return;
        dir_ = new Scratch();
        // A child who knows the app, with the third level's model.
        startServer(R"("level": 3, "guide": {"main": "1"})");
        std::ostringstream s;
        s << "wait 2\nactivity exercise\nwait 12\n";
        for (const std::string& lamp : lamps()) s << "where " << lamp << "\n";
        for (const std::string& other : covered()) s << "where " << other << "\n";
        for (int i = 0; i < kPictures; ++i)
            s << "screenshot " << dir_->file("beat" + std::to_string(i) + ".png") << "\nwait 0.1\n";
        runSession(s.str(), {});
    }
    static std::vector<std::string> lamps() {
        std::vector<std::string> out;
        for (const char* row : {"Up/up", "Down/down"})
            for (int i = 0; i < 6; ++i)
                out.push_back(std::string("Activities/TakeExerciseObj/Lamps/") + row + std::to_string(i) + "/bulb");
        return out;
    }
    // What a lamp must leave free: the controls still shown, the notice and Pibo's hit areas.
    static std::vector<std::string> covered() {
        std::vector<std::string> out = {"Canvas/uipanel/Notice", "MainCanvas/ActivityUI/statedisplay"};
        for (const auto& [path, words] : labelled())
            if (!inGuide(path)) out.push_back(path);
        out.insert(out.end(), unlabelled().begin(), unlabelled().end());
        for (const char* part : {"head", "body", "hand_L", "hand_R", "foot_L", "foot_R"})
            out.push_back(std::string("player1-5/P4/P4_colliders/") + part);
        return out;
    }
    // A lit bulb is warm yellow at its middle, a dark one grey.
    enum class Lamp { Dark, Lit, Between };
    static Lamp lampAt(const Picture& pic, const Rect& at) {
        int x = 0, y = 0;
        toPicture(pic, at.x0, at.y0, x, y);
        const Rgb c = pic.at(x, y);
        return c.r - c.b > 120 ? Lamp::Lit : c.r - c.b < 30 ? Lamp::Dark : Lamp::Between;
    }
};

TEST_F(WindowExercise, SomeLampLightsOnABeatAndIsDarkBetweenTheRowsTakingTurns) {
    std::vector<std::vector<Lamp>> seen(lamps().size());
    int neighbours = 0, rows = 0;
    const auto inTurn = [](Lamp a, Lamp b) {
        return (a == Lamp::Lit && b == Lamp::Dark) || (a == Lamp::Dark && b == Lamp::Lit);
    };
    for (int i = 0; i < kPictures; ++i) {
        Picture pic(file(("beat" + std::to_string(i) + ".png").c_str()));
        ASSERT_TRUE(pic.ok()) << i;
        for (size_t k = 0; k < lamps().size(); ++k) seen[k].push_back(lampAt(pic, rect(lamps()[k])));
        // Neighbours in a row, and a lamp and the one below it, light in turn.
        neighbours += inTurn(seen[0].back(), seen[1].back());
        rows += inTurn(seen[0].back(), seen[6].back());
    }
    int blinked = 0;
    for (const auto& lamp : seen)
        blinked +=
            std::count(lamp.begin(), lamp.end(), Lamp::Lit) > 0 && std::count(lamp.begin(), lamp.end(), Lamp::Dark) > 0;
    EXPECT_GE(blinked, 6) << "lamps lit on one beat and dark on another";
    EXPECT_GE(neighbours, 2) << "neighbouring lamps do not light in turn";
    EXPECT_GE(rows, 2) << "the up and down rows do not light in turn";
}

TEST_F(WindowExercise, NoLampLiesOverAControlTheNoticeOrPibo) {
    // A bulb and its socket reach this far around its middle (device pixels).
    constexpr float kReach = 60;
    for (const std::string& lamp : lamps()) {
        const Rect c = rect(lamp);
        const Rect r{c.x0 - kReach, c.y0 - kReach, c.x1 + kReach, c.y1 + kReach};
        EXPECT_TRUE(r.x0 > 0 && r.x1 < 1080 && r.y0 > 0 && r.y1 < 1920) << lamp << " is off the screen";
        for (const std::string& other : covered()) {
            const Rect o = rect(other);
            EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1) << lamp << " lies over " << other;
        }
    }
}

// Runs the player's script in its window on `display`, SDL's disk driver writing to `raw` what the
// device would play. On the real clock: the device takes the sound as fast as it plays.
ProcessResult runWithDiskAudio(const VirtualDisplay& display, const Scratch& dir, const std::string& script,
                               const std::string& raw) {
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    useDisplayLeakSuppressions();
    auto r = runProcess({PIBO_PLAYER_PATH, "--window", "--data-dir", dir.file("data"), "--script", dir.file(script)},
                        dir.path(), 150);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    return r;
}

// The sound of a session: the host's spoken answer goes through the window's audio sink to the
// device (SDL's disk driver writes what the device would play).
TEST(WindowSound, PibosSpeechReachesTheAudioDevice) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start (scripts/install-deps installs xvfb)";
    Scratch dir;
    dir.write("speak.txt",
              "wait 3\npress XFYunManager.SetTtsActive\ntype MainCanvas/SparkPanel/Input 讲个故事\n"
              "press XFYunManager.StartChat\nwait 4\n");
    const std::string raw = dir.file("audio.raw");
    auto r = runWithDiskAudio(display, dir, "speak.txt", raw);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("plays xftts_"), std::string::npos) << r.out;
    // 32-bit float stereo frames: silence until the answer is spoken, then the voice.
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    for (float f; in.read(reinterpret_cast<char*>(&f), sizeof f);) samples.push_back(f);
    ASSERT_GT(samples.size(), 48000u) << "the device got less than half a second";
    size_t loud = 0;
    float peak = 0;
    for (float f : samples) {
        loud += std::abs(f) > 0.01f;
        peak = std::max(peak, std::abs(f));
    }
    EXPECT_GT(loud, 48000u) << "less than half a second of sound";
    EXPECT_LE(peak, 1.f);
    EXPECT_EQ(samples.size() % 2, 0u);
}

// The background music is what a child hears first: it reaches the device within the first
// second, at the level it is played at (the music manager's 0.05, after the mixer's headroom),
// and stays under what Pibo says over it. Found by matching the device's sound against the
// clip itself where the device's sound begins (the music is the first sound the app makes), at a
// tenth of the rate, so Pibo's speech at the same time does not count.
TEST(WindowSound, TheBackgroundMusicIsAudibleFromTheFirstSecond) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start (scripts/install-deps installs xvfb)";
    Scratch dir;
    dir.write("listen.txt", "wait 3.5\n");
    const std::string raw = dir.file("audio.raw");
    auto r = runWithDiskAudio(display, dir, "listen.txt", raw);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("plays bgm_00"), std::string::npos) << r.out;

    // The device's left channel (48000 frames a second) and the clip, both averaged down to 4800.
    constexpr int kRate = 4800, kDown = 48000 / kRate;
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> device;
    float peak = 0;
    double acc = 0;
    int n = 0;
    for (float f[2]; in.read(reinterpret_cast<char*>(f), sizeof f);) {
        peak = std::max({peak, std::abs(f[0]), std::abs(f[1])});
        acc += f[0];
        if (++n == kDown) device.push_back(float(acc / kDown)), acc = 0, n = 0;
    }
    std::ifstream clipFile(std::string(PIBO_SOURCE_DIR) + "/config/audio/bgm_00.mp3", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(clipFile)), std::istreambuf_iterator<char>());
    engine::Mp3Decoder::Result clip;
    std::string why;
    ASSERT_TRUE(engine::Mp3Decoder::decode(bytes, clip, why)) << why;
    std::vector<float> music;
    for (double pos = 0; pos + 1 < double(clip.frames()); pos += double(clip.frequency) / kRate) {
        const size_t from = size_t(pos), to = std::min(clip.frames(), size_t(pos + double(clip.frequency) / kRate) + 1);
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += clip.samples[i * size_t(clip.channels)];
        music.push_back(float(sum / double(to - from)));
    }
    ASSERT_GT(device.size(), size_t(3 * kRate)) << "the device got less than three seconds";
    ASSERT_GT(music.size(), size_t(2 * kRate));

    // How loud the music is in the device's sound from `start` on, over `seconds` of the clip
    // from `into` on: the least-squares gain of the clip in it.
    auto level = [&](size_t start, size_t into, size_t seconds = 1) {
        double dot = 0, norm = 0;
        for (size_t i = 0; i < seconds * kRate && start + i < device.size() && into + i < music.size(); ++i) {
            dot += double(device[start + i]) * music[into + i];
            norm += double(music[into + i]) * music[into + i];
        }
        return norm > 0 ? dot / norm : 0;
    };
    // The clip fits best within 10 ms of the first sound; searched any wider, it would match
    // speech by chance.
    size_t first = 0;
    while (first < device.size() && std::abs(device[first]) < 1e-6f) ++first;
    size_t start = first;
    double best = 0;
    for (size_t o = first > 48 ? first - 48 : 0; o <= first + 48; ++o)
        if (const double g = level(o, 0, 2); g > best) best = g, start = o;
    const double played = 0.05 * pibo::window::AudioMixer::kHeadroom;
    EXPECT_LT(start, size_t(kRate)) << "the music starts after the first second";
    // Other sounds at the same time move the measure a little, never by half.
    EXPECT_GT(level(start, 0), played * 0.6) << "the music's first second is not heard at its level";
    EXPECT_GT(level(start + kRate, kRate), played * 0.6) << "the music's second second is not heard";
    EXPECT_LT(best, played * 1.5) << "the music is louder than it is played";
    EXPECT_LE(peak, pibo::window::AudioMixer::kCeiling);
}

// The computer's microphone is the phone's: a hold of the microphone button records what SDL's
// capture device hears (the disk driver reads it from a file), and the cloud recognition hears a
// voice in it; silence it refuses.
TEST(WindowSound, TheMicrophoneButtonRecordsTheComputersMicrophone) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start (scripts/install-deps installs xvfb)";
    struct Case {
        const char* name;
        float amplitude;
        bool heard;
    };
    for (const Case& c : {Case{"a voice", 0.5f, true}, Case{"silence", 0.0f, false}}) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        dir.write("hold.txt", "wait 3\nhold MainCanvas/MicButton/Mic 2\nwait 6\n");
        // 32-bit float mono at 16 kHz, the format the window asks the device for: ten seconds.
        std::vector<float> input(16000 * 10);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = c.amplitude * std::sin(2 * 3.14159265f * 440 * float(i) / 16000);
        const std::string in = dir.file("mic.raw");
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size() * sizeof(float)));
        ::setenv("DISPLAY", display.name().c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
        ::setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        useDisplayLeakSuppressions();
        auto r = runProcess({PIBO_PLAYER_PATH, "--window", "--data-dir", dir.file("data"), "--events",
                             dir.file("events.jsonl"), "--script", dir.file("hold.txt")},
                            dir.path(), 150);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("the microphone hears only mic FILE"), std::string::npos) << r.out;
        const std::string events = dir.read("events.jsonl");
        EXPECT_EQ(events.find("ToWord>>>heard: 你好Pibo") != std::string::npos, c.heard) << r.out;
        EXPECT_EQ(events.find("Pibo没有听清楚") != std::string::npos, !c.heard) << r.out;
    }
}

// A computer without a sound card (ALSA asked for a card that is not there): one line each for
// the speakers and the microphone, none of ALSA's own.
TEST(WindowSound, WithoutASoundCardTheWindowSaysSoInOneLineEach) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start (scripts/install-deps installs xvfb)";
    Scratch dir;
    dir.write("run.txt", "wait 0.5\n");
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::setenv("AUDIODEV", "hw:CARD=PiboNoSuchCard", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    useDisplayLeakSuppressions();
    auto r = runProcess({PIBO_PLAYER_PATH, "--virtual-clock", "--window", "--data-dir", dir.file("data"), "--script",
                         dir.file("run.txt")},
                        dir.path(), 60);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("AUDIODEV");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("window: cannot open an audio device: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window: no microphone: "), std::string::npos) << r.out;
}

}  // namespace
