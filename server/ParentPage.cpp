/*
 * Serves the parent's web page: sign-in, the report, the daily time limit, export and erasure. A
 * parent gets in through login() or setup(), which both end in startSession(), and sessionOf()
 * looks up the cookie set there on later requests. Changes made while signed in pass guardChange()
 * first and redirect back to the page when done. The HTML is built as strings, so free text from
 * the database must go through esc(). timeLeft() stands apart: it serves the app and knows it by
 * its token, not by the cookie.
 */
#include "ParentPage.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>

#include "Router.h"
#include "Secrets.h"
#include "ServerContext.h"

namespace pibo::server {
namespace {

constexpr long long kDay = 86400;
const char* const kMoods[] = {"很难过", "难过", "一般", "开心", "很开心"};

// For text and for quoted attribute values. It works on single bytes, and UTF-8 passes unchanged
// because the five replaced characters are ASCII. Escape once only: a second pass would escape the
// ampersands written by the first.
std::string esc(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// Hour and minute arrive packed in one number: 905 gives 9 and 5, printed as 09:05.
std::string clock(long long t) {
  int hhmm = hhmmUtc8(t);
  char buf[16];  // room for any int, though an hour and minute take five
  std::snprintf(buf, sizeof buf, "%02d:%02d", hhmm / 100, hhmm % 100);
  return buf;
}

// Faces count from 1, the array from 0. Whatever lies outside 1 to 5, such as 0, reads as no
// check-in.
std::string moodName(long long face) { return face >= 1 && face <= 5 ? kMoods[face - 1] : "未签到"; }

std::string dateText(const std::string& ymd) {
  return ymd.size() == 8 ? ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2) : ymd;
}

std::string profileName(const Account& a) {
  auto it = a.profile.find("realName");
  return it != a.profile.end() && it->is_string() && !it->get<std::string>().empty() ? it->get<std::string>()
                                                                                     : a.mobile;
}

// Returns the first match, or an empty string when there is none. The comparison includes the '=',
// so a search for "sid" does not stop at "sid2=x".
std::string cookieValue(const Request& req, const std::string& name) {
  std::string all = req.header("Cookie");
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(';', pos);
    if (end == std::string::npos) end = all.size();
    std::string part = all.substr(pos, end - pos);
    part.erase(0, part.find_first_not_of(' '));
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

// A change must come from a page of this server: Origin (or, without one, Referer) names our host.
bool sameSite(const Request& req) {
  std::string host = req.header("Host");
  if (host.empty()) return false;
  std::string origin = req.header("Origin");
  // The Host header carries no scheme, so both are accepted. The whole string must match, port
  // included; an Origin of "null" is therefore refused.
  auto ours = [&](const std::string& o) { return o == "http://" + host || o == "https://" + host; };
  if (!origin.empty()) return ours(origin);
  std::string referer = req.header("Referer");
  if (referer.empty()) return true;  // no browser sends neither on a form post; the token still guards
  // The search for the ending slash starts behind "://", or it would stop at the scheme's own
  // slashes. Without a path, find gives npos and the whole value is compared.
  size_t slash = referer.find('/', referer.find("://") == std::string::npos ? 0 : referer.find("://") + 3);
  return ours(referer.substr(0, slash));
}

// The policy admits scripts and styles only as separate files from this server; inline ones would
// be ignored, hence the routes for app.js and style.css. With the referrer policy no-referrer,
// browsers would send Origin "null" with the forms and sameSite() would refuse them. no-store
// keeps the child's data out of caches.
void secureHeaders(httplib::Response& res) {
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "same-origin");
  res.set_header("Cache-Control", "no-store");
}

// Escapes the title but not the body, which must arrive as finished HTML.
void sendHtml(httplib::Response& res, const std::string& title, const std::string& body, int status = 200) {
  secureHeaders(res);
  std::string html =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" +
      esc(title) +
      "</title><link rel=\"stylesheet\" href=\"/parent/style.css\">"
      "<script src=\"/parent/app.js\" defer></script></head><body><main>" +
      body + "</main></body></html>";
  sendText(res, html, "text/html; charset=utf-8", status);
}

// A 303 makes the browser fetch the page with GET, so reloading it does not send the form again.
// Headers set before, such as Set-Cookie, stay on the reply.
void seeOther(httplib::Response& res) {
  secureHeaders(res);
  res.status = 303;
  res.set_header("Location", ParentPage::kPrefix);
}

std::string hidden(const std::string& csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + esc(csrf) + "\">";
}

const char* const kStyle = R"CSS(
body{margin:0;font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC",sans-serif;background:#f6f3ee;color:#222;font-size:17px}
main{max-width:760px;margin:0 auto;padding:12px}
h1{font-size:1.5em;margin:.4em 0}h2{font-size:1.15em;margin:.2em 0 .4em}
section{background:#fff;border-radius:10px;padding:12px 14px;margin:10px 0;box-shadow:0 1px 3px #0002}
.figures{display:flex;flex-wrap:wrap;gap:10px}.figures div{flex:1 1 120px;background:#fff7e6;border-radius:8px;padding:8px}
.figures b{display:block;font-size:1.4em}
ul{padding-left:1.2em;margin:.3em 0}li{margin:.2em 0}
.time{color:#777;margin-right:.5em}
.empty{color:#888}.notice{background:#fff1f0;border:1px solid #f5a;padding:8px;border-radius:8px}
form{margin:.4em 0}label{display:block;margin:.4em 0}
input[type=text],input[type=password],input[type=number]{font-size:1em;padding:6px;width:100%;max-width:320px;box-sizing:border-box}
button{font-size:1em;padding:8px 16px;border:0;border-radius:8px;background:#3a7bd5;color:#fff;cursor:pointer}
button.danger{background:#c0392b}
nav a{margin-right:.8em}
.chart{width:100%;max-width:480px;height:auto}.chart .bar{fill:#3a7bd5}.chart .mood{fill:#f39c12}
.chart text{font-size:11px;fill:#555}
table{border-collapse:collapse}td,th{padding:3px 8px;text-align:left}
)CSS";

// Asks before the one change that cannot be undone.
const char* const kScript = R"JS(
document.addEventListener("DOMContentLoaded", function () {
  var form = document.getElementById("erase");
  if (form) form.addEventListener("submit", function (e) {
    if (!window.confirm("确定删除孩子的全部数据吗？删除后无法恢复。")) e.preventDefault();
  });
});
)JS";

}  // namespace

ParentPage::ParentPage(ServerContext& ctx) : ctx_(ctx), store_(ctx.db), report_(ctx.db) {}

// Changes are registered for POST only, so a plain link does not trigger them. The handlers
// capture this, so the page object must outlive the router.
void ParentPage::registerRoutes(Router& r) {
  r.add("/parent", Router::kGet, [this](const Request& q, httplib::Response& s) { showPage(q, s); });
  r.add("/parent/login", Router::kPost, [this](const Request& q, httplib::Response& s) { login(q, s); });
  r.add("/parent/setup", Router::kPost, [this](const Request& q, httplib::Response& s) { setup(q, s); });
  r.add("/parent/logout", Router::kPost, [this](const Request& q, httplib::Response& s) { logout(q, s); });
  r.add("/parent/limit", Router::kPost, [this](const Request& q, httplib::Response& s) { setLimit(q, s); });
  r.add("/parent/delete", Router::kPost, [this](const Request& q, httplib::Response& s) { erase(q, s); });
  r.add("/parent/export", Router::kGet, [this](const Request& q, httplib::Response& s) { download(q, s); });
  r.add("/parent/style.css", Router::kGet, [](const Request&, httplib::Response& s) {
    s.set_header("X-Content-Type-Options", "nosniff");
    sendText(s, kStyle, "text/css; charset=utf-8");
  });
  r.add("/parent/app.js", Router::kGet, [](const Request&, httplib::Response& s) {
    s.set_header("X-Content-Type-Options", "nosniff");
    sendText(s, kScript, "text/javascript; charset=utf-8");
  });
  r.add(kTimeLeftPath, Router::kPost, [this](const Request& q, httplib::Response& s) { timeLeft(q, s); });
}

std::optional<ParentStore::Session> ParentPage::sessionOf(const Request& req) {
  auto s = store_.session(cookieValue(req, kCookie), ctx_.clock.now());
  // A session whose account no longer exists counts as none. showPage() and download() depend on
  // this, as they use the account without a check of their own.
  if (s && !ctx_.accounts.byId(s->accountId)) return std::nullopt;
  return s;
}

// Returns the session only after three checks: the sender's site, the session and the form token.
// On nullopt the reply is already written, so the caller must just return. login() and setup()
// cannot use it, having no session yet, and check the site themselves.
std::optional<ParentStore::Session> ParentPage::guardChange(const Request& req, httplib::Response& res) {
  if (!sameSite(req)) {
    signInPage(res, "请求来自别的网站，已拒绝。", 403);
    return std::nullopt;
  }
  auto s = sessionOf(req);
  if (!s) {
    signInPage(res, "请先登录。", 401);
    return std::nullopt;
  }
  if (!constantTimeEquals(req.fieldOr("csrf", ""), s->csrf)) {
    signInPage(res, "页面已过期，请重新打开。", 403);
    return std::nullopt;
  }
  return s;
}

void ParentPage::signInPage(httplib::Response& res, const std::string& message, int status) {
  std::string body = "<h1>Pibo 家长页面</h1>";
  if (!message.empty()) body += "<p class=\"notice\">" + esc(message) + "</p>";
  body +=
      "<section><h2>家长登录</h2><form method=\"post\" action=\"/parent/login\">"
      "<label>孩子的手机号<input type=\"text\" name=\"mobile\" autocomplete=\"username\" required></label>"
      "<label>家长密码<input type=\"password\" name=\"password\" autocomplete=\"current-password\" required></label>"
      "<button type=\"submit\">登录</button></form></section>"
      "<section><h2>第一次使用：设置家长密码</h2><form method=\"post\" action=\"/parent/setup\">"
      "<label>孩子的手机号<input type=\"text\" name=\"mobile\" required></label>"
      "<label>孩子的登录密码<input type=\"password\" name=\"child_password\" autocomplete=\"off\" required></label>"
      "<label>新的家长密码（至少 6 位）<input type=\"password\" name=\"new_password\" autocomplete=\"new-password\" "
      "minlength=\"6\" required></label><button type=\"submit\">设置并登录</button></form></section>";
  sendHtml(res, "Pibo 家长页面", body, status);
}

void ParentPage::showPage(const Request& req, httplib::Response& res) {
  auto s = sessionOf(req);
  if (!s) return signInPage(res, "", 200);
  auto a = ctx_.accounts.byId(s->accountId);
  long long now = ctx_.clock.now();
  // Input that does not parse counts as 0, and the clamp keeps the page within the days of the
  // report's week. A value of 2 shows the day that began 2 * 86400 seconds before today's start.
  long long back =
      std::clamp<long long>(parseInt(req.fieldOr("back", "0")).value_or(0), 0, ParentReport::kWeekDays - 1);
  Json day = report_.day(a->id, ParentReport::dayStart(now) - back * kDay);
  Json week = report_.week(a->id, now);
  int limit = store_.dailyLimit(a->id);

  std::string b = "<h1>" + esc(profileName(*a)) + " 和 Pibo 的一天</h1>";
  b += "<nav><a href=\"/parent\">今天</a><a href=\"/parent/export\" download>下载数据</a></nav>";
  b += "<section class=\"figures\"><div>等级<b>" + std::to_string(a->level) + "</b></div><div>P币<b>" +
       std::to_string(a->pcoin) + "</b></div><div>能量块<b>" + std::to_string(a->power) + "</b></div><div>" +
       (back ? "当天" : "今天") + "陪伴<b id=\"minutes\">" + std::to_string(day["seconds"].get<long long>() / 60) +
       " 分钟</b></div></section>";

  b += "<section id=\"day\"><h2>" + dateText(day["date"].get<std::string>()) + "</h2>";
  // Appends one titled block to b. The blocks share the outer string items, which must be cleared
  // between calls or earlier rows would turn up again in the next block.
  auto list = [&](const char* title, const std::string& items) {
    b += std::string("<h3>") + title + "</h3>" +
         (items.empty() ? "<p class=\"empty\">没有记录</p>" : "<ul>" + items + "</ul>");
  };
  std::string items;
  for (const auto& t : day["conversation"])
    items += "<li><span class=\"time\">" + clock(t["time"]) + "</span>" + esc(t["text"].get<std::string>()) + "</li>";
  list("对话记录", items);
  items.clear();
  for (const auto& m : day["moods"]) items += "<li>签到心情：" + moodName(m.get<long long>()) + "</li>";
  list("签到心情", items);
  items.clear();
  for (const auto& f : day["feeding"])
    items += "<li><span class=\"time\">" + clock(f["time"]) + "</span>喂了一个能量块，等级 " +
             std::to_string(f["level"].get<long long>()) + "</li>";
  list("喂养", items);
  items.clear();
  for (const auto& c : day["coins"]) {
    long long change = c["change"];
    items += "<li><span class=\"time\">" + clock(c["time"]) + "</span>P币 " + (change >= 0 ? "+" : "") +
             std::to_string(change) + "，余额 " + std::to_string(c["balance"].get<long long>()) + "</li>";
  }
  list("P币变化", items);
  items.clear();
  for (const auto& [part, n] : day["touches"].items())
    items += "<li>" + esc(part) + "：" + std::to_string(n.get<long long>()) + " 次</li>";
  list("摸摸 Pibo", items);
  items.clear();
  for (const auto& t : day["activities"])
    items += "<li><span class=\"time\">" + clock(t["time"]) + "</span>" + esc(t["what"].get<std::string>()) + "</li>";
  list("活动和任务", items);
  b += "</section>";

  b += "<section><h2>最近七天</h2>" + ParentReport::weekSvg(week) +
       "<table><tr><th>日期</th><th>陪伴</th><th>心情</th></tr>";
  for (size_t i = 0; i < week.size(); ++i) {
    const Json& d = week[i];
    // The rows run from the oldest day to today, so row i lies size - 1 - i days back: of seven
    // rows, the first links to back=6 and the last to back=0.
    b += "<tr><td><a href=\"/parent?back=" + std::to_string(week.size() - 1 - i) + "\">" +
         dateText(d["date"].get<std::string>()) + "</a></td><td>" + std::to_string(d["minutes"].get<long long>()) +
         " 分钟</td><td>" + moodName(d["mood"].get<long long>()) + "</td></tr>";
  }
  b += "</table></section>";

  // A limit of 0 means none. The min and max of the field only guide the browser; setLimit()
  // checks the range again.
  b += "<section><h2>每日时间限制</h2><p id=\"limit\">" +
       (limit ? "现在：每天 " + std::to_string(limit) + " 分钟" : std::string("现在：不限制")) +
       "</p><form method=\"post\" action=\"/parent/limit\">" + hidden(s->csrf) +
       "<label>每天最多（分钟，0 表示不限制）<input type=\"number\" name=\"minutes\" min=\"0\" max=\"" +
       std::to_string(kMaxLimitMinutes) + "\" value=\"" + std::to_string(limit) +
       "\"></label><button type=\"submit\">保存</button></form></section>";
  b += "<section><h2>删除数据</h2><form id=\"erase\" method=\"post\" action=\"/parent/delete\">" + hidden(s->csrf) +
       "<label><input type=\"checkbox\" name=\"confirm\" value=\"yes\" required> 我确定要删除孩子的全部数据</label>"
       "<button type=\"submit\" class=\"danger\">全部删除</button></form></section>";
  b += "<form method=\"post\" action=\"/parent/logout\">" + hidden(s->csrf) +
       "<button type=\"submit\">退出</button></form>";
  sendHtml(res, "Pibo 家长页面", b);
}

// True means that the 429 reply is written and the caller must stop. The wait belongs to the
// number typed in, whether or not an account has it, and must be asked for before a password is
// checked.
bool ParentPage::slowedDown(const std::string& mobile, long long now, httplib::Response& res) {
  long long wait = store_.waitBeforeAttempt(mobile, now);
  if (!wait) return false;
  res.set_header("Retry-After", std::to_string(wait));
  signInPage(res, "尝试次数太多，请 " + std::to_string(wait) + " 秒后再试。", 429);
  return true;
}

// The browser returns the cookie only to paths under /parent, hides it from scripts and drops it
// after kSessionSeconds.
void ParentPage::startSession(httplib::Response& res, long long accountId, long long now) {
  std::string cookie = store_.openSession(accountId, now);
  res.set_header("Set-Cookie", std::string(kCookie) + "=" + cookie +
                                   "; Path=/parent; HttpOnly; SameSite=Strict; Max-Age=" +
                                   std::to_string(ParentStore::kSessionSeconds));
  seeOther(res);
}

void ParentPage::login(const Request& req, httplib::Response& res) {
  if (!sameSite(req)) return signInPage(res, "请求来自别的网站，已拒绝。", 403);
  std::string mobile = req.fieldOr("mobile", "");
  long long now = ctx_.clock.now();
  if (slowedDown(mobile, now, res)) return;
  auto a = ctx_.accounts.byMobile(mobile);
  // An unknown number and a wrong password both count as a failure and get the same message, so
  // the text does not tell which numbers have an account. The test of a comes first because a->id
  // needs it.
  if (!a || !store_.checkPassword(a->id, req.fieldOr("password", ""))) {
    store_.noteFailure(mobile, now);
    return signInPage(res, "手机号或家长密码不对。", 401);
  }
  store_.noteSuccess(mobile);
  startSession(res, a->id, now);
}

void ParentPage::setup(const Request& req, httplib::Response& res) {
  if (!sameSite(req)) return signInPage(res, "请求来自别的网站，已拒绝。", 403);
  std::string mobile = req.fieldOr("mobile", "");
  long long now = ctx_.clock.now();
  if (slowedDown(mobile, now, res)) return;
  std::string fresh = req.fieldOr("new_password", "");
  // The minlength in the form binds only the browser, so the length is checked here too. It is
  // counted in bytes, and a short password is not noted as a failed attempt.
  if (fresh.size() < ParentStore::kMinPasswordBytes) return signInPage(res, "家长密码至少 6 位。", 400);
  // Only who knows the child's own password may set the first parent password.
  auto a = ctx_.accounts.byMobile(mobile);
  std::string stored;
  if (a)
    ctx_.db.read([&] {
      auto& s = ctx_.db.prepare("SELECT password_hash FROM accounts WHERE id = ?").bind(1, a->id);
      if (s.step()) stored = s.text(0);
    });
  if (!a || stored.empty() || !verifyPassword(req.fieldOr("child_password", ""), stored)) {
    store_.noteFailure(mobile, now);
    return signInPage(res, "手机号或孩子的登录密码不对。", 401);
  }
  // Comes after the check of the child's password, so that this answer goes only to someone who
  // knows it. An existing parent password is not replaced here.
  if (store_.hasPassword(a->id)) return signInPage(res, "家长密码已经设置过，请直接登录。", 409);
  store_.noteSuccess(mobile);
  store_.setPassword(a->id, fresh);
  startSession(res, a->id, now);
}

void ParentPage::logout(const Request& req, httplib::Response& res) {
  if (!guardChange(req, res)) return;
  store_.closeSession(cookieValue(req, kCookie));
  // Name and Path must equal those in startSession(), or the browser would keep the old cookie;
  // Max-Age=0 removes it at once.
  res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/parent; HttpOnly; SameSite=Strict; Max-Age=0");
  seeOther(res);
}

void ParentPage::setLimit(const Request& req, httplib::Response& res) {
  auto s = guardChange(req, res);
  if (!s) return;
  auto minutes = parseInt(req.fieldOr("minutes", ""));
  // The range is checked on the parsed value, before the cast to int could cut it. The message
  // below spells out the bounds and has to follow kMaxLimitMinutes.
  if (!minutes || *minutes < 0 || *minutes > kMaxLimitMinutes) {
    secureHeaders(res);
    return sendText(res, "每日时间限制应在 0 到 1440 分钟之间。", "text/plain; charset=utf-8", 400);
  }
  store_.setDailyLimit(s->accountId, static_cast<int>(*minutes));
  seeOther(res);
}

void ParentPage::erase(const Request& req, httplib::Response& res) {
  auto s = guardChange(req, res);
  if (!s) return;
  if (req.fieldOr("confirm", "") != "yes") {
    secureHeaders(res);
    return sendText(res, "请先勾选确认。", "text/plain; charset=utf-8", 400);
  }
  eraseChild(s->accountId);
  seeOther(res);
}

void ParentPage::eraseChild(long long accountId) {
  auto a = ctx_.accounts.byId(accountId);
  if (!a) return;
  std::vector<std::string> said;
  // The spoken lines are collected first, because the events that hold them are deleted further
  // down. The 0 takes the place of the daily limit, which is of no use here.
  const Json all = report_.exportAll(*a, 0);
  for (const auto& e : all["events"])
    if (e["kind"] == "aisay" && e["data"].contains("content") && e["data"]["content"].is_string())
      said.push_back(e["data"]["content"].get<std::string>());
  std::string tokenHash;
  long long now = ctx_.clock.now();
  // The account itself stays (the app's token and password keep working); its state starts afresh.
  ctx_.accounts.modifyById(accountId, now, [&](Account& acc, AccountStore::Tx&) {
    ctx_.db.prepare("DELETE FROM events WHERE account_id = ?").bind(1, accountId).run();
    auto& t = ctx_.db.prepare("SELECT token_hash FROM accounts WHERE id = ?").bind(1, accountId);
    if (t.step() && !t.isNull(0)) tokenHash = t.text(0);
    // Starts from the defaults and carries over only the id and the number, so a field added to
    // Account is reset as well without a change here.
    Account fresh;
    fresh.id = acc.id;
    fresh.mobile = acc.mobile;
    fresh.created = now;
    acc = fresh;
  });
  ctx_.log.forget(tokenHash, a->mobile);
  // Audio made from what was said: whole lines and the pieces they were spoken in.
  auto spoken = [&](const std::string& text) {
    // Matches text that occurs within one of the said lines: a stored "早上好" goes when "早上好，吃饭了吗"
    // was said. Empty text is excluded, since find would locate it in every line. The account
    // plays no part, so the same words spoken to another child match too.
    return !text.empty() && std::any_of(said.begin(), said.end(),
                                        [&](const std::string& s) { return s.find(text) != std::string::npos; });
  };
  ctx_.audio.forgetIf(spoken);
  ctx_.synth.forgetIf(spoken);
}

// Only reads, so a session is enough and no form token is asked for.
void ParentPage::download(const Request& req, httplib::Response& res) {
  auto s = sessionOf(req);
  if (!s) return signInPage(res, "请先登录。", 401);
  auto a = ctx_.accounts.byId(s->accountId);
  secureHeaders(res);
  res.set_header("Content-Disposition", "attachment; filename=\"pibo-" + dayKeyUtc8(ctx_.clock.now()) + ".json\"");
  sendJson(res, report_.exportAll(*a, store_.dailyLimit(a->id)));
}

void ParentPage::timeLeft(const Request& req, httplib::Response& res) {
  long long now = ctx_.clock.now();
  long long id = 0;
  // The question itself marks the app as running: it is one of the day's requests.
  bool known = ctx_.accounts.modify(req.fieldOr("token", ""), now, [&](Account& a, AccountStore::Tx& tx) {
    id = a.id;
    tx.addEvent("visit", Json::object());
  });
  if (!known) return sendJson(res, envelope(-200, nullptr, "token invalid"));
  int limit = store_.dailyLimit(id);
  long long used = report_.secondsUsedOn(id, now);
  // With a limit of 30 and 1500 seconds used, 1800 - 1500 leaves 300; with 2000 used the result is
  // 0, not -200. No limit is told as -1, which keeps it apart from 0, when the time is used up.
  long long left = limit ? std::max(0LL, limit * 60LL - used) : -1;
  sendJson(res, envelope(200, {{"limitMinutes", limit}, {"usedSeconds", used}, {"leftSeconds", left}}, "ok"));
}

}  // namespace pibo::server
