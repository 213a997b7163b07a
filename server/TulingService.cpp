/*
 * Serves the chat and text-to-speech routes of a token-based speech service. Both go through
 * readParameters() first, which checks the ak and the token and sends the error reply itself. The
 * text to speak is then split by segments() into short clips whose audio URLs fill the reply, and
 * a fresh token goes out with it. tokens_ and order_ change together under mutex_.
 */
#include "TulingService.h"

#include <httplib.h>

#include "Secrets.h"

namespace pibo::server {
namespace {

constexpr size_t kMaxTokens = 20000;

Json errorReply(int code, const std::string& what) { return Json{{"code", code}, {"err", what}}; }

bool isUtf8Lead(unsigned char c) { return (c & 0xC0) != 0x80; }

const char* const kBreaks[] = {"，", "。", "！", "？", "；", ",", ".", "!", "?", ";", "~"};

}  // namespace

void TulingService::registerRoutes(Router& r) {
  r.add("/speech/chat", Router::kPost, [this](const Request& q, httplib::Response& s) { chat(q, s); });
  r.add("/speech/v2/tts", Router::kPost, [this](const Request& q, httplib::Response& s) { tts(q, s); });
}

void TulingService::expireTokens() {
  std::lock_guard lock(mutex_);
  tokens_.clear();
  order_.clear();
}

std::string TulingService::issueToken(const std::string& uid) {
  // The token is the first 32 hex digits of a digest over the uid and random data, so one uid gets
  // a different token each time.
  std::string token = sha256Hex(uid + ":" + randomHex(16)).substr(0, 32);
  std::lock_guard lock(mutex_);
  tokens_[token] = ctx_.clock.now();
  order_.push_back(token);
  // order_ holds tokens oldest first, so the 20001st pushes out the first.
  while (order_.size() > kMaxTokens) {
    tokens_.erase(order_.front());
    order_.pop_front();
  }
  return token;
}

// None and Valid let a request through, Stale makes readParameters() refuse it. A token of another
// type than string is stale, while null or an empty string counts as none.
TulingService::TokenState TulingService::checkToken(const Json& params, bool withLifetime) {
  auto it = params.find("token");
  if (it == params.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    return TokenState::None;  // the first request of a device carries none
  if (!it->is_string()) return TokenState::Stale;
  std::lock_guard lock(mutex_);
  auto t = tokens_.find(it->get<std::string>());
  if (t == tokens_.end()) return TokenState::Stale;
  // With a lifetime of 600, an age of 600 seconds still passes and 601 does not. settings() locks
  // its own mutex while mutex_ is held, so code that takes both must keep this order.
  if (withLifetime && ctx_.clock.now() - t->second > ctx_.settings().tulingTokenTtl) return TokenState::Stale;
  return TokenState::Valid;
}

// Returns false once it has written a reply to res, so callers must return without sending
// another. A stale token is refused with a new one in the reply, which the client can use to try
// again.
bool TulingService::readParameters(const Json& params, bool withLifetime, httplib::Response& res) {
  if (!params.is_object()) {
    sendJson(res, errorReply(40000, "parameters invalid"));
    return false;
  }
  auto ak = params.find("ak");
  if (ak == params.end() || !ak->is_string() || !constantTimeEquals(ak->get<std::string>(), ctx_.creds().tulingAk)) {
    sendJson(res, errorReply(40001, "ak invalid"));
    return false;
  }
  if (checkToken(params, withLifetime) == TokenState::Stale) {
    std::string uid = params.value("uid", Json()).is_string() ? params["uid"].get<std::string>() : "";
    sendJson(res, Json{{"code", 40002}, {"msg", "token invalid value"}, {"token", issueToken(uid)}});
    return false;
  }
  return true;
}

// Cuts after a punctuation mark once the piece has eight characters, or at maxChars without one.
// With maxChars above 10, "你好，我是Pibo。" stays whole: the comma is character 3, the full stop
// character 10. Joined again, the pieces give the text.
std::vector<std::string> TulingService::segments(const std::string& text, size_t maxChars) {
  std::vector<std::string> out;
  std::string cur;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    while (i + len < text.size() && !isUtf8Lead(static_cast<unsigned char>(text[i + len]))) ++len;
    std::string ch = text.substr(i, len);
    cur += ch;
    ++chars;
    i += len;
    bool brk = false;
    for (const char* b : kBreaks) brk = brk || ch == b;
    if ((brk && chars >= 8) || chars >= maxChars) {
      out.push_back(cur);
      cur.clear();
      chars = 0;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Walks the RIFF chunks to the first ICMT entry in a LIST chunk of type INFO. The result is empty
// when the data is no WAVE, holds no such entry, or a size met on the way runs past its container.
std::string TulingService::wavComment(const std::string& b) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return {};
  auto u32 = [&](size_t p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[p])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[p + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[p + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[p + 3])) << 24;
  };
  size_t p = 12;
  while (p + 8 <= b.size()) {
    std::string id = b.substr(p, 4);
    size_t size = u32(p + 4);
    size_t body = p + 8;
    if (size > b.size() - body) return {};
    if (id == "LIST" && size >= 4 && b.compare(body, 4, "INFO") == 0) {
      size_t q = body + 4;
      while (q + 8 <= body + size) {
        std::string sub = b.substr(q, 4);
        size_t subSize = u32(q + 4);
        if (subSize > body + size - (q + 8)) return {};
        if (sub == "ICMT") {
          std::string text = b.substr(q + 8, subSize);
          while (!text.empty() && text.back() == '\0') text.pop_back();
          return text;
        }
        // Entries are padded to an even length: a size of 5 advances q by 8 + 5 + 1 = 14.
        q += 8 + subSize + (subSize & 1);
      }
    }
    p = body + size + (size & 1);
  }
  return {};
}

void TulingService::chat(const Request& req, httplib::Response& res) {
  const FormField* p = req.part("parameters");
  Json params = p ? Json::parse(p->value, nullptr, false) : Json();
  // Malformed JSON becomes null, which readParameters() answers with 40000.
  if (params.is_discarded()) params = Json();
  if (!readParameters(params, true, res)) return;

  int type = params.value("type", Json(5)).is_number_integer() ? params["type"].get<int>() : 5;
  std::string heard;
  bool speech = type == 0;
  if (speech) {
    const FormField* audio = req.part("speech");
    if (!audio || audio->value.empty()) {
      sendJson(res, errorReply(40003, "speech missing"));
      return;
    }
    // The desktop recorder can name what was said; otherwise tests queue it, else a greeting.
    heard = wavComment(audio->value);
    // The queue is popped only here, so a recording that names its own words leaves it untouched.
    if (heard.empty()) heard = ctx_.utterances.pop().value_or("你好Pibo");
  } else {
    auto ts = params.find("textStr");
    heard = ts != params.end() && ts->is_string() ? ts->get<std::string>() : "";
  }

  const Answer& a = ctx_.content.answerFor(heard);
  std::string uid = params.value("uid", Json()).is_string() ? params["uid"].get<std::string>() : "";
  Json nlp = Json::array();
  for (const auto& s : segments(a.text)) nlp.push_back(ctx_.audioUrl(req, s));

  Json reply = Json::object();
  reply["code"] = 200;
  if (speech) reply["asr"] = heard;
  reply["tts"] = a.text;
  reply["nlp"] = nlp;
  reply["token"] = issueToken(uid);
  if (!a.end.empty()) reply["end"] = ctx_.audioUrl(req, a.end);
  reply["emotion"] = a.emotion;
  if (!a.song.empty())
    reply["func"] = {{"title", "Pibo之歌"}, {"url", ctx_.audioUrl(req, a.song)}, {"operateState", 1003}};
  sendJson(res, reply);
}

void TulingService::tts(const Request& req, httplib::Response& res) {
  Json body = Json::parse(req.body, nullptr, false);
  Json params = body.is_object() && body.contains("parameters") ? body["parameters"] : Json();
  // The lifetime is not checked on this route: a token past the limit still works while it is
  // remembered.
  if (!readParameters(params, false, res)) return;
  auto t = params.find("text");
  std::string text = t != params.end() && t->is_string() ? t->get<std::string>() : "";
  if (text.empty()) {
    sendJson(res, errorReply(40004, "text empty"));
    return;
  }
  std::string uid = params.value("uid", Json()).is_string() ? params["uid"].get<std::string>() : "";
  Json nlp = Json::array();
  for (const auto& s : segments(text)) nlp.push_back(ctx_.audioUrl(req, s));
  Json reply = Json::object();
  reply["code"] = 200;
  // url holds the whole text as one clip, nlp the same text in pieces.
  reply["url"] = Json::array({ctx_.audioUrl(req, text)});
  reply["nlp"] = nlp;
  reply["token"] = issueToken(uid);
  sendJson(res, reply);
}

}  // namespace pibo::server
