/*
 * Turns authored JSON into the chat answers, quiz questions, stories and spoken lines that the
 * lookups below return. load() parses the content file, fills its gaps from the built-in set, and
 * uses that set alone when the file cannot be opened or does not hold a JSON object. fromJson()
 * does the conversion for both sources. The lookups are const and several return references or
 * pointers into the Content object, so it must outlive their results.
 */
#include "Content.h"

#include <fstream>
#include <sstream>

namespace pibo::server {
namespace {

// Enough to answer every route when no content file is present.
const char* const kBuiltIn = R"JSON({
  "answers": [
    {"keywords": ["你好", "嗨"], "text": "你好呀，我是Pibo，很高兴见到你!", "emotion": 10200,
     "pieces": ["你好呀！", "我是**Pibo**，", "很高兴认识你[1]。"]}
  ],
  "fallback": {"text": "这个问题好有趣，我们一起去问问爸爸妈妈吧!", "emotion": 0,
               "pieces": ["这个问题好有趣！", "我们一起去问问爸爸妈妈吧。"]},
  "questions": [
    {"id": 1, "title": "太阳从哪边升起?", "answers": ["东边", "西边"], "right": "A"}
  ],
  "stories": [
    {"id": "rabbit", "title": "小兔子乖乖", "text": "从前有一只小兔子，它每天都和妈妈一起种萝卜。"}
  ],
  "lines": {
    "0_1": ["不开心的时候，可以和Pibo说说哦"],
    "1_1": ["我们一起来做运动吧"],
    "1_2": ["我们一起来写作业吧"],
    "1_3": ["我们一起来读书吧"],
    "1_4": ["到睡觉的时间啦，晚安"],
    "3_1": ["今天过得怎么样呀?"],
    "3_2": ["你知道吗，长颈鹿的舌头是紫色的"],
    "3_3": ["你真是一个棒棒的小朋友"],
    "welcome": ["欢迎回来，今天也要开心哦!"]
  },
  "growthTitles": {"1": "Pibo现在是第一阶段，多喂我能量块吧", "2": "Pibo正在成长，今天也要一起加油哦",
                   "5": "Pibo已经成长到最终形态啦"}
})JSON";

// Entries that are not strings are dropped, and anything but an array gives an empty list.
std::vector<std::string> strings(const Json& j) {
  std::vector<std::string> out;
  if (j.is_array())
    for (const auto& e : j)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// j must be a JSON object, because value() throws on other types.
Answer readAnswer(const Json& j) {
  Answer a;
  a.keywords = strings(j.value("keywords", Json::array()));
  a.text = str(j, "text");
  a.emotion = j.value("emotion", 0);
  a.pieces = strings(j.value("pieces", Json::array()));
  // An answer authored with text alone still streams, as a single piece.
  if (a.pieces.empty() && !a.text.empty()) a.pieces.push_back(a.text);
  a.song = str(j, "song");
  a.end = str(j, "end");
  return a;
}

}  // namespace

Content Content::fromJson(const Json& j) {
  Content c;
  for (const auto& a : j.value("answers", Json::array())) c.answers_.push_back(readAnswer(a));
  c.fallback_ = readAnswer(j.value("fallback", Json::object()));
  // A fallback without text is replaced as a whole, its pieces and emotion included. The built-in
  // one has text, so answerFor() has something to return when no keyword matches.
  if (c.fallback_.text.empty()) c.fallback_ = readAnswer(Json::parse(kBuiltIn)["fallback"]);
  for (const auto& q : j.value("questions", Json::array())) {
    auto answers = strings(q.value("answers", Json::array()));
    // A question needs an integer id and two answers or it is skipped; answers after the second
    // are ignored.
    if (answers.size() < 2 || !q.contains("id") || !q["id"].is_number_integer()) continue;
    // Anything other than "B" as the right answer, a missing value included, counts as "A".
    c.questions_.push_back(
        {q["id"].get<long long>(), str(q, "title"), answers[0], answers[1], str(q, "right") == "B" ? "B" : "A"});
  }
  for (const auto& s : j.value("stories", Json::array()))
    c.stories_.push_back({str(s, "id"), str(s, "title"), str(s, "text")});
  const Json lines = j.value("lines", Json::object());
  for (const auto& [k, v] : lines.items()) c.lines_[k] = strings(v);
  const Json titles = j.value("growthTitles", Json::object());
  // atoi turns a key that does not start with a number into level 0.
  for (const auto& [k, v] : titles.items())
    if (v.is_string()) c.growthTitles_[std::atoi(k.c_str())] = v.get<std::string>();
  return c;
}

Content Content::load(const std::string& dataDir) {
  if (!dataDir.empty()) {
    std::ifstream in(dataDir + "/content.json", std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      // With exceptions turned off, malformed text yields a discarded value, which fails the
      // is_object() test and leads to the built-in set.
      Json j = Json::parse(ss.str(), nullptr, false);
      if (j.is_object()) {
        Content c = fromJson(j);
        Content builtIn = fromJson(Json::parse(kBuiltIn));
        // Lists that the file leaves out keep the built-in ones, so every route has something to say.
        if (c.answers_.empty()) c.answers_ = builtIn.answers_;
        if (c.questions_.empty()) c.questions_ = builtIn.questions_;
        if (c.stories_.empty()) c.stories_ = builtIn.stories_;
        // Merged key by key: indexing creates a missing key as an empty list, so absent and empty
        // lists both take the built-in lines, while keys found only in the file stay.
        for (auto& [k, v] : builtIn.lines_)
          if (c.lines_[k].empty()) c.lines_[k] = v;
        // emplace leaves an existing level alone, so the file's title wins over the built-in one.
        for (auto& [k, v] : builtIn.growthTitles_) c.growthTitles_.emplace(k, v);
        return c;
      }
    }
  }
  return fromJson(Json::parse(kBuiltIn));
}

// The first answer in authored order with a matching keyword wins, so specific entries belong
// before general ones. Matching is by exact bytes anywhere in the text. Empty keywords are skipped
// because find() would match them in every text.
const Answer& Content::answerFor(const std::string& text) const {
  for (const auto& a : answers_)
    for (const auto& k : a.keywords)
      if (!k.empty() && text.find(k) != std::string::npos) return a;
  return fallback_;
}

const Question* Content::question(long long id) const {
  for (const auto& q : questions_)
    if (q.id == id) return &q;
  return nullptr;
}

const Story* Content::story(const std::string& id) const {
  for (const auto& s : stories_)
    if (s.id == id) return &s;
  return nullptr;
}

const std::vector<std::string>& Content::lines(const std::string& key) const {
  // Static, so the reference returned for an unknown key stays valid.
  static const std::vector<std::string> kNone;
  auto it = lines_.find(key);
  return it == lines_.end() ? kNone : it->second;
}

// Any pick is wrapped into the list, negative ones too: with 3 lines, pick 4 gives index 1, and
// pick -1 gives (-1 + 3) % 3 = 2, the last line.
std::string Content::line(const std::string& key, long long pick) const {
  const auto& l = lines(key);
  if (l.empty()) return {};
  return l[static_cast<size_t>((pick % static_cast<long long>(l.size()) + static_cast<long long>(l.size())) %
                               static_cast<long long>(l.size()))];
}

std::string Content::growthTitle(int level) const {
  // The nearest authored title at or below the level.
  std::string best;
  // The map runs in ascending level order, so the last match is the nearest. With titles for 1, 2
  // and 5, level 4 gets the title of 2, and level 0 gets an empty string.
  for (const auto& [lv, t] : growthTitles_)
    if (lv <= level) best = t;
  return best;
}

}  // namespace pibo::server
