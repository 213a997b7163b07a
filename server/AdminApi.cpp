#include "AdminApi.h"

#include <httplib.h>

#include <climits>
#include <optional>
#include <stdexcept>

#include "AccountJson.h"

namespace pibo::server {
namespace {

// An empty body gives {}, while text that does not parse gives null instead of throwing. Callers
// tell the two apart with is_object(), so broken JSON ends in their own 400 message.
Json bodyJson(const Request& req) {
  if (req.body.empty()) return Json::object();
  Json j = Json::parse(req.body, nullptr, false);
  return j.is_discarded() ? Json() : j;
}

void bad(httplib::Response& res, const std::string& msg) { sendJson(res, envelope(400, nullptr, msg), 400); }
void done(httplib::Response& res, Json data) { sendJson(res, envelope(200, std::move(data), "ok")); }

}  // namespace

std::optional<Account> AdminApi::findAccount(const Request& req, const Json& body) {
  auto pick = [&](const char* key) -> std::string {
    if (body.is_object() && body.contains(key) && body[key].is_string()) return body[key].get<std::string>();
    if (body.is_object() && body.contains(key) && body[key].is_number_integer())
      return std::to_string(body[key].get<long long>());
    return req.fieldOr(key, "");
  };
  if (std::string id = pick("id"); !id.empty()) {
    auto n = parseInt(id);
    return n ? ctx_.accounts.byId(*n) : std::nullopt;
  }
  if (std::string t = pick("token"); !t.empty()) return ctx_.accounts.byToken(t);
  if (std::string m = pick("mobile"); !m.empty()) return ctx_.accounts.byMobile(m);
  return std::nullopt;
}

void AdminApi::registerRoutes(Router& r) {
  const std::string p = kPrefix;

  r.add(p + "health", Router::kAny, [this](const Request&, httplib::Response& res) {
    done(res,
         {{"port", ctx_.port.load()}, {"accounts", ctx_.accounts.count()}, {"speech", ctx_.synth.speechAvailable()}});
  });

  // Create an account or replace the state of the one with the same mobile.
  r.add(p + "account", Router::kAny, [this](const Request& req, httplib::Response& res) {
    long long now = ctx_.clock.now();
    if (req.method == "GET") {
      auto a = findAccount(req, Json::object());
      if (!a) return sendJson(res, envelope(404, nullptr, "no such account"), 404);
      Json d = AccountJson::describe(*a, now);
      d["events"] =
          ctx_.accounts.recentEvents(a->id, static_cast<size_t>(parseInt(req.fieldOr("events", "20")).value_or(20)));
      return done(res, d);
    }
    Json body = bodyJson(req);
    try {
      Account base;
      if (body.is_object() && body.contains("mobile") && body["mobile"].is_string())
        if (auto existing = ctx_.accounts.byMobile(body["mobile"].get<std::string>())) base = *existing;
      AccountInput input = AccountJson::parse(body, base, now);
      Account stored = ctx_.accounts.put(input.account, input.token, input.password);
      done(res, AccountJson::describe(stored, now));
    } catch (const std::invalid_argument& e) {
      bad(res, e.what());
    }
  });

  r.add(p + "requests", Router::kGet, [this](const Request& req, httplib::Response& res) {
    long long since = parseInt(req.fieldOr("since", "0")).value_or(0);
    size_t limit = static_cast<size_t>(parseInt(req.fieldOr("limit", "0")).value_or(0));
    Json list = ctx_.log.list(since, req.fieldOr("path", ""), limit);
    long long last = list.empty() ? since : list.back()["seq"].get<long long>();
    done(res, {{"requests", list}, {"last", last}});
  });
  r.add(p + "requests/clear", Router::kPost, [this](const Request&, httplib::Response& res) {
    ctx_.log.clear();
    done(res, nullptr);
  });

  // {"time": unix, "frozen": bool} | {"advance": seconds} | {"real": true}
  r.add(p + "clock", Router::kAny, [this](const Request& req, httplib::Response& res) {
    if (req.method == "POST") {
      Json b = bodyJson(req);
      if (!b.is_object()) return bad(res, "body must be a JSON object");
      // Unsigned JSON numbers past the signed range read as out of range, not wrapped.
      auto seconds = [&](const char* key) -> std::optional<long long> {
        const Json& v = b[key];
        if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
          return std::nullopt;
        return v.get<long long>();
      };
      if (b.contains("time") && b["time"].is_number_integer()) {
        auto t = seconds("time");
        if (!t || !ctx_.clock.set(*t, b.value("frozen", false))) return bad(res, "time out of range");
      } else if (b.contains("advance") && b["advance"].is_number_integer()) {
        auto s = seconds("advance");
        if (!s || !ctx_.clock.advance(*s)) return bad(res, "advance out of range");
      } else if (b.value("real", false))
        ctx_.clock.reset();
      else
        return bad(res, "expected time, advance or real");
    }
    long long now = ctx_.clock.now();
    done(res, {{"now", now}, {"frozen", ctx_.clock.frozen()}, {"day", dayKeyUtc8(now)}, {"hhmm", hhmmUtc8(now)}});
  });

  // {"kind": "1" | "2" | "3" | "auto", "date": "yyyymmdd" (optional: every date)}
  r.add(p + "daykind", Router::kPost, [this](const Request& req, httplib::Response& res) {
    Json b = bodyJson(req);
    std::string kind = b.is_object() && b.contains("kind") && b["kind"].is_string() ? b["kind"].get<std::string>() : "";
    std::string date = b.is_object() && b.contains("date") && b["date"].is_string() ? b["date"].get<std::string>() : "";
    if (!calendar_.setDayKind(date, kind)) return bad(res, "kind must be 1, 2, 3 or auto; date yyyymmdd");
    done(res, {{"date", date}, {"kind", date.empty() ? kind : calendar_.dayKind(date)}});
  });

  // {"path": "/apinew/Eat" | "*", "kind": garbage|http500|invalid_token|bad_account|stall|drop|endless|oversized,
  // "count": N,
  //  "stall_ms": M, "bytes": B (oversized), "skip": K (the first K matching requests pass)}
  r.add(p + "fault", Router::kAny, [this](const Request& req, httplib::Response& res) {
    if (req.method == "POST") {
      Json b = bodyJson(req);
      if (!b.is_object() || !b.contains("path") || !b["path"].is_string() || !b.contains("kind") ||
          !b["kind"].is_string())
        return bad(res, "expected path and kind");
      auto kind = FaultInjector::parseKind(b["kind"].get<std::string>());
      if (!kind) return bad(res, "unknown fault kind");
      Fault f;
      f.kind = *kind;
      f.remaining = b.value("count", 1);
      f.stallMs = std::min(std::max(b.value("stall_ms", 2000), 0), FaultInjector::kMaxStallMs);
      f.skip = std::max(b.value("skip", 0), 0);
      f.bytes = std::min(std::max(b.value("bytes", f.bytes), 1LL), FaultInjector::kMaxOversizedBytes);
      ctx_.faults.arm(b["path"].get<std::string>(), f);
    }
    done(res, ctx_.faults.state());
  });
  r.add(p + "fault/clear", Router::kPost, [this](const Request&, httplib::Response& res) {
    ctx_.faults.clear();
    done(res, Json::array());
  });

  // Queue the next idle or voice-triggered interaction of an account: {"mobile", "type", "details"}.
  r.add(p + "interact", Router::kPost, [this](const Request& req, httplib::Response& res) {
    Json b = bodyJson(req);
    auto a = findAccount(req, b);
    if (!a) return sendJson(res, envelope(404, nullptr, "no such account"), 404);
    if (!b.contains("type") || !b["type"].is_number_integer() || !b.contains("details") || !b["details"].is_object())
      return bad(res, "expected type (int) and details (object)");
    Json details = b["details"];
    // A known condition alone gets the rest of its details as the backend would give them (the
    // game's page, the questionnaire's address and id, a line).
    if (details.contains("condition") && details["condition"].is_string())
      if (auto built = backend_.picker().forCondition(details["condition"].get<std::string>(), *a, ctx_.clock.now(),
                                                      ctx_.baseUrl(req)))
        for (auto& [k, v] : (*built)["details"].items())
          if (!details.contains(k)) details[k] = v;
    backend_.picker().enqueue(a->id, {{"type", b["type"]}, {"details", details}});
    done(res, nullptr);
  });

  // What the recognition stand-ins hear next: {"text": "..."}.
  r.add(p + "utterance", Router::kPost, [this](const Request& req, httplib::Response& res) {
    Json b = bodyJson(req);
    if (!b.is_object() || !b.contains("text") || !b["text"].is_string()) return bad(res, "expected text");
    ctx_.utterances.push(b["text"].get<std::string>());
    done(res, nullptr);
  });

  r.add(p + "tuling/expire", Router::kPost, [this](const Request&, httplib::Response& res) {
    tuling_.expireTokens();
    done(res, nullptr);
  });

  // Body = the bundle (or manifest) bytes for ?name=N; ?remove=1 takes it away again.
  r.add(p + "bundle", Router::kPost, [this](const Request& req, httplib::Response& res) {
    std::string name = req.fieldOr("name", "");
    if (!FileService::safeName(name)) return bad(res, "bad bundle name");
    if (req.fieldOr("remove", "") == "1")
      files_.removeBundle(name);
    else
      files_.putBundle(name, req.body);
    done(res, {{"name", name}, {"size", req.body.size()}});
  });

  r.add(p + "version", Router::kPost, [this](const Request& req, httplib::Response& res) {
    Json b = bodyJson(req);
    if (!b.is_object() || !b.contains("adrVersion") || !b["adrVersion"].is_string())
      return bad(res, "expected adrVersion");
    ctx_.setVersion(b["adrVersion"].get<std::string>(), b.value("adrUrl", std::string()));
    done(res, {{"adrVersion", b["adrVersion"]}});
  });
}

}  // namespace pibo::server
