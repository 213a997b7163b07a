#pragma once
// The authored content the stand-ins answer with: chat answers, questions, stories and lines.
// Read from <data>/content.json; a small built-in set stands in when the file is missing.
#include <map>
#include <string>
#include <vector>

#include "Wire.h"

namespace pibo::server {

struct Answer {
  std::vector<std::string> keywords;  // any of them in the child's text selects the answer
  std::string text;                   // the Tuling reply text
  int emotion = 0;                    // Tuling emotion code
  std::vector<std::string> pieces;    // the streamed large-model answer, with its marks
  std::string song;                   // lyrics sung through "func"."url" (optional)
  std::string end;                    // closing line played as "end" (optional)
};

struct Question {
  long long id = 0;
  std::string title;
  std::string answerA;
  std::string answerB;
  std::string right;  // "A" or "B"
};

struct Story {
  std::string id;
  std::string title;
  std::string text;
};

class Content {
 public:
  static Content load(const std::string& dataDir);
  static Content fromJson(const Json& j);

  const Answer& answerFor(const std::string& text) const;
  const std::vector<Question>& questions() const { return questions_; }
  const Question* question(long long id) const;
  const std::vector<Story>& stories() const { return stories_; }
  const Story* story(const std::string& id) const;
  // Lines by key ("0_1", "1_2", "1_3", "1_4", "3_1", "3_2", "3_3", "welcome", ...); may be empty.
  const std::vector<std::string>& lines(const std::string& key) const;
  std::string line(const std::string& key, long long pick) const;
  std::string growthTitle(int level) const;

 private:
  std::vector<Answer> answers_;
  Answer fallback_;
  std::vector<Question> questions_;
  std::vector<Story> stories_;
  std::map<std::string, std::vector<std::string>> lines_;
  std::map<int, std::string> growthTitles_;
};

}  // namespace pibo::server
