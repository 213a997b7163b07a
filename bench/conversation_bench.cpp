// The conversation's own costs: naming a cache file, signing a Youdao request, the delay from a
// streamed piece's bytes arriving to its synthesis request, and memory over many turns.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/conversation/AuthV3Util.h"
#include "app/conversation/YiyanController.h"
#include "app/conversation/YiyanUIMgr.h"
#include "app/conversation/YoudaoTtsManager.h"
#include "app/frame/AppConfig.h"
#include "app/frame/FileManager.h"
#include "engine/core/Engine.h"
#include "engine/net/HttpClient.h"
#include "engine/net/InProcessTransport.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
// The step by which turn() advances the virtual clock, so measured delays are no finer than about
// 0.0167 s.
constexpr double kFrame = 1.0 / 60;

const std::string kLine = "小伙伴你可以陪我多玩一下吗?今天我们一起去看星星吧";

// Needs a live engine, so callers construct one first. ChatRig's handler tells the services apart
// by parts of these addresses, so a path changed here must be changed there too.
void configure() {
    pibo::AppConfig::Instance()->loadJson({{"cacheKey", "PiboAudioCacheKey-0123456789abcd"},
                                           {"platform", "android"},
                                           {"qianfan",
                                            {{"conversationUrl", "http://svc/v2/app/conversation"},
                                             {"runsUrl", "http://svc/v2/app/conversation/runs"},
                                             {"apiKey", "k"},
                                             {"appId", "a"}}},
                                           {"youdao", {{"ttsUrl", "http://svc/ttsapi"}}}});
}

void BM_EncAndCut(benchmark::State& state) {
    engine::Engine eng;  // the configuration is the engine's app's
    configure();
    // Argument 0 times the line alone; argument 1 puts 400 bytes in front of it to show what a
    // long name costs.
    const std::string name = state.range(0) ? std::string(400, 'x') + kLine : kLine;
    for (auto _ : state) benchmark::DoNotOptimize(pibo::FileManager::EncAndCut(name));
}

void BM_AuthV3Sign(benchmark::State& state) {
    for (auto _ : state) {
        // Rebuilt inside the loop so that signing starts from the same three entries, not from a
        // map an earlier call has worked on. The time includes building it.
        pibo::AuthV3Util::Params p = {{"q", kLine}, {"voiceName", "shushuaizhu"}, {"format", "mp3"}};
        pibo::AuthV3Util::addAuthParams("1a78b84436cad429", "PiboDemoYoudaoSecret000000000000", p);
        benchmark::DoNotOptimize(p);
    }
}

// A file that cannot be opened gives an empty string, not an error.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// dump() escapes line breaks, so a piece cannot end its event early; the blank line closes it. The
// tick hook counts pieces by the "data: " prefix written here.
std::string sse(const std::string& answer) { return "data: " + Json{{"answer", answer}}.dump() + "\n\n"; }

// The streamed chat with its speaker, synthesis and voice channel in one small scene; every
// service answered in-process.
struct ChatRig {
    // Named after the process, so rigs of one run share the path: one must be destroyed before the
    // next is built.
    std::string dir = (fs::temp_directory_path() / ("pibo-bench-" + std::to_string(::getpid()))).string();
    std::unique_ptr<engine::Engine> eng;
    std::vector<std::string> pieces;
    // Empty chunks sent ahead of each piece, the first included. With 7 and two pieces the reply
    // has 16 chunks, the pieces being the 8th and 16th.
    int pauseChunks = 0;
    // Virtual times of the pieces' arrival and of their synthesis requests.
    std::vector<double> arrived, requested;
    std::shared_ptr<engine::HttpRequest> stream;
    // Pieces of the current reply already recorded in arrived. It returns to 0 when a run is
    // requested; left at 3 after a three-piece turn, it would hide the next reply's first three
    // pieces.
    size_t seen = 0;

    ChatRig() {
        fs::create_directories(dir + "/scenes");
        // The temporary stream closes at the end of this statement, so the scene is on disk before
        // loadScene needs it.
        std::ofstream(dir + "/scenes/Chat.json") << R"({"objects": [
          {"name": "Music", "components": [{"type": "MusicManeger", "global": false, "talkMusic": "Music/T"}],
           "children": [{"name": "T", "components": [{"type": "AudioSource"}]}]},
          {"name": "FileManager", "components": [{"type": "FileManager", "global": false}]},
          {"name": "YoudaoTtsManager", "components": [{"type": "YoudaoTtsManager", "global": false}]},
          {"name": "YiyanUIMgr", "components": [{"type": "YiyanUIMgr", "global": false}]}]})";
        const std::string mp3 = readBytes(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/tone-0.6s-22050-mono.mp3");
        engine::Engine::Options o;
        o.configDir = dir;
        o.dataDir = dir + "/data";
        // mp3 is copied in because these lambdas outlive the constructor. pieces and pauseChunks
        // are read through this when a request is served, so a benchmark can set them after
        // building the rig.
        o.httpTransport = [this, mp3] {
            return std::make_unique<engine::InProcessTransport>([this, mp3](const engine::HttpRequest& r) {
                // Tested before "/conversation", which this address also contains; in the other
                // order a run would get the plain JSON reply instead of the stream.
                if (r.url().find("/runs") != std::string::npos) {
                    std::vector<std::string> chunks;
                    for (size_t i = 0; i < pieces.size(); ++i) {
                        for (int k = 0; k < pauseChunks; ++k) chunks.push_back("");
                        chunks.push_back(sse(pieces[i]));
                    }
                    return engine::InProcessReply::chunked(chunks);
                }
                if (r.url().find("/ttsapi") != std::string::npos) return engine::InProcessReply::ok(mp3);
                if (r.url().find("/conversation") != std::string::npos)
                    return engine::InProcessReply::ok(R"({"request_id":"r","conversation_id":"c"})");
                return engine::InProcessReply::withStatus(404);
            });
        };
        eng = std::make_unique<engine::Engine>(o);
        configure();
        eng->scenes().loadScene("Chat");
        pibo::YiyanUIMgr::Instance()->Init();
        eng->http().onSend = [this](const engine::HttpRequest& r) {
            if (r.url().find("/runs") != std::string::npos) {
                seen = 0;
            } else if (r.url().find("/ttsapi") != std::string::npos) {
                requested.push_back(eng->time());
            }
        };
        // Arrival: the tick at which the stream's bytes first hold a piece.
        eng->addTickHook(engine::TickPhase::Tweens, [this](double) {
            auto& s = pibo::YiyanUIMgr::Instance()->yiyanController->responseStream;
            if (!s) return;
            const std::string& bytes = s->bytes();
            size_t count = 0;
            for (size_t at = bytes.find("data: "); at != std::string::npos; at = bytes.find("data: ", at + 1)) ++count;
            // Pieces that came in since the last tick share one time: with seen at 1 and count at
            // 3, the current time is pushed twice.
            for (; seen < count; ++seen) arrived.push_back(eng->time());
        });
    }
    ~ChatRig() {
        // The engine goes first: its callbacks use this rig's vectors, which would otherwise be
        // destroyed before it, and its data directory lies in the tree removed below.
        eng.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // One turn to its end (the speaker has spoken every piece).
    void turn(const std::string& question) {
        pibo::YiyanUIMgr::Instance()->YiyanPlugin(question);
        const auto& chat = *pibo::YiyanUIMgr::Instance()->yiyanController;
        eng->runUntil([&] { return !chat._asyncUIEnumerator.isRunning() && !chat._asyncChatEnumerator.isRunning(); },
                      600, kFrame);
    }
};

// Resident memory in kB. For "VmRSS:  1234 kB" the label's six characters are dropped and stol
// stops at the unit, giving 1234; without such a line the result is 0.
long rssKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Virtual seconds from a piece's bytes arriving to its synthesis request (not spoken yet pieces
// wait for the speaker; the first piece of a turn shows the poll alone).
void BM_StreamPieceToSynthesis(benchmark::State& state) {
    double worst = 0, total = 0;
    int n = 0;
    for (auto _ : state) {
        // A fresh rig per iteration makes index 0 of both vectors the first piece of a first turn.
        ChatRig rig;
        rig.pauseChunks = int(state.range(0));
        rig.pieces = {"第一句", "第二句"};
        rig.turn("你好");
        // The first piece's request is the one the poll alone delays.
        if (!rig.arrived.empty() && !rig.requested.empty()) {
            const double d = rig.requested[0] - rig.arrived[0];
            worst = std::max(worst, d);
            total += d;
            ++n;
        }
    }
    // A mean of -1 marks a run in which no iteration gave both times, since 0 would be a real
    // delay.
    state.counters["delay_mean_s"] = n ? total / n : -1;
    state.counters["delay_max_s"] = worst;
}

void BM_HundredTurnsMemory(benchmark::State& state) {
    for (auto _ : state) {
        // One rig serves all hundred turns, so whatever the conversation keeps piles up. The
        // reading at turn 10 is the baseline after warm-up; its difference from turn 100 is the
        // growth over 90 turns.
        ChatRig rig;
        rig.pieces = {"阳光里有很多颜色", "蓝色最容易散开", "所以天是蓝的"};
        long at10 = 0;
        for (int i = 1; i <= 100; ++i) {
            rig.turn("问题" + std::to_string(i % 7));
            if (i == 10) at10 = rssKb();
        }
        state.counters["rss_turn10_kb"] = double(at10);
        state.counters["rss_turn100_kb"] = double(rssKb());
    }
}

}  // namespace

BENCHMARK(BM_EncAndCut)->Arg(0)->Arg(1);
BENCHMARK(BM_AuthV3Sign);
// The arguments are pauseChunks, so they vary how far apart the pieces come. The result is in the
// counters, in virtual seconds, not in the benchmark's own time.
BENCHMARK(BM_StreamPieceToSynthesis)->Arg(0)->Arg(7)->Arg(13)->Arg(29)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredTurnsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
