/*
 * Turns the JSON of a chat reply into a Root, or into nothing if any part of it doesn't fit. Each
 * record has a table from key to a reader that checks the value's type and stores it; Read and
 * readFunc walk the keys received and stop at the first unknown key or refused value. Absent keys
 * are no error and leave the field's default.
 */
#include "app/conversation/AiWiFiRes.h"
#include "engine/json/Json.h"

#include <functional>
#include <map>

namespace pibo::AiWiFiRes {

namespace {

// The readers return whether the value is acceptable, not whether one was stored: null passes and
// leaves the string unset.
bool readStr(const Json& v, std::optional<std::string>& out) {
    if (v.is_null()) return out.reset(), true;
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}
bool readInt(const Json& v, int& out) {
    if (v.is_null()) return true;
    // Only whole JSON numbers pass: 200 is read, while 200.0 and "200" are refused.
    if (!v.is_number_integer()) return false;
    const auto n = v.get<long long>();
    // Checked before narrowing, so 3000000000 is refused instead of wrapping to a negative int.
    if (n < INT32_MIN || n > INT32_MAX) return false;
    out = int(n);
    return true;
}
bool readList(const Json& v, std::vector<std::string>& out) {
    if (v.is_null()) return true;
    if (!v.is_array()) return false;
    for (auto& e : v) {
        // Entries before a bad one are already in the list, which does no harm as the caller then
        // drops the whole record.
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

std::optional<Func> readFunc(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    Func f;
    // Built anew at each call because the lambdas write into this call's local record. Keys match
    // by exact spelling, so "volume" would be unknown here and refuse the record.
    const std::map<std::string, std::function<bool(const Json&)>> keys = {
        {"title", [&](const Json& v) { return readStr(v, f.title); }},
        {"author", [&](const Json& v) { return readStr(v, f.author); }},
        {"singer", [&](const Json& v) { return readStr(v, f.singer); }},
        {"originalTitle", [&](const Json& v) { return readStr(v, f.originalTitle); }},
        {"originalSinger", [&](const Json& v) { return readStr(v, f.originalSinger); }},
        {"originalAuthor", [&](const Json& v) { return readStr(v, f.originalAuthor); }},
        {"tip", [&](const Json& v) { return readStr(v, f.tip); }},
        {"url", [&](const Json& v) { return readStr(v, f.url); }},
        {"animal", [&](const Json& v) { return readStr(v, f.animal); }},
        {"ArbitraryText", [&](const Json& v) { return readStr(v, f.ArbitraryText); }},
        {"intentName", [&](const Json& v) { return readStr(v, f.intentName); }},
        {"volumn", [&](const Json& v) { return readInt(v, f.volumn); }},
        {"operate", [&](const Json& v) { return readInt(v, f.operate); }},
        {"duration", [&](const Json& v) { return readInt(v, f.duration); }},
        {"id", [&](const Json& v) { return readInt(v, f.id); }},
        {"operateState", [&](const Json& v) { return readInt(v, f.operateState); }},
        {"isPlay", [&](const Json& v) { return readInt(v, f.isPlay); }},
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto k = keys.find(it.key());
        if (k == keys.end() || !k->second(it.value())) return std::nullopt;
    }
    return f;
}

}  // namespace

// Text that isn't JSON gives the same empty result as a reply of the wrong shape, so callers have
// one failure to handle.
std::optional<Root> Root::Read(const std::string& text) {
    Json j = engine::parseJsonOrDiscarded(text);
    if (j.is_discarded()) return std::nullopt;
    return Read(j);
}

std::optional<Root> Root::Read(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    Root r;
    const std::map<std::string, std::function<bool(const Json&)>> keys = {
        {"code", [&](const Json& v) { return readInt(v, r.code); }},
        {"err", [&](const Json& v) { return readStr(v, r.err); }},
        {"tts", [&](const Json& v) { return readStr(v, r.tts); }},
        {"asr", [&](const Json& v) { return readStr(v, r.asr); }},
        {"nlp", [&](const Json& v) { return readList(v, r.nlp); }},
        {"token", [&](const Json& v) { return readStr(v, r.token); }},
        {"end", [&](const Json& v) { return readStr(v, r.end); }},
        {"golbalId", [&](const Json& v) { return readStr(v, r.golbalId); }},
        {"action", [&](const Json& v) { return readInt(v, r.action); }},
        {"emotion", [&](const Json& v) { return readInt(v, r.emotion); }},
        {"ver", [&](const Json& v) { return readStr(v, r.ver); }},
        {"func",
         [&](const Json& v) {
             // A null "func" is a reply without a payload. Any other value must read as a Func, so
             // {"code":200,"func":{"id":7}} gives id 7 and duration 0, while "func":[] rejects the
             // whole reply.
             if (v.is_null()) return true;
             r.func = readFunc(v);
             return r.func.has_value();
         }},
        {"url", [&](const Json& v) { return readList(v, r.url); }},
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto k = keys.find(it.key());
        if (k == keys.end() || !k->second(it.value())) return std::nullopt;
    }
    return r;
}

}  // namespace pibo::AiWiFiRes
