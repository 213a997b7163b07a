/*
 * Exercises the log, the event record and the secret masker that both depend on. Log joins its
 * arguments into one line, has it masked and hands it to the registered sinks; a MemoryLogSink
 * collects lines from its construction on. EventLog stamps a kind and its fields with the time,
 * masks and shortens them, keeps the record in memory and, once a file is open, also appends it as
 * a line of JSON. The masker is shared by the process, so the fixture clears its secrets around
 * the tests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/json/Json.h"
#include "engine/log/EventLog.h"
#include "engine/log/Log.h"
#include "engine/log/MemoryLogSink.h"
#include "engine/log/SecretMasker.h"

using namespace engine;

namespace {

// Base of both suites below. A secret left behind in the shared masker would blank text in later
// tests; TearDown runs even when an ASSERT ended the test early.
struct CleanSecrets : ::testing::Test {
    void SetUp() override { SecretMasker::shared().clearSecrets(); }
    void TearDown() override { SecretMasker::shared().clearSecrets(); }
};

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

using LogTest = CleanSecrets;
using EventLogTest = CleanSecrets;

TEST_F(LogTest, SinksGetEveryLevelUntilRemoved) {
    MemoryLogSink memory;
    std::vector<std::pair<LogLevel, std::string>> other;
    // The sink captures the local list by reference, so it has to be removed before the list goes
    // out of scope.
    int id = Log::addSink([&](LogLevel l, const std::string& s) { other.emplace_back(l, s); });

    Log::log("sodatamanager init done  ", 3, " ", true);
    Log::warning("w");
    Log::error("lost music exception is ", std::string("boom"));
    Log::assertion("a");
    Log::log("data>>", Json::parse(R"({"a":1})"), " ", 2.5);
    Log::removeSink(id);
    Log::log("after");

    auto lines = memory.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, "sodatamanager init done  3 True");
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_EQ(lines[2].level, LogLevel::Error);
    EXPECT_EQ(lines[2].text, "lost music exception is boom");
    EXPECT_EQ(lines[3].level, LogLevel::Assertion);
    EXPECT_EQ(lines[4].text, R"(data>>{"a":1} 2.5)");
    EXPECT_EQ(other.size(), 5u);
    EXPECT_EQ(memory.count(LogLevel::Log), 3u);
    EXPECT_TRUE(memory.contains("after"));
}

TEST_F(LogTest, RegisteredSecretsNeverReachASink) {
    MemoryLogSink memory;
    Log::addSecret("tk-5f3a9");
    // Contains the first secret. Masking the shorter one first would turn this into
    // AK-long-key-with-***-inside and leave the rest of the key readable, so the longer match has
    // to win.
    Log::addSecret("AK-long-key-with-tk-5f3a9-inside");
    Log::addSecret("");  // ignored: it would mask everything
    Log::log("GET http://h/x?tk=tk-5f3a9&n=1");
    Log::error("key AK-long-key-with-tk-5f3a9-inside failed");
    Log::log("plain line");
    Log::removeSecret("tk-5f3a9");
    Log::log("tk-5f3a9 again");

    auto lines = memory.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "GET http://h/x?tk=***&n=1");
    EXPECT_EQ(lines[1].text, "key *** failed");
    EXPECT_EQ(lines[2].text, "plain line");
    EXPECT_EQ(lines[3].text, "tk-5f3a9 again");
}

TEST_F(LogTest, ValuesAfterSecretKeysAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    };
    // No secret is registered here, so only the key before a value decides, in upper or lower
    // case. A quoted value runs to its closing quote, spaces included, also when the quotes are
    // escaped; a bare one ends at a blank or &. A key without = or : after it is plain text, and a
    // longer word such as tokens is no key.
    const Case cases[] = {
        {"reqEat>>> token=abc123&num=3", "reqEat>>> token=***&num=3"},
        {R"({"code":200,"data":{"token":"eyJhb.c","level":"3"}})",
         R"({"code":200,"data":{"token":"***","level":"3"}})"},
        {R"('token' : 'x y')", R"('token' : '***')"},
        {R"(parameters={\"token\":\"abc\",\"type\":5})", R"(parameters={\"token\":\"***\",\"type\":5})"},
        {"BaiduToken: 24.abc.def rest", "BaiduToken: *** rest"},
        {"client_Secret=xyz APP_SECRET=q", "client_Secret=*** APP_SECRET=***"},
        {"Authorization: Bearer k-123", "Authorization: Bearer ***"},
        {R"("access_token":"a","api_key":"b")", R"("access_token":"***","api_key":"***")"},
        // Not credentials: left alone.
        {"token invalid value", "token invalid value"},
        {"token: null", "token: null"},
        {R"({"token":""})", R"({"token":""})"},
        {"tokens=5 tokenizer=x", "tokens=5 tokenizer=x"},
        {"access the api of tulin tts is fail", "access the api of tulin tts is fail"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecretMasker::shared().mask(c.in), c.out) << c.in;
}

TEST_F(LogTest, LoggingFromManyThreadsLosesNothing) {
    MemoryLogSink memory;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Log::log("thread ", t, " line ", i);
        });
    // Sinks come and go meanwhile.
    for (int i = 0; i < 50; ++i) Log::removeSink(Log::addSink([](LogLevel, const std::string&) {}));
    // Joining comes before the count, so all 4 * 200 = 800 lines are in.
    for (auto& th : threads) th.join();
    EXPECT_EQ(memory.lines().size(), 800u);
}

TEST_F(EventLogTest, RecordsCarryTimeKindAndFieldsInOrder) {
    double now = 1.5;
    // The clock reads now by reference, so setting the variable moves the time of later records:
    // toast is stamped 1.5, motion 2.25.
    EventLog events([&] { return now; });
    events.record("toast", {{"text", "能量不足"}});
    now = 2.25;
    // A field named kind must not replace the record's own kind; it is dropped, as the expected
    // dump shows.
    events.record("motion", {{"path", "player1-5/P1"}, {"state", "happy-hello"}, {"kind", "ignored"}});
    events.record("scene", Json("officalScene"));

    auto all = events.records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].dump(), R"({"t":1.5,"kind":"toast","text":"能量不足"})");
    EXPECT_EQ(all[1].dump(), R"({"t":2.25,"kind":"motion","path":"player1-5/P1","state":"happy-hello"})");
    EXPECT_EQ(all[2]["value"], "officalScene");
    EXPECT_EQ(events.count("toast"), 1u);
    EXPECT_EQ(events.ofKind("motion").size(), 1u);
    EXPECT_EQ(events.last("motion")->at("state"), "happy-hello");
    EXPECT_FALSE(events.last("say"));
    events.clear();
    EXPECT_TRUE(events.records().empty());
}

TEST_F(EventLogTest, FileGetsOneFlushedLinePerRecord) {
    auto path =
        (std::filesystem::temp_directory_path() / ("pibo_events_" + std::to_string(::getpid()) + ".jsonl")).string();
    EventLog events([] { return 0.5; });
    events.record("before", {});  // before a file is open: memory only
    ASSERT_TRUE(events.openFile(path));
    events.record("say", {{"text", "你好"}});
    events.record("hide", {{"path", "Canvas/BlackLayer"}});
    // 0xff never occurs in valid UTF-8. The line must still come out as JSON that parses; what
    // becomes of the byte is left open below.
    events.record("text", {{"text", std::string("bad \xff byte")}});
    // Read while the log is still open: every line is already on disk.
    auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"t":0.5,"kind":"say","text":"你好"})");
    EXPECT_EQ(Json::parse(lines[1])["path"], "Canvas/BlackLayer");
    EXPECT_TRUE(parseJson(lines[2]));
    events.closeFile();
    std::filesystem::remove(path);
    EXPECT_FALSE(events.openFile("/nonexistent-dir/x/events.jsonl"));
}

TEST_F(EventLogTest, TheFileRotatesBySizeKeepingTheNewestOldFiles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pibo_rotate_" + std::to_string(::getpid()));
    struct Case {
        size_t maxBytes;
        int keep;
        int oldFiles;  // PATH.1 to PATH.oldFiles exist afterwards
    };
    // Three lines fit into 100 bytes and a fourth does not, so the first two rows rotate
    // repeatedly; with keep 0 no old file may remain. All twenty lines fit into 1000 bytes, and a
    // limit of 0 turns rotation off, so the last two rows end with a single file.
    for (const Case c : {Case{100, 2, 2}, Case{100, 0, 0}, Case{1000, 3, 0}, Case{0, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.maxBytes) + " bytes, keep " + std::to_string(c.keep));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string path = (dir / "events.jsonl").string();
        EventLog events([] { return 0.5; });
        ASSERT_TRUE(events.openFile(path));
        events.setRotation(c.maxBytes, c.keep);
        for (int i = 0; i < 20; ++i) events.record("n", {{"i", i}});  // 29 or 30 bytes a line
        events.closeFile();
        // Oldest first: the kept lines follow one another and end with the newest.
        std::vector<int> seen;
        // Higher numbers are older, and 0 stands for the current file. Starting at keep + 1 also
        // checks that nothing beyond the kept files exists: for keep 2, .3 must be absent.
        for (int k = c.keep + 1; k >= 0; --k) {
            const std::string f = k ? path + "." + std::to_string(k) : path;
            EXPECT_EQ(fs::exists(f), k == 0 || k <= c.oldFiles) << f;
            if (!fs::exists(f)) continue;
            if (c.maxBytes) {
                EXPECT_LE(fs::file_size(f), c.maxBytes) << f;
            }
            for (auto& l : readLines(f)) seen.push_back(Json::parse(l)["i"].get<int>());
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 19);
        // The first number may be above 0, since rotation drops the oldest lines, but no line may
        // be lost or doubled in between.
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
        if (c.maxBytes == 0 || c.maxBytes == 1000) {
            EXPECT_EQ(seen.size(), 20u);
        }
    }
    fs::remove_all(dir);
}

TEST_F(EventLogTest, SecretsAreMaskedInRecordsAndFile) {
    auto path =
        (std::filesystem::temp_directory_path() / ("pibo_events_m_" + std::to_string(::getpid()) + ".jsonl")).string();
    SecretMasker::shared().addSecret("tk-777");
    EventLog events;
    ASSERT_TRUE(events.openFile(path));
    // tk-777 is registered and masked by its value. other-token and tt9 are not, so they can only
    // be found through the key token: as the first of a two-element array, and inside JSON held in
    // a string.
    events.record("http", {{"method", "POST"},
                           {"url", "http://h/api?token=tk-777"},
                           {"fields", Json::array({Json::array({"token", "other-token"}), Json::array({"num", "3"})})},
                           {"form", {{"token", "tk-777"}, {"parameters", R"({"token":"tt9","ltime":1})"}}}});
    // The key's name is itself a value here: value is masked because key holds "token". The next
    // record is the contrast, where the value must stay the number 2.
    events.record("setting", {{"key", "token"}, {"value", "fresh-token"}});
    events.record("setting", {{"key", "BgImgType"}, {"value", 2}});

    auto http = events.ofKind("http")[0];
    EXPECT_EQ(http["url"], "http://h/api?token=***");
    EXPECT_EQ(http["fields"].dump(), R"([["token","***"],["num","3"]])");
    EXPECT_EQ(http["form"]["token"], "***");
    EXPECT_EQ(http["form"]["parameters"], R"({"token":"***","ltime":1})");
    auto settings = events.ofKind("setting");
    EXPECT_EQ(settings[0]["value"], "***");
    EXPECT_EQ(settings[1]["value"], 2);

    std::ifstream in(path);
    std::string file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(file.find("tk-777"), std::string::npos);
    EXPECT_EQ(file.find("other-token"), std::string::npos);
    EXPECT_EQ(file.find("fresh-token"), std::string::npos);
    EXPECT_EQ(file.find("tt9"), std::string::npos);
    events.closeFile();
    std::filesystem::remove(path);
}

TEST_F(EventLogTest, LongTextsAreCutAndSayHowLongTheyWere) {
    EventLog events;
    const std::string cjk = "你好";  // 3 bytes a character: a cut must not split one
    struct Case {
        const char* name;
        std::string text;
        std::string kept;  // empty: kept whole
    };
    // The limit is inclusive. One byte more and only the first kKeptText bytes stay, followed by
    // the length of the original text, not of the cut one.
    const std::vector<Case> cases = {
        {"at the limit", std::string(EventLog::kLongText, 'a'), ""},
        {"one byte over", std::string(EventLog::kLongText + 1, 'b'),
         std::string(EventLog::kKeptText, 'b') + "... (" + std::to_string(EventLog::kLongText + 1) + " bytes)"},
        {"a large payload", std::string(1800000, 'c'), std::string(EventLog::kKeptText, 'c') + "... (1800000 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.record("host_message",
                      {{"payload", c.text}, {"fields", Json::array({Json::array({"speech", c.text})})}});
        auto rec = *events.last("host_message");
        const std::string want = c.kept.empty() ? c.text : c.kept;
        EXPECT_EQ(rec["payload"], want);
        EXPECT_EQ(rec["fields"][0][1], want) << "nested fields too";
        EXPECT_EQ(rec["fields"][0][0], "speech");
    }
    std::string text;
    while (text.size() <= EventLog::kLongText) text += cjk;
    events.record("say", {{"text", text}});
    const std::string cut = events.last("say")->at("text");
    // These characters take 3 bytes, so a cut inside one would leave a remainder of 1 or 2 before
    // the dots.
    EXPECT_EQ(cut.substr(0, cut.find("...")).size() % 3, 0u) << "whole characters only";
    EXPECT_NE(cut.find("(" + std::to_string(text.size()) + " bytes)"), std::string::npos);
}
