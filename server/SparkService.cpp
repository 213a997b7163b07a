#include "SparkService.h"

#include <httplib.h>

#include "Secrets.h"

namespace pibo::server {

void SparkService::registerRoutes(Router& r) {
  r.add("/spark/chat", Router::kPost, [this](const Request& q, httplib::Response& s) { chat(q, s); });
}

// Text that does not parse as a JSON array, malformed JSON included, counts as the question
// itself. A dialogue is searched backwards: user A, assistant B, user C gives C, and a user entry
// without string content is passed over.
std::string SparkService::question(const std::string& text) {
  Json dialogue = Json::parse(text, nullptr, false);
  if (!dialogue.is_array()) return text;
  for (auto it = dialogue.rbegin(); it != dialogue.rend(); ++it)
    if (it->is_object() && it->value("role", "") == "user" && it->contains("content") && (*it)["content"].is_string())
      return (*it)["content"].get<std::string>();
  return {};
}

void SparkService::chat(const Request& req, httplib::Response& res) {
  // Error codes as the service gives them: 10160 bad request, 10163 empty question.
  Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("text") || !body["text"].is_string())
    return sendJson(res, Json{{"code", 10160}, {"message", "invalid request"}, {"sid", randomHex(8)}}, 400);
  const std::string q = question(body["text"].get<std::string>());
  if (q.empty()) return sendJson(res, Json{{"code", 10163}, {"message", "empty question"}, {"sid", randomHex(8)}}, 400);
  sendJson(
      res,
      Json{{"code", 0}, {"message", "Success"}, {"sid", randomHex(8)}, {"content", ctx_.content.answerFor(q).text}});
}

}  // namespace pibo::server
