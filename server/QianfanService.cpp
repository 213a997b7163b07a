#include "QianfanService.h"

#include <httplib.h>

#include <memory>

#include "Secrets.h"

namespace pibo::server {
namespace {

constexpr size_t kMaxConversations = 20000;

Json errorBody(const std::string& code, const std::string& message) {
  return Json{{"request_id", randomUuid()}, {"code", code}, {"message", message}};
}

}  // namespace

void QianfanService::registerRoutes(Router& r) {
  r.add("/v2/app/conversation", Router::kPost, [this](const Request& q, httplib::Response& s) { conversation(q, s); });
  r.add("/v2/app/conversation/runs", Router::kPost, [this](const Request& q, httplib::Response& s) { runs(q, s); });
}

// On false the 401 reply is already written, so the caller must just return. The constant-time
// comparison keeps the response time from showing how much of the key matched.
bool QianfanService::authorised(const Request& req, httplib::Response& res) {
  std::string expected = "Bearer " + ctx_.creds().qianfanApiKey;
  if (!constantTimeEquals(req.header("Authorization"), expected)) {
    sendJson(res, errorBody("InvalidAuthorization", "api key is not valid"), 401);
    return false;
  }
  return true;
}

void QianfanService::conversation(const Request& req, httplib::Response& res) {
  if (!authorised(req, res)) return;
  Json body = Json::parse(req.body, nullptr, false);
  // Parsing runs without exceptions, so malformed JSON arrives here as a non-object. That test
  // must come first, because value() throws on anything but an object; a missing app_id becomes
  // null and fails the comparison.
  if (!body.is_object() || body.value("app_id", Json()) != ctx_.creds().qianfanAppId) {
    sendJson(res, errorBody("InvalidParameter", "app_id not found"), 400);
    return;
  }
  std::string id = randomUuid();
  {
    std::lock_guard lock(mutex_);
    conversations_.insert(id);
    order_.push_back(id);
    // Past the limit the oldest id goes from both containers, and runs() then answers 400 for it.
    while (order_.size() > kMaxConversations) {
      conversations_.erase(order_.front());
      order_.pop_front();
    }
  }
  sendJson(res, Json{{"request_id", randomUuid()}, {"conversation_id", id}});
}

std::vector<std::string> QianfanService::events(const std::vector<std::string>& pieces, const std::string& requestId,
                                                const std::string& conversationId) {
  // One piece is sent twice: a, b, c, d becomes a, b, c, b, d, while the shorter a, b becomes a,
  // b, b.
  std::vector<std::string> order = pieces;
  if (order.size() >= 3)
    order.insert(order.begin() + 3, order[1]);
  else if (!order.empty())
    order.push_back(order.back());
  std::vector<std::string> out;
  std::string messageId = randomUuid();
  auto line = [&](const std::string& answer, bool last) {
    Json e = Json::object();
    e["request_id"] = requestId;
    e["date"] = "";
    e["answer"] = answer;
    e["conversation_id"] = conversationId;
    e["message_id"] = messageId;
    e["is_completion"] = last;
    return "data: " + dumpJson(e) + "\n\n";
  };
  for (const auto& p : order) out.push_back(line(p, false));
  // The closing event is added even when there are no pieces, so the list is never empty and the
  // stream can read its first entry.
  out.push_back(line("", true));
  return out;
}

void QianfanService::runs(const Request& req, httplib::Response& res) {
  if (!authorised(req, res)) return;
  Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object() || body.value("app_id", Json()) != ctx_.creds().qianfanAppId) {
    sendJson(res, errorBody("InvalidParameter", "app_id not found"), 400);
    return;
  }
  Json cid = body.value("conversation_id", Json());
  bool known = false;
  if (cid.is_string()) {
    std::lock_guard lock(mutex_);
    known = conversations_.count(cid.get<std::string>()) > 0;
  }
  if (!known) {
    sendJson(res, errorBody("InvalidParameter", "conversation_id is not valid"), 400);
    return;
  }
  Json q = body.value("query", Json());
  if (!q.is_string() || q.get<std::string>().empty()) {
    sendJson(res, errorBody("InvalidParameter", "query is empty"), 400);
    return;
  }
  const Answer& a = ctx_.content.answerFor(q.get<std::string>());
  auto lines = std::make_shared<std::vector<std::string>>(events(a.pieces, randomUuid(), cid.get<std::string>()));
  auto next = std::make_shared<size_t>(0);
  auto interval = std::chrono::milliseconds(std::max(0, ctx_.options.streamIntervalMs));
  StopSignal* stop = &ctx_.stop;
  res.set_chunked_content_provider("text/event-stream; charset=utf-8",
                                   [lines, next, interval, stop](size_t, httplib::DataSink& sink) {
                                     // Pieces leave one interval apart, as a model thinks.
                                     if (stop->waitFor(interval)) return false;
                                     const std::string& l = (*lines)[*next];
                                     if (!sink.write(l.data(), l.size())) return false;
                                     if (++*next == lines->size()) sink.done();
                                     return true;
                                   });
}

}  // namespace pibo::server
