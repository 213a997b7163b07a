/*
 * Checks that JSON text is read into plain structs and written back, and how the loose parse,
 * number and text helpers treat odd input. A struct names its members once in a fields(v)
 * template, which serves both reading and writing. A read hands back a report beside the record,
 * and the tests compare the two: a mismatch must show in the report while the field keeps its
 * default. Conversions belong to a mapper object, so tests build their own, except the one on the
 * shared global mapper.
 */
#include <gtest/gtest.h>

#include "engine/json/Json.h"
#include "engine/json/JsonMapper.h"

using namespace engine;

namespace {

struct Item {
    std::string title;
    int id = 0;
    template <class V>
    void fields(V& v) {
        v("title", title);
        v("id", id);
    }
};

// The defaults -1 and "unset" differ from 0 and the empty string, so a test can tell a field that
// was left alone from one that was read as zero or empty.
struct Data {
    std::string hp = "unset";
    std::string level;
    int isBind = -1;
    int64_t memberId = -1;
    double ratio = 0;
    bool vip = false;
    std::vector<std::string> h5list3;
    std::vector<Item> h5list;
    std::optional<std::string> token;
    Json extra;
    template <class V>
    void fields(V& v) {
        // The order of these calls fixes the order of keys in written output. The write test
        // compares exact text, so moving a call breaks it.
        v("hp", hp);
        v("level", level);
        v("isBind", isBind);
        v("memberId", memberId);
        v("ratio", ratio);
        v("vip", vip);
        v("h5list3", h5list3);
        v("h5list", h5list);
        v("token", token);
        v("extra", extra);
    }
};

struct Reply {
    int code = 0;
    std::string msg;
    Data data;
    template <class V>
    void fields(V& v) {
        v("code", code);
        v("msg", msg);
        v("data", data);
    }
};

// One member for each type the conversions aim at. No row below uses -1 or "default" as input, so
// seeing them means the field was not touched.
struct One {
    int i = -1;
    int64_t l = -1;
    std::string s = "default";
    template <class V>
    void fields(V& v) {
        v("i", i);
        v("l", l);
        v("s", s);
    }
};

}  // namespace

// Each registered conversion turns a mismatch into a value; without it the field keeps its
// default and the problem is reported.
TEST(JsonMapper, ConversionsApplyOnlyOnceRegistered) {
    struct Case {
        const char* json;
        // True when a mapper without conversions must refuse the row. The members after it give
        // the whole record, so keys absent from the text are checked too.
        bool needsConversion;
        int i;
        int64_t l;
        const char* s;
    };
    // 5000000000 does not fit an int: 5000000000 - 4294967296 = 705032704 is what its low 32 bits
    // hold. 9000000000 needs no conversion because it already takes 64 bits, while 7 does.
    const Case cases[] = {
        {R"({"i": 5000000000})", true, 705032704, -1, "default"},  // narrowed to the low 32 bits
        {R"({"i": -3})", false, -3, -1, "default"},
        {R"({"l": 7})", true, -1, 7, "default"},  // widened
        {R"({"l": 9000000000})", false, -1, 9000000000LL, "default"},
        {R"({"s": true})", true, -1, -1, "True"},
        {R"({"s": false})", true, -1, -1, "False"},
        {R"({"s": 12})", false, -1, -1, "12"},  // numbers read as their text always
        {R"({"s": 2.5})", false, -1, -1, "2.5"},
        {R"({"s": "x"})", false, -1, -1, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonMapper bare;
        One without;
        auto r1 = bare.read(c.json, without);
        EXPECT_EQ(r1.ok(), !c.needsConversion);
        if (c.needsConversion) {
            EXPECT_EQ(without.i, -1);
            EXPECT_EQ(without.l, -1);
            EXPECT_EQ(without.s, "default");
        }

        JsonMapper full;
        full.registerStandardConversions();
        One with;
        auto r2 = full.read(c.json, with);
        EXPECT_TRUE(r2.ok()) << (r2.problems.empty() ? "" : r2.problems[0]);
        EXPECT_EQ(with.i, c.i);
        EXPECT_EQ(with.l, c.l);
        EXPECT_EQ(with.s, c.s);
    }
}

TEST(JsonMapper, ReadsNestedRecordAndReportsMismatchesWithoutThrowing) {
    JsonMapper mapper;
    // Needed for memberId: 42 is small, and an int64_t member takes a small number only by
    // widening, as the row with l = 7 shows.
    mapper.registerStandardConversions();
    const char* text = R"({
        "code": 200, "msg": "ok",
        "data": {
            "hp": "80", "level": "3", "isBind": "yes", "memberId": 42, "ratio": 1,
            "vip": "no", "h5list3": ["a", "b"],
            "h5list": [{"title": "t1", "id": 1}, {"title": 5, "id": "x"}, null],
            "token": "tk", "extra": {"k": [1, 2]}, "unknown": 1
        }
    })";
    Reply reply;
    auto report = mapper.read(text, reply);

    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(reply.code, 200);
    EXPECT_EQ(reply.data.hp, "80");
    EXPECT_EQ(reply.data.level, "3");
    EXPECT_EQ(reply.data.isBind, -1);  // "yes" is no int: kept
    EXPECT_EQ(reply.data.memberId, 42);
    EXPECT_DOUBLE_EQ(reply.data.ratio, 1.0);
    EXPECT_FALSE(reply.data.vip);
    EXPECT_EQ(reply.data.h5list3, (std::vector<std::string>{"a", "b"}));
    // The null element takes a slot too and adds no problem. The size must be asserted, since the
    // next lines index into the list.
    ASSERT_EQ(reply.data.h5list.size(), 3u);
    EXPECT_EQ(reply.data.h5list[0].title, "t1");
    EXPECT_EQ(reply.data.h5list[1].title, "5");
    EXPECT_EQ(reply.data.h5list[1].id, 0);
    EXPECT_EQ(reply.data.token.value_or(""), "tk");
    EXPECT_EQ(reply.data.extra.dump(), R"({"k":[1,2]})");
    // Comparing the whole list also proves that the unknown key, the number read as title and the
    // integer read as ratio raise no problem, and that reading goes on after a mismatch.
    EXPECT_EQ(report.problems, (std::vector<std::string>{"data.isBind: expected int, got string",
                                                         "data.vip: expected boolean, got string",
                                                         "data.h5list[1].id: expected int, got string"}));
}

TEST(JsonMapper, BadTextLeavesRecordAlone) {
    JsonMapper mapper;
    for (const char* text : {"", "<html>502</html>", "{\"code\": 200", "SUCCESS"}) {
        SCOPED_TRACE(text);
        Reply reply;
        reply.msg = "before";
        auto report = mapper.read(text, reply);
        EXPECT_FALSE(report.parsed);
        EXPECT_FALSE(report.ok());
        EXPECT_EQ(reply.msg, "before");
    }
    // A JSON value of the wrong shape at the top is reported too.
    Reply reply;
    auto report = mapper.read("[1,2]", reply);
    EXPECT_TRUE(report.parsed);
    EXPECT_FALSE(report.ok());
}

TEST(JsonMapper, GlobalMapperHasNoConversionsUntilRegistered) {
    auto& g = JsonMapper::global();
    g.clearConversions();
    One a;
    EXPECT_FALSE(g.read(R"({"s": true})", a).ok());
    EXPECT_EQ(a.s, "default");
    g.registerStandardConversions();
    EXPECT_TRUE(g.hasConversion(JsonConversion::BoolToString));
    One b;
    EXPECT_TRUE(g.read(R"({"s": true})", b).ok());
    EXPECT_EQ(b.s, "True");
    // Leaves the shared mapper bare for later tests. The checks above are EXPECT, not ASSERT, so a
    // failed one still gets here.
    g.clearConversions();
}

TEST(JsonMapper, WritesRecordsInDeclarationOrder) {
    Reply r;
    r.code = 200;
    r.data.hp = "10";
    r.data.h5list = {{"t", 2}};
    Json j = JsonMapper::write(r);
    EXPECT_EQ(j.dump(), R"({"code":200,"msg":"","data":{"hp":"10","level":"","isBind":-1,"memberId":-1,"ratio":0.0,)"
                        R"("vip":false,"h5list3":[],"h5list":[{"title":"t","id":2}],"token":null,"extra":null}})");
    // What is written reads back the same (the small 64-bit value needs the widening).
    Reply back;
    JsonMapper mapper;
    mapper.registerStandardConversions();
    EXPECT_TRUE(mapper.read(j, back).ok());
    EXPECT_EQ(JsonMapper::write(back), j);
}

TEST(JsonHelpers, ParseNeverThrowsAndKeepsKeyOrder) {
    std::string error;
    EXPECT_FALSE(parseJson("{\"a\":", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(parseJson("data:{\"answer\":1}"));
    auto j = parseJson(R"({"z":1,"a":{"y":2,"b":3}})");
    ASSERT_TRUE(j);
    EXPECT_EQ(j->dump(), R"({"z":1,"a":{"y":2,"b":3}})");
}

// Nesting is bounded: at the limit the text reads, past it the parse stops at once with a reason,
// however long the text (megabytes of "[" cost neither time nor memory).
TEST(JsonHelpers, ParseRefusesNestingPastTheLimit) {
    // Objects need a key at each level, arrays only the bracket: depth 2 with '{' and inner 1
    // gives {"k":{"k":1}}.
    auto nested = [](size_t depth, char open, char close, const std::string& inner) {
        std::string s;
        for (size_t i = 0; i < depth; ++i) s += open == '{' ? std::string("{\"k\":") : std::string(1, open);
        s += inner;
        s += std::string(depth, close);
        return s;
    };
    struct Case {
        std::string text;
        bool ok;
        std::string reason;  // part of the error when refused
    };
    // Both shapes are tried exactly at the limit and one past it. The 4194304 open brackets are
    // never closed, yet the error must name the depth, not the missing end; "[1,2" is shallow and
    // must fail as plain bad syntax.
    const std::vector<Case> cases = {
        {nested(kMaxJsonDepth, '[', ']', "1"), true, ""}, {nested(kMaxJsonDepth + 1, '[', ']', "1"), false, "deeper"},
        {nested(kMaxJsonDepth, '{', '}', "1"), true, ""}, {nested(kMaxJsonDepth + 1, '{', '}', "1"), false, "deeper"},
        {std::string(4 << 20, '['), false, "deeper"},     {"[1,2", false, "parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        auto j = parseJson(c.text, &error);
        EXPECT_EQ(j.has_value(), c.ok);
        EXPECT_EQ(parseJsonOrDiscarded(c.text).is_discarded(), !c.ok);
        if (!c.ok) EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(JsonHelpers, LenientNumbers) {
    struct Case {
        const char* json;
        std::optional<double> number;
        std::optional<long long> integer;
    };
    // Integers are cut toward zero, so -7.9 gives -7. 9007199254740993 is 2^53 + 1, which a double
    // rounds to 9007199254740992, so lenientInteger must not take whole numbers through a double.
    // 1e300 is a number but exceeds long long, so it has no integer. Apart from blanks around it,
    // text must be a number from end to end.
    const Case cases[] = {
        {"3", 3, 3},
        {"\"3\"", 3, 3},
        {"7.9", 7.9, 7},
        {"\"7.9\"", 7.9, 7},
        {"-7.9", -7.9, -7},
        {"\" 4 \"", 4, 4},
        {"\"1e2\"", 100, 100},
        {"9007199254740993", 9007199254740992.0, 9007199254740993LL},  // integers stay exact
        {"\"9007199254740993\"", 9007199254740992.0, 9007199254740993LL},
        {"\"\"", std::nullopt, std::nullopt},
        {"\"abc\"", std::nullopt, std::nullopt},
        {"\"3abc\"", std::nullopt, std::nullopt},
        {"\"nan\"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
        {"1e300", 1e300, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Json j = Json::parse(c.json);
        EXPECT_EQ(lenientNumber(j), c.number);
        EXPECT_EQ(lenientInteger(j), c.integer);
    }
    Json obj = Json::parse(R"({"power": "4.0", "levelUp": 55.5, "bad": "x"})");
    EXPECT_EQ(lenientInteger(obj, "power", -1), 4);
    EXPECT_DOUBLE_EQ(lenientNumber(obj, "levelUp", -1), 55.5);
    EXPECT_EQ(lenientInteger(obj, "bad", -1), -1);
    EXPECT_EQ(lenientInteger(obj, "missing", -1), -1);
    EXPECT_EQ(lenientInteger(Json::array(), "power", -1), -1);
}

TEST(JsonHelpers, TextOfScalars) {
    EXPECT_EQ(jsonText(Json("a")), "a");
    EXPECT_EQ(jsonText(Json(12)), "12");
    // A whole double loses its fraction here, unlike in dump(), which writes 0.0 in the record
    // test above.
    EXPECT_EQ(jsonText(Json(100.0)), "100");
    EXPECT_EQ(jsonText(Json(0.1)), "0.1");
    EXPECT_EQ(jsonText(Json(true)), "True");
    EXPECT_EQ(jsonText(Json(nullptr)), "");
    EXPECT_EQ(jsonText(Json::parse("[1]")), "[1]");
}
