/*
 * Reads the JSON configuration, checks the types of the keys it knows and hands out values with
 * "{backend}" filled in. load parses and validates first and passes the result to loadJson only
 * when both succeed, so a refused file leaves the current settings untouched. loadJson replaces
 * root_ and registers the credentials with the log's masking, without validating. The getters look
 * into root_ on each call, and the placeholder is replaced at that moment, not at load time.
 */
#include "app/frame/AppConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/Log.h"

namespace pibo {

namespace {
// Returns a copy with the placeholder replaced in every string value, at any depth: with backend
// "B", "{backend}/x" becomes "B/x".
Json substitute(const Json& j, const std::string& backend) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        const std::string key = "{backend}";
        // The search resumes behind the inserted text, so a backend that itself contained the
        // placeholder could not loop for ever.
        for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + backend.size()))
            s.replace(p, key.size(), backend);
        return s;
    }
    if (j.is_array() || j.is_object()) {
        Json out = j;
        // Only values are rewritten; the keys of an object stay as they are.
        for (auto it = out.begin(); it != out.end(); ++it) *it = substitute(*it, backend);
        return out;
    }
    return j;
}

enum class Kind { String, Bool, Integer, Object, StringList };

// Every key the program reads, with the type it must have. Unknown keys are left alone.
struct KeySpec {
    const char* section;  // null: top level
    const char* key;
    Kind kind;
};
// validate walks this table from the top and reports the first mismatch. A key missing from the
// table is accepted with any type.
const KeySpec kKnownKeys[] = {
    {nullptr, "platform", Kind::String},
    {nullptr, "dataDir", Kind::String},
    {nullptr, "isUseASLogin", Kind::Bool},
    {nullptr, "cacheKey", Kind::String},
    {nullptr, "urlData", Kind::Object},
    {"urlData", "appUrls", Kind::StringList},
    {"urlData", "ExpUrls", Kind::StringList},
    {"urlData", "apiUrls", Kind::StringList},
    {"urlData", "apiNewUrls", Kind::StringList},
    {nullptr, "hosts", Kind::Object},
    {"hosts", "main", Kind::String},
    {"hosts", "second", Kind::String},
    {nullptr, "tuling", Kind::Object},
    {"tuling", "chatUrl", Kind::String},
    {"tuling", "ttsUrl", Kind::String},
    {"tuling", "asrUrl", Kind::String},
    {"tuling", "ak", Kind::String},
    {"tuling", "secret", Kind::String},
    {"tuling", "uid", Kind::String},
    {"tuling", "tts", Kind::Integer},
    {"tuling", "tone", Kind::Integer},
    {"tuling", "volume", Kind::Integer},
    {"tuling", "flag", Kind::Integer},
    {"tuling", "type", Kind::Integer},
    {nullptr, "qianfan", Kind::Object},
    {"qianfan", "conversationUrl", Kind::String},
    {"qianfan", "runsUrl", Kind::String},
    {"qianfan", "apiKey", Kind::String},
    {"qianfan", "appId", Kind::String},
    {nullptr, "youdao", Kind::Object},
    {"youdao", "ttsUrl", Kind::String},
    {nullptr, "baidu", Kind::Object},
    {"baidu", "tokenUrl", Kind::String},
    {"baidu", "asrUrl", Kind::String},
    {"baidu", "grant_Type", Kind::String},
    {"baidu", "apiKey", Kind::String},
    {"baidu", "secretKey", Kind::String},
    {nullptr, "calendar", Kind::Object},
    {"calendar", "url", Kind::String},
    {"calendar", "appKey", Kind::String},
    {"calendar", "sign", Kind::String},
    {nullptr, "bundles", Kind::Object},
    {"bundles", "url", Kind::String},
    {nullptr, "host", Kind::Object},
    {"host", "token", Kind::String},
    {"host", "versionName", Kind::String},
    {"host", "deviceId", Kind::String},
    {"host", "browser", Kind::String},
};

// Each text carries its article, as it is placed straight after "expected" in the message.
const char* kindName(Kind k) {
    switch (k) {
    case Kind::String: return "a string";
    case Kind::Bool: return "true or false";
    case Kind::Integer: return "a whole number";
    case Kind::Object: return "an object";
    case Kind::StringList: return "a list of strings";
    }
    return "?";
}

bool hasKind(const Json& v, Kind k) {
    switch (k) {
    case Kind::String: return v.is_string();
    case Kind::Bool: return v.is_boolean();
    // Tells numbers apart by how they are written: 5 passes, 5.0 is a float and does not.
    case Kind::Integer: return v.is_number_integer();
    case Kind::Object: return v.is_object();
    case Kind::StringList:
        // An empty list passes; a single element that is no string fails the whole list.
        return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
    }
    return false;
}

// "the number 5", "an array", ...: what a value is, with a short sample of scalars.
std::string describe(const Json& v) {
    auto sample = [&] {
        // The replace handler matters: by default dump throws on invalid UTF-8, and describing a
        // bad value would then fail itself.
        std::string d = v.dump(-1, ' ', false, Json::error_handler_t::replace);
        return d.size() > 40 ? d.substr(0, 40) + "..." : d;
    };
    if (v.is_null()) return "null";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return "the number " + sample();
    if (v.is_string()) return "the string " + sample();
    if (v.is_array()) {
        // Names the first element that breaks the list, so ["a", 5] gives "a list holding the
        // number 5".
        for (auto& e : v)
            if (!e.is_string()) return "a list holding " + describe(e);
        return "a list";
    }
    return "an object";
}

std::string lineAndColumn(const std::string& text, size_t byte) {
    // The parser counts from 1 and points at the last character it read.
    const size_t at = std::min(byte > 0 ? byte - 1 : 0, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a
            // two-byte letter takes one column.
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's own reason without its prefix and position.
std::string parseReason(const std::string& what) {
    const std::string marker = "column ";
    auto at = what.find(marker);
    if (at != std::string::npos) {
        auto colon = what.find(": ", at);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    auto bracket = what.find("] ");
    return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

}  // namespace

std::string AppConfig::validate(const Json& j) {
    if (!j.is_object())
        return std::string("expected a JSON object at the top, found ") + (j.is_array() ? "a list" : describe(j));
    for (const KeySpec& known : kKnownKeys) {
        const Json* parent = &j;
        if (known.section) {
            auto s = j.find(known.section);
            if (s == j.end() || !s->is_object()) continue;  // the section itself is checked on its own
            parent = &*s;
        }
        auto v = parent->find(known.key);
        // An absent key is no error, since the getters have defaults; only a present value of the
        // wrong type is reported.
        if (v == parent->end() || hasKind(*v, known.kind)) continue;
        const std::string name = known.section ? std::string(known.section) + "." + known.key : std::string(known.key);
        return "key \"" + name + "\": expected " + kindName(known.kind) + ", found " + describe(*v);
    }
    // The table above has already made sure that a present platform is a string, so only its value
    // is left to check.
    if (auto p = j.find("platform"); p != j.end() && *p != "android" && *p != "desktop")
        return "key \"platform\": expected \"android\" or \"desktop\", found " + describe(*p);
    // An empty text means valid, and load tests for exactly that.
    return {};
}

// The result is not looked at here; a caller that needs the reason for a refusal calls load with
// `error`.
AppConfig::AppConfig() { load(std::string(PIBO_CONFIG_DIR) + "/app.json"); }

bool AppConfig::load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    // Asked separately because on some systems a directory opens like a file and fails only on
    // reading. With ec the test reports trouble without throwing.
    if (std::filesystem::is_directory(path, ec)) return fail("cannot read the config " + path + ": it is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the config " + path + ": " + std::strerror(errno));
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    Json j;
    try {
        // The last two arguments make the parser throw on bad input, which the catch below relies
        // on, and skip comments, so the file may contain them.
        j = Json::parse(text, nullptr, true, true);
    } catch (const Json::parse_error& e) {
        return fail("config " + path + ": invalid JSON at " + lineAndColumn(text, e.byte) + ": " +
                    parseReason(e.what()));
    }
    // Has to precede loadJson, which overwrites the current settings.
    if (std::string problem = validate(j); !problem.empty()) return fail("config " + path + ": " + problem);
    loadJson(std::move(j));
    return true;
}

void AppConfig::loadJson(Json j) {
    root_ = std::move(j);
    // Reads root_, so it must follow the assignment.
    registerSecrets();
}

void AppConfig::registerSecrets() const {
    // Service credentials must never show in a log line, whatever section they sit in.
    static const char* kSecretKeys[] = {"ak",  "secret", "apiKey", "appSecret", "clientSecret", "client_Secret",
                                        "key", "appKey", "appId",  "token",     "cacheKey",     "secretKey",
                                        "sign"};
    // A std::function rather than a plain lambda, because it calls itself to go down into nested
    // objects.
    std::function<void(const Json&)> walk = [&](const Json& j) {
        if (!j.is_object()) return;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it->is_object()) {
                walk(*it);
                continue;
            }
            if (!it->is_string()) continue;
            // Values under six bytes are not registered: something as short as "1234" easily turns
            // up in ordinary log text.
            for (const char* k : kSecretKeys)
                if (it.key() == k && it->get<std::string>().size() >= 6) engine::Log::addSecret(it->get<std::string>());
        }
    };
    walk(root_);
}

// Gives a copy with the placeholder filled in, so changing it does not touch the stored settings.
// A missing section is an empty object.
Json AppConfig::section(const std::string& name) const {
    auto it = root_.find(name);
    if (it == root_.end()) return Json::object();
    return substitute(*it, backend_);
}

// A missing section, a missing key and a value that is no string all give def, which is returned
// as passed, without filling in the placeholder.
std::string AppConfig::str(const std::string& sec, const std::string& key, const std::string& def) const {
    auto s = root_.find(sec);
    if (s == root_.end() || !s->is_object()) return def;
    auto v = s->find(key);
    if (v == s->end() || !v->is_string()) return def;
    return resolve(v->get<std::string>());
}

std::string AppConfig::resolve(const std::string& raw) const {
    // Wrapped as a JSON string so that single values follow the same replacement rule as whole
    // sections.
    return substitute(Json(raw), backend_).get<std::string>();
}

// value() covers a missing key but throws on a stored type that does not fit; for files read by
// load, validate has ruled that out. This getter and the three below return the stored value
// without filling in the placeholder.
std::string AppConfig::platform() const { return root_.value("platform", std::string("android")); }

std::string AppConfig::dataDir() const { return root_.value("dataDir", std::string("data")); }

std::string AppConfig::cacheKey() const { return root_.value("cacheKey", std::string()); }

bool AppConfig::isUseASLogin() const { return root_.value("isUseASLogin", true); }

}  // namespace pibo
