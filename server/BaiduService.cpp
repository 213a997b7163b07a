#include "BaiduService.h"

#include <httplib.h>
#include <openssl/evp.h>

#include "Secrets.h"
#include "TulingService.h"

namespace pibo::server {
namespace {

Json asrError(int no, const std::string& msg) { return Json{{"err_msg", msg}, {"err_no", no}, {"sn", randomHex(8)}}; }

// 16-bit little-endian samples (after a RIFF header, if there is one) that are all near zero.
bool silent(const std::string& audio) {
  size_t start = audio.compare(0, 4, "RIFF") == 0 && audio.size() > 44 ? 44 : 0;
  for (size_t i = start; i + 1 < audio.size(); i += 2) {
    int16_t s =
        static_cast<int16_t>(static_cast<unsigned char>(audio[i]) | (static_cast<unsigned char>(audio[i + 1]) << 8));
    if (s > 64 || s < -64) return false;
  }
  return true;
}

}  // namespace

void BaiduService::registerRoutes(Router& r) {
  r.add("/oauth/2.0/token", Router::kAny, [this](const Request& q, httplib::Response& s) { oauth(q, s); });
  r.add("/server_api", Router::kPost, [this](const Request& q, httplib::Response& s) { recognise(q, s); });
}

std::optional<std::string> BaiduService::decodeBase64(const std::string& text) {
  if (text.size() % 4) return std::nullopt;
  if (text.empty()) return std::string();
  // Four characters become at most three bytes, and EVP_DecodeBlock needs that room up front.
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: "TQ==" decodes to 3
  // bytes, less 2, leaving "M".
  size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// The configured token has no expiry; an issued one stops being valid in the very second it
// expires. This takes mutex_ itself, so a caller must not hold it.
bool BaiduService::tokenValid(const std::string& token) {
  if (token.empty()) return false;
  if (constantTimeEquals(token, ctx_.creds().baiduAccessToken)) return true;
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  return it != tokens_.end() && it->second > ctx_.clock.now();
}

void BaiduService::oauth(const Request& req, httplib::Response& res) {
  if (req.fieldOr("grant_type", "") != "client_credentials") {
    sendJson(res,
             Json{{"error", "unsupported_grant_type"},
                  {"error_description", "The authorization grant type is not supported"}},
             400);
    return;
  }
  if (!constantTimeEquals(req.fieldOr("client_id", ""), ctx_.creds().baiduClientId)) {
    sendJson(res, Json{{"error", "invalid_client"}, {"error_description", "unknown client id"}}, 401);
    return;
  }
  if (!constantTimeEquals(req.fieldOr("client_secret", ""), ctx_.creds().baiduClientSecret)) {
    sendJson(res, Json{{"error", "invalid_client"}, {"error_description", "Client authentication failed"}}, 401);
    return;
  }
  long long now = ctx_.clock.now();
  std::string token = "24." + randomHex(16) + "." + std::to_string(kTokenLifetime) + "." + std::to_string(now) +
                      ".282335-" + randomHex(4);
  {
    std::lock_guard lock(mutex_);
    for (auto it = tokens_.begin(); it != tokens_.end();) it = it->second <= now ? tokens_.erase(it) : std::next(it);
    if (tokens_.size() < 10000) tokens_[token] = now + kTokenLifetime;
  }
  sendJson(res, Json{{"refresh_token", "25." + randomHex(16)},
                     {"expires_in", kTokenLifetime},
                     {"scope", "audio_voice_assistant_get brain_enhanced_asr"},
                     {"access_token", token}});
}

void BaiduService::recognise(const Request& req, httplib::Response& res) {
  // Error numbers as the service gives them: 3300 bad parameters, 3301 audio quality,
  // 3302 authentication, 3307 recognition failed.
  Json body = Json::parse(req.body, nullptr, false);
  // Parsing without exceptions turns malformed text into a discarded value, so this one test
  // covers both bad JSON and JSON of another kind.
  if (!body.is_object()) return sendJson(res, asrError(3300, "speech param error."));
  auto str = [&](const char* k) {
    auto it = body.find(k);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // A missing field or one of the wrong type gives -1, which matches no accepted rate, channel or
  // length. A rate sent as the string "16000" is therefore refused.
  auto num = [&](const char* k) {
    auto it = body.find(k);
    return it != body.end() && it->is_number_integer() ? it->get<long long>() : -1LL;
  };
  if (!tokenValid(str("token"))) return sendJson(res, asrError(3302, "authentication failed."));
  std::string format = str("format");
  long long rate = num("rate");
  if ((format != "wav" && format != "pcm" && format != "amr" && format != "m4a") || (rate != 8000 && rate != 16000) ||
      num("channel") != 1 || str("cuid").empty())
    return sendJson(res, asrError(3300, "speech param error."));
  auto audio = decodeBase64(str("speech"));
  // len counts decoded bytes, not base64 characters: 32000 bytes of audio arrive as 42668
  // characters with len 32000.
  if (!audio || audio->empty() || static_cast<long long>(audio->size()) != num("len"))
    return sendJson(res, asrError(3300, "speech param error."));
  if (silent(*audio)) return sendJson(res, asrError(3301, "speech quality error."));
  std::string heard = TulingService::wavComment(*audio);
  // The queue is popped only when the audio carries no text of its own, so such a request leaves
  // queued utterances for later ones.
  if (heard.empty()) heard = ctx_.utterances.pop().value_or("你好Pibo");
  sendJson(res, Json{{"corpus_no", std::to_string(ctx_.clock.now()) + randomHex(4)},
                     {"err_msg", "success."},
                     {"err_no", 0},
                     {"result", Json::array({heard})},
                     {"sn", randomHex(8)}});
}

}  // namespace pibo::server
