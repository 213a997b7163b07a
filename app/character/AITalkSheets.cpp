/*
 * Fills three text tables from one JSON asset and hands out random reaction lines by key. Init
 * empties the tables, reads the file, then checks and fills each table by itself, so one bad entry
 * or missing list does not cost the others. Number and name of a key are checked against the table
 * kept here. A lookup before Init, or after a failed one, finds no lines and returns an empty
 * text.
 */
#include "app/character/AITalkSheets.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneLoader.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"

namespace pibo {

namespace {

struct KeyName {
    AITalkKey key;
    const char* name;
};
// Keep this in step with the enum: Init skips the entry of an enumerator that is not listed here
// as having no known key.
constexpr KeyName kKeys[] = {
    {AITalkKey::Head_Angry, "Head_Angry"}, {AITalkKey::Head_Happy, "Head_Happy"}, {AITalkKey::Head_Sad, "Head_Sad"},
    {AITalkKey::Head_Fear, "Head_Fear"},   {AITalkKey::Body_2, "Body_2"},         {AITalkKey::Hand_2, "Hand_2"},
    {AITalkKey::Foot_2, "Foot_2"},         {AITalkKey::Body_3, "Body_3"},         {AITalkKey::Hand_3, "Hand_3"},
    {AITalkKey::Foot_3, "Foot_3"},         {AITalkKey::Body_4, "Body_4"},         {AITalkKey::Hand_4, "Hand_4"},
    {AITalkKey::Foot_4, "Foot_4"},         {AITalkKey::Body_5, "Body_5"},         {AITalkKey::Hand_5, "Hand_5"},
    {AITalkKey::Foot_5, "Foot_5"},
};

// A non-empty list of strings, or false.
bool readLines(const engine::Json& j, std::vector<std::string>& out) {
    if (!j.is_array() || j.empty()) return false;
    // The lines are gathered apart, so `out` stays untouched on failure. One element that is not a
    // string rejects the whole list.
    std::vector<std::string> lines;
    for (auto& v : j) {
        if (!v.is_string()) return false;
        lines.push_back(v.get<std::string>());
    }
    out = std::move(lines);
    return true;
}

}  // namespace

const char* AITalkKeyName(int key) {
    // Compared as integers because the key comes from the file and may match no enumerator.
    for (auto& k : kKeys)
        if (static_cast<int>(k.key) == key) return k.name;
    return nullptr;
}

void AITalkSheets::Init() {
    // Cleared before the file is read, so a failed reload leaves no lines from the earlier load.
    AITalkMap.clear();
    SpeechRecogKeys.clear();
    BaiduWakeupWords.clear();

    engine::Json j;
    std::string err;
    const std::string path = engine::Engine::current().options().configDir + "/assets/" + kAssetName + ".json";
    if (!engine::SceneLoader::readFile(path, j, err) || !j.is_object()) {
        engine::Log::error("AITalkSheets>>>Init failed, no reaction lines: ", err.empty() ? "not a JSON object" : err);
        return;
    }

    if (auto map = j.find("AITalkMap"); map != j.end() && map->is_array()) {
        for (auto& e : *map) {
            const engine::Json* key = nullptr;
            if (e.is_object())
                if (auto k = e.find("key"); k != e.end()) key = &*k;
            // The name stays null for an entry that is no object, has no key, has a key that is
            // not an integer, or has an unknown number. Past the check below, `e` is therefore an
            // object and `key` is set.
            const char* name = key && key->is_number_integer() ? AITalkKeyName(key->get<int>()) : nullptr;
            if (!name) {
                engine::Log::warning("AITalkSheets>>>skipped an entry without a known key: ", e);
                continue;
            }
            // A name that disagrees with the key means the table was edited wrongly; trust neither.
            if (auto n = e.find("name"); n != e.end() && (!n->is_string() || n->get<std::string>() != name)) {
                // The name is optional, and an entry without one passes. Key 42 with "Hand_4"
                // passes too, but with "Hand_3" it ends here.
                engine::Log::warning("AITalkSheets>>>skipped key ", key->get<int>(), ": its name is not ", name);
                continue;
            }
            std::vector<std::string> lines;
            auto l = e.find("lines");
            if (l == e.end() || !readLines(*l, lines)) {
                engine::Log::warning("AITalkSheets>>>skipped key ", name, ": it needs a non-empty list of lines");
                continue;
            }
            // When a key occurs twice, the later usable entry replaces the lines of the earlier
            // one.
            AITalkMap[static_cast<AITalkKey>(key->get<int>())] = std::move(lines);
        }
    } else {
        engine::Log::error("AITalkSheets>>>the asset has no \"AITalkMap\" list");
    }

    // A list that is missing or malformed is logged and stays empty from the clearing above, while
    // loading goes on.
    auto list = [&](const char* field, std::vector<std::string>& out) {
        auto it = j.find(field);
        if (it == j.end() || !readLines(*it, out))
            engine::Log::error("AITalkSheets>>>the asset has no usable \"", field, "\" list");
    };
    list("SpeechRecogKeys", SpeechRecogKeys);
    list("BaiduWakeupWords", BaiduWakeupWords);

    engine::Log::log("AITalkSheets>>>Init: ", AITalkMap.size(), " reaction keys, ", SpeechRecogKeys.size(),
                     " keywords, ", BaiduWakeupWords.size(), " greetings");
}

std::string AITalkSheets::GetAITalkRandom(AITalkKey key, int& length) {
    auto it = AITalkMap.find(key);
    if (it == AITalkMap.end() || it->second.empty()) {
        length = 0;
        engine::Log::warning("AITalkSheets>>>no lines for key ", static_cast<int>(key));
        return {};
    }
    length = static_cast<int>(it->second.size());
    // Both bounds are inclusive, so three lines give an index of 0 to 2. The check for an empty
    // list must come first, as its size minus one would wrap around.
    std::uniform_int_distribution<size_t> pick(0, it->second.size() - 1);
    return it->second[pick(rng_)];
}

}  // namespace pibo
