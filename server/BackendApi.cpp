#include "BackendApi.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>

namespace pibo::server {
namespace {

// A refused request: nothing of it is stored; the reply carries the code, msg and data given.
struct Refusal {
  int code;
  std::string msg;
  Json data;
};

const char* const kOk = "SUCCESS";  // older endpoints are read for this text

// The older endpoints answer with kOk as the message, the newer ones with "ok". Keep the two apart
// when moving a handler from one group to the other.
Json ok(Json data) { return envelope(200, std::move(data), kOk); }
Json invalidToken() { return envelope(-200, nullptr, "token invalid"); }

// Refusal does not derive from std::exception; withAccount and readAccount catch it by its own
// type. Call this, and the field helpers that use it, only from handlers run by those two.
[[noreturn]] void refuse(const std::string& msg, Json data = nullptr, int code = 400) {
  throw Refusal{code, msg, std::move(data)};
}

std::string str(double v) { return formatNumber(v); }

// Returns a whole number within lo..hi, both ends included. A missing field and a bad value are
// refused with different messages, so this suits required fields only.
long long intField(const Request& req, const std::string& name, long long lo, long long hi) {
  auto v = req.field(name);
  if (!v) refuse("缺少参数 " + name);
  auto n = parseInt(*v);
  if (!n || *n < lo || *n > hi) refuse("参数 " + name + " 不正确");
  return *n;
}

// A missing field reads as empty, so callers that need a value must check for it. The limit counts
// bytes, not characters: 200 bytes hold at most 66 Chinese characters of three UTF-8 bytes each.
std::string textField(const Request& req, const std::string& name, size_t maxBytes) {
  std::string v = req.fieldOr(name, "");
  if (v.size() > maxBytes) refuse("参数 " + name + " 太长");
  return v;
}

// Shared by playerData, getGuide and setGuide; a key added here appears in all three.
const char* const kGuideKeys[] = {"main", "equip", "grow", "task", "deye", "jmp"};

// A step that was not stored, or is not a string, reads as "0".
std::string guideValue(const Account& a, const char* key) {
  auto it = a.guide.find(key);
  return it != a.guide.end() && it->is_string() ? it->get<std::string>() : "0";
}

// Numbers in the profile are formatted as text, so a stored 3 and "3" both work. Other types, such
// as null, give the fallback. A stored empty string counts as a value and is returned.
std::string profileText(const Account& a, const char* key, const std::string& fallback) {
  auto it = a.profile.find(key);
  if (it != a.profile.end() && it->is_string()) return it->get<std::string>();
  if (it != a.profile.end() && it->is_number()) return formatNumber(it->get<double>());
  return fallback;
}

// Attribute rule: exactly -1 leaves the value; other negatives become 0; then the upper bound.
std::optional<double> attributeValue(const Request& req, const char* key, double upper) {
  // No value means "leave it alone", both for a missing field and for -1; text that is not a
  // number is refused. With an upper bound of 100, 150 gives 100 and -0.5 gives 0.
  auto v = req.field(key);
  if (!v) return std::nullopt;
  auto n = parseNumber(*v);
  if (!n) refuse(std::string("参数 ") + key + " 不正确");
  if (*n == -1) return std::nullopt;
  double x = std::min(std::max(*n, 0.0), upper);
  // Keeps six decimals, so 12.34567891 is stored as 12.345679.
  return std::round(x * 1e6) / 1e6;
}

}  // namespace

const std::vector<std::string>& BackendApi::urlKeyPaths() {
  static const std::vector<std::string> kPaths = {"/api/GetToken",
                                                  "/api/UserInfo",
                                                  "/api/UpdatePcoin",
                                                  "/api/UpdateAttr",
                                                  "/api/TaskInfo",
                                                  "/api/UpdateTaskInfo",
                                                  "/api/EquipInfo",
                                                  "/api/GetNoviceGuide",
                                                  "/api/SetNoviceGuide",
                                                  "/api/KechengList",
                                                  "/api/KechengInfo",
                                                  "/api/AddBehavior",
                                                  "/api/FavKechengList",
                                                  "/api/BuyKechengList",
                                                  "/api/StoryList",
                                                  "/api/FavStoryList",
                                                  "/api/ChallengeList",
                                                  "/api/AddChallengeTask",
                                                  "/api/CheckChallengeState",
                                                  "/api/UserChallengeInfo",
                                                  "/api/AddChallengeClock",
                                                  "/api/UserChallengeHistory",
                                                  "/api/Customschool",
                                                  "/api/SetBackground"};
  return kPaths;
}

const std::vector<std::string>& BackendApi::newUrlKeyPaths() {
  static const std::vector<std::string> kPaths = {
      "/apinew/QuestionLibrary", "/apinew/QuestionSearch",   "/apinew/QuestionSubmit", "/apinew/QuestionOneday",
      "/apinew/QuestionAisay",   "/apinew/UserGetUserFirst", "/apinew/SignIn",         "/apinew/Eat",
      "/apinew/GetUserDaoju",    "/apinew/BuyPower",         "/apinew/Touched",        "/apinew/WaitInteract",
      "/apinew/AddBehavior",     "/apinew/RecordGame",       "/apinew/GetLoginFreq",   "/apinew/RecordPsyQueWriteNum",
      "/apinew/GetInteract"};
  return kPaths;
}

BackendApi::BackendApi(ServerContext& ctx) : ctx_(ctx), picker_(ctx.content) {}

// The key is only compared for equality, so any change of day, even backwards through the test
// clock, starts the daily counters afresh.
std::string BackendApi::today() const { return dayKeyUtc8(ctx_.clock.now()); }

// Level 6 is open only to accounts whose school name equals one of the custom schools in the
// settings. The empty check keeps an account without a school from matching an entry without a
// name.
int BackendApi::maxLevel(const Account& a) const {
  std::string school = profileText(a, "schoolName", "");
  for (const auto& s : ctx_.settings().customSchools)
    if (!school.empty() && s.schoolName == school) return 6;
  return 5;
}

// Runs fn inside AccountStore::modify, so the account and the events added through tx are stored
// together. A Refusal leaves modify as an exception, which rolls both back, and is turned into the
// reply here. An unknown token never reaches fn and gets code -200.
void BackendApi::withAccount(const Request& req, httplib::Response& res,
                             const std::function<Json(Account&, AccountStore::Tx&)>& fn) {
  Json reply;
  try {
    bool found = ctx_.accounts.modify(req.fieldOr("token", ""), ctx_.clock.now(),
                                      [&](Account& a, AccountStore::Tx& tx) { reply = fn(a, tx); });
    if (!found) reply = invalidToken();
  } catch (const Refusal& r) {
    reply = envelope(r.code, r.data, r.msg);
  }
  sendJson(res, reply);
}

// The account is a loaded copy and nothing is saved afterwards. A handler that changes it must be
// registered through withAccount, or its changes are lost.
void BackendApi::readAccount(const Request& req, httplib::Response& res, const std::function<Json(Account&)>& fn) {
  Json reply;
  try {
    auto a = ctx_.accounts.byToken(req.fieldOr("token", ""));
    reply = a ? fn(*a) : invalidToken();
  } catch (const Refusal& r) {
    reply = envelope(r.code, r.data, r.msg);
  }
  sendJson(res, reply);
}

Json BackendApi::playerData(const Account& a, const std::string& token, const Request& req) const {
  std::string base = ctx_.baseUrl(req);
  Json d = Json::object();
  d.get_ref<Json::object_t&>().reserve(40);
  // Every key below is named once: members are appended without a lookup.
  auto put = [&d](const char* key, Json value) { appendMember(d, key, std::move(value)); };
  put("userName", profileText(a, "userName", a.mobile));
  put("ep", str(a.ep));
  put("op", str(a.op));
  put("sp", str(a.sp));
  put("mp", str(a.mp));
  put("hp", str(a.hp));
  put("pcoin", std::to_string(a.pcoin));
  put("h5list3", Json::array({base + "/minigames/basketball_pibo/"}));
  Json item = {{"id", "1"},
               {"title", "Pibo跳天梯"},
               {"imgUrl", base + "/static/avatar.png"},
               {"url", base + "/minigames/climb/"},
               {"type", 1},
               {"appTitle", 0}};
  put("h5list2", Json::array({item}));
  Json list = Json::array();
  list.push_back(std::move(item));
  put("h5list", std::move(list));
  put("token", token);
  put("level", std::to_string(a.level));
  put("memberId", std::to_string(a.id));
  put("realName", profileText(a, "realName", "小朋友"));
  put("className", profileText(a, "className", "一年级1班"));
  put("schoolName", profileText(a, "schoolName", "Pibo小学"));
  put("mobile", a.mobile);
  put("email", profileText(a, "email", ""));
  put("avatar", profileText(a, "avatar", base + "/static/avatar.png"));
  put("gender", profileText(a, "gender", "1"));
  put("status", profileText(a, "status", "1"));
  put("grade", profileText(a, "grade", "1"));
  put("role", profileText(a, "role", "student"));
  put("imId", "im" + std::to_string(a.id));
  put("imUserSig", "");
  put("isBindMobile", "1");
  put("isBind", 1);
  put("proposal", profileText(a, "proposal", ""));
  put("dream", profileText(a, "dream", ""));
  for (const char* k : kGuideKeys) put(k, guideValue(a, k));
  return d;
}

// Daily values count only when their saved day is today: an eatCount of 5 from yesterday is
// reported as 0 without being reset in the account. exp_time is the seconds left until expEnd, or
// 0 once that has passed.
Json BackendApi::userFirstData(const Account& a, long long now) const {
  std::string day = dayKeyUtc8(now);
  Json d = Json::object();
  d["level"] = a.level;
  d["price"] = a.pcoin;
  d["power"] = std::to_string(a.power);
  d["qiandao"] = a.signinDay == day ? 1 : 0;
  d["levelUp"] = numberJson(a.levelUp);
  d["powerEat"] = a.eatDay == day ? a.eatCount : 0;
  d["exp_time"] = std::max(0LL, a.expEnd - now);
  return d;
}

// ---- older endpoints ----

Json BackendApi::getToken(const Request& req) {
  auto token = ctx_.accounts.login(req.fieldOr("mobile", ""), req.fieldOr("password", ""));
  // Wrong mobile and wrong password get the same answer, as login() does not tell them apart.
  if (!token) return envelope(-1, nullptr, "帐号或密码错误");
  // login() returns only the token, so the account is read again for its name.
  auto a = ctx_.accounts.byToken(*token);
  Json d = {{"token", *token}, {"userName", a ? profileText(*a, "userName", a->mobile) : ""}};
  return ok(d);
}

Json BackendApi::userInfo(Account& a, const Request& req) { return ok(playerData(a, req.fieldOr("token", ""), req)); }

// The change may be negative to spend coins. It must be whole and at most a million either way,
// and may not take the balance below zero: with 30 coins, -30 is accepted and -31 refused. Both
// refusals carry the current balance as data.
Json BackendApi::updatePcoin(Account& a, AccountStore::Tx& tx, const Request& req) {
  auto v = req.field("pcoin");
  auto change = v ? parseNumber(*v) : std::nullopt;
  if (!change || std::fabs(*change) > 1e6 || std::fabs(*change - std::round(*change)) > 1e-9)
    refuse("参数 pcoin 不正确", a.pcoin);
  long long c = std::llround(*change);
  if (a.pcoin + c < 0) refuse("P币不足，当前只有" + std::to_string(a.pcoin) + "个", a.pcoin);
  a.pcoin += c;
  tx.addEvent("pcoin", {{"change", c}, {"type", req.fieldOr("type", "0")}, {"balance", a.pcoin}});
  return ok(a.pcoin);
}

Json BackendApi::updateAttr(Account& a, const Request& req) {
  auto hp = attributeValue(req, "hp", 100);
  auto mp = attributeValue(req, "mp", 100);
  auto ep = attributeValue(req, "ep", 100);
  auto sp = attributeValue(req, "sp", 1e6);
  auto op = attributeValue(req, "op", 1e6);
  std::optional<int> level;
  if (auto v = req.field("level")) {
    auto n = parseNumber(*v);
    if (!n || std::fabs(*n - std::round(*n)) > 1e-9) refuse("参数 level 不正确");
    long long lv = std::llround(*n);
    if (lv != -1) {
      if (lv < 1 || lv > maxLevel(a)) refuse("等级超出范围");
      level = static_cast<int>(lv);
    }
  }
  if (hp) a.hp = *hp;
  if (mp) a.mp = *mp;
  if (ep) a.ep = *ep;
  if (sp) a.sp = *sp;
  if (op) a.op = *op;
  if (level && *level != a.level) {
    a.level = *level;
    a.levelUp = 0;
  }
  return ok({{"hp", str(a.hp)},
             {"mp", str(a.mp)},
             {"sp", str(a.sp)},
             {"op", str(a.op)},
             {"ep", str(a.ep)},
             {"level", std::to_string(a.level)}});
}

// Serves the old and the new endpoint, which differ only in the reply's message. The event is
// added first, so the count returned as id includes it.
Json BackendApi::addBehavior(Account&, AccountStore::Tx& tx, const Request& req, Style style) {
  Json e = Json::object();
  for (const char* k : {"eventtype", "event", "mode"}) e[k] = intField(req, k, -1000000, 1000000);
  e["result"] = textField(req, "result", 4000);
  if (req.field("memo")) e["memo"] = textField(req, "memo", 4000);
  tx.addEvent("behavior", e);
  Json d = {{"id", tx.countEvents("behavior")}};
  return style == Style::Old ? ok(d) : envelope(200, d, "ok");
}

Json BackendApi::getGuide(Account& a) {
  Json d = Json::object();
  for (const char* k : kGuideKeys) d[k] = guideValue(a, k);
  return ok(d);
}

Json BackendApi::setGuide(Account& a, const Request& req) {
  bool any = false;
  for (const char* k : kGuideKeys) {
    if (auto v = req.field(k)) {
      // Only the exact text "0" clears a step; anything else, even an empty value, sets it to "1".
      a.guide[k] = *v == "0" ? "0" : "1";
      any = true;
    }
  }
  if (!any) refuse("缺少引导名称");
  return getGuide(a);
}

// ---- newer endpoints ----

Json BackendApi::questionSearch(Account& a) {
  const auto& qs = ctx_.content.questions();
  const Question& q = qs[static_cast<size_t>(a.questionIndex % static_cast<long long>(qs.size()))];
  a.questionIndex++;
  Json d = {{"id", q.id},
            {"title", q.title},
            {"answer", Json::array({{{"title", q.answerA}, {"label", "A"}}, {{"title", q.answerB}, {"label", "B"}}})}};
  return envelope(200, d, "ok");
}

// A wrong answer is a normal reply and is recorded like a right one. Only a bad label or an
// unknown question is refused, and then no event is stored.
Json BackendApi::questionSubmit(Account&, AccountStore::Tx& tx, const Request& req) {
  long long id = intField(req, "id", 0, 1LL << 40);
  std::string label = req.fieldOr("label", "");
  if (label != "A" && label != "B") refuse("答案只能是A或B");
  const Question* q = ctx_.content.question(id);
  if (!q) refuse("题目不存在", nullptr, 404);
  bool right = q->right == label;
  tx.addEvent("answer", {{"id", id}, {"label", label}, {"correct", right}});
  Json d = {{"isWel", right ? 1 : 0}, {"WelMsg", right ? "答对啦，真棒!" : ""}, {"correct", right}};
  return envelope(200, d, "ok");
}

Json BackendApi::questionOneday(Account& a) {
  return envelope(200, {{"title", ctx_.content.growthTitle(a.level)}, {"level", a.level}}, "ok");
}

Json BackendApi::aiSay(Account& a, AccountStore::Tx& tx, const Request& req) {
  Json e = {{"type", textField(req, "type", 32)},
            {"ltime", textField(req, "ltime", 32)},
            {"content", textField(req, "content", 20000)},
            {"status", textField(req, "status", 32)}};
  tx.addEvent("aisay", e);
  // The first turn of a day is welcomed.
  bool welcome = a.aisayDay != today();
  a.aisayDay = today();
  Json d = {{"isWel", welcome ? 1 : 0}, {"WelMsg", welcome ? ctx_.content.line("welcome", a.signinTotal) : ""}};
  return envelope(200, d, "ok");
}

Json BackendApi::signIn(Account& a, AccountStore::Tx& tx, const Request& req) {
  long long face = intField(req, "faceId", 1, 10);
  if (a.signinDay == today()) refuse("今天已经签到过了");
  // One copy of the settings serves the account, the event and the reply, so the three agree on
  // the award.
  BackendSettings s = ctx_.settings();
  a.signinDay = today();
  a.signinTotal++;
  a.pcoin += s.signInCoins;
  a.power += s.signInBlocks;
  tx.addEvent("signin", {{"faceId", face}, {"coins", s.signInCoins}, {"blocks", s.signInBlocks}});
  Json awards = Json::array({{{"id", 1}, {"num", s.signInCoins}}, {{"id", 2}, {"num", s.signInBlocks}}});
  return envelope(200, {{"qiandao", awards}, {"faceId", face}}, "ok");
}

Json BackendApi::eat(Account& a, AccountStore::Tx& tx) {
  if (a.eatDay != today()) {
    a.eatDay = today();
    a.eatCount = 0;
  }
  auto state = [&] {
    return Json{{"level", a.level},
                {"power", std::to_string(a.power)},
                {"levelUp", numberJson(a.levelUp)},
                {"powerEat", a.eatCount}};
  };
  if (a.power <= 0) refuse("能量块不足", state());
  if (a.eatCount >= 5) refuse("今天能量已满，不可再补充", state());
  a.power--;
  a.eatCount++;
  if (a.level < maxLevel(a)) {
    const auto& table = ctx_.settings().blocksPerLevel;
    int blocks =
        table.empty() ? 5 : table[static_cast<size_t>(std::min<int>(a.level, static_cast<int>(table.size())) - 1)];
    a.levelUp += 100.0 / std::max(1, blocks);
    if (a.levelUp >= 100 - 1e-6) {
      a.level++;
      a.levelUp = 0;
    }
  } else {
    a.levelUp = 100;
  }
  a.levelUp = std::round(a.levelUp * 1e4) / 1e4;
  tx.addEvent("eat", {{"level", a.level}, {"levelUp", a.levelUp}});
  return envelope(200, state(), "ok");
}

Json BackendApi::buyPower(Account& a, AccountStore::Tx& tx, const Request& req) {
  auto v = req.field("num");
  auto n = v ? parseInt(*v) : std::nullopt;
  if (!n || *n < 1 || *n > 99) refuse("请输入1到99之间的数量");
  long long cost = *n * ctx_.settings().blockPrice;
  if (a.pcoin < cost) refuse("P币不足，需要" + std::to_string(cost) + "个P币");
  a.pcoin -= cost;
  a.power += *n;
  bool welcome = a.buyDay != today();
  a.buyDay = today();
  tx.addEvent("buy", {{"num", *n}, {"cost", cost}});
  Json d = {{"power", std::to_string(a.power)},
            {"price", a.pcoin},
            {"num", *n},
            {"isWel", welcome ? 1 : 0},
            {"WelMsg", welcome ? "购买成功，Pibo能量满满!" : ""}};
  return envelope(200, d, "ok");
}

Json BackendApi::touched(Account& a, AccountStore::Tx& tx, const Request& req) {
  std::string body = textField(req, "bodyId", 64);
  if (body.empty()) body = "0";
  long long num = intField(req, "num", 0, 1000);
  if (a.touchDay != today()) {
    a.touchDay = today();
    a.touchCount = 0;
  }
  // The old count is kept to see the step across 20. Going from 18 by 5 to 23 earns the toast; the
  // next call starts at 23 and does not.
  long long before = a.touchCount;
  a.touchCount += num;
  tx.addEvent("touch", {{"bodyId", body}, {"num", num}});
  // Twenty touches in a day earn one friendly toast.
  bool welcome = before < 20 && a.touchCount >= 20;
  Json d = {{"isWel", welcome ? 1 : 0}, {"WelMsg", welcome ? "今天和Pibo玩得真开心!" : ""}, {"today", a.touchCount}};
  return envelope(200, d, "ok");
}

Json BackendApi::waitInteract(Account& a, const Request& req) {
  long long now = ctx_.clock.now();
  // A queued interaction goes first, and the picker chooses only when none is waiting. Type 3 and
  // empty details stand in for keys the choice lacks.
  Json choice = picker_.takeQueued(a.id).value_or(Json());
  if (choice.is_null()) choice = picker_.pick(a, now, ctx_.baseUrl(req));
  Json d = Json::object();
  d["type"] = choice.value("type", 3);
  d["details"] = choice.value("details", Json::object());
  d["time"] = now;
  return envelope(200, d, "ok");
}

Json BackendApi::recordGame(Account&, AccountStore::Tx& tx, const Request& req) {
  long long type = intField(req, "type", 0, 1000);
  std::string data = textField(req, "data", 200);
  long long score = 0;
  // Data starting with "score=" gives the number after it, so "score=42" scores 42. Other data, or
  // an unreadable number, scores 0 and is still recorded as sent.
  if (data.rfind("score=", 0) == 0) score = parseInt(data.substr(6)).value_or(0);
  tx.addEvent("game", {{"type", type}, {"data", data}, {"score", score}});
  return envelope(200, {{"type", type}, {"score", score}}, "ok");
}

Json BackendApi::loginFreq(Account& a) {
  long long now = ctx_.clock.now();
  long long gap = a.lastSeen > 0 ? std::max(0LL, now - a.lastSeen) : 0;
  const long long day = 86400;
  int type = gap < day ? 1 : gap < 3 * day ? 2 : 3;
  // A week away and Pibo has fallen down from neglect.
  if (gap >= 7 * day) a.hp = std::min(a.hp, 60.0);
  a.lastSeen = now;
  std::string text = ctx_.content.line("login_" + std::to_string(type), now / 3600);
  if (a.hp < 100) text = ctx_.content.line("login_fallen", now / 3600);
  if (text.empty())
    text = type == 1 ? "又见到你啦，真开心!" : type == 2 ? "我睡了好久，你终于来啦" : "你好久都没来看我了，哼!";
  Json d = {{"type", type}, {"text", text}, {"hp", str(a.hp)}, {"is_dk", a.habitCount}};
  return envelope(200, d, "ok");
}

Json BackendApi::recordPsy(Account& a, AccountStore::Tx& tx, const Request& req) {
  std::string qid = textField(req, "qid", 64);
  if (qid.empty()) refuse("缺少参数 qid");
  a.psyDay = today();
  tx.addEvent("questionnaire", {{"qid", qid}});
  return envelope(200, {{"qid", qid}, {"num", tx.countEvents("questionnaire")}}, "ok");
}

Json BackendApi::getInteract(Account& a, const Request& req) {
  auto queued = picker_.takeQueued(a.id);
  std::optional<Json> choice = queued;
  if (!choice) choice = picker_.forCondition(req.fieldOr("condition", ""), a, ctx_.clock.now(), ctx_.baseUrl(req));
  if (!choice) refuse("没有这个互动", nullptr, 404);
  return envelope(200, {{"type", choice->value("type", 3)}, {"details", choice->value("details", Json::object())}},
                  "ok");
}

// power and level are required, with -1 meaning unchanged; a missing exp is read as -1. Unlike
// updateAttr, a new level keeps levelUp unless exp is sent, and an exp of 250 is stored as 100.
Json BackendApi::levelReset(Account& a, const Request& req) {
  long long power = intField(req, "power", -1, 1000000);
  auto exp = req.field("exp") ? parseNumber(*req.field("exp")) : std::optional<double>(-1);
  if (!exp) refuse("参数 exp 不正确");
  long long level = intField(req, "level", -1, 6);
  // The range check above lets 0 through because it starts at -1, so 0 is refused here.
  if (level == 0 || level > maxLevel(a)) refuse("等级超出范围");
  if (power != -1) a.power = power;
  if (*exp != -1) a.levelUp = std::min(std::max(*exp, 0.0), 100.0);
  if (level != -1) a.level = static_cast<int>(level);
  return ok({{"level", a.level}, {"power", std::to_string(a.power)}, {"levelUp", numberJson(a.levelUp)}});
}

void BackendApi::registerRoutes(Router& r) {
  using A = Account;
  using T = AccountStore::Tx;
  auto route = [&](const std::string& path, std::function<Json(A&, T&, const Request&)> fn) {
    r.add(path, Router::kAny, [this, fn](const Request& req, httplib::Response& res) {
      withAccount(req, res, [&](A& a, T& tx) { return fn(a, tx, req); });
    });
  };
  auto read = [&](const std::string& path, std::function<Json(A&, const Request&)> fn) {
    r.add(path, Router::kAny, [this, fn](const Request& req, httplib::Response& res) {
      readAccount(req, res, [&](A& a) { return fn(a, req); });
    });
  };
  const auto& old = urlKeyPaths();
  const auto& nu = newUrlKeyPaths();

  r.add(old[0], Router::kAny, [this](const Request& req, httplib::Response& res) { sendJson(res, getToken(req)); });
  read(old[1], [this](A& a, const Request& req) { return userInfo(a, req); });
  route(old[2], [this](A& a, T& tx, const Request& req) { return updatePcoin(a, tx, req); });
  route(old[3], [this](A& a, T&, const Request& req) { return updateAttr(a, req); });
  read(old[7], [this](A& a, const Request&) { return getGuide(a); });
  route(old[8], [this](A& a, T&, const Request& req) { return setGuide(a, req); });
  route(old[11], [this](A& a, T& tx, const Request& req) { return addBehavior(a, tx, req, Style::Old); });
  read(old[14], [this](A&, const Request& req) {
    Json list = Json::array();
    for (const auto& s : ctx_.content.stories())
      list.push_back({{"id", s.id}, {"title", s.title}, {"url", ctx_.baseUrl(req) + "/stories/" + s.id + ".mp3"}});
    return ok(list);
  });
  r.add(old[22], Router::kAny, [this](const Request&, httplib::Response& res) {
    Json list = Json::array();
    for (const auto& s : ctx_.settings().customSchools)
      list.push_back({{"schoolname", s.schoolName}, {"suffixurl", s.suffixUrl}});
    sendJson(res, Json{{"code", 200}, {"msg", kOk}, {"customschool", list}});
  });
  // Endpoints that no flow of the app calls: token-checked, empty.
  for (size_t i : std::initializer_list<size_t>{4, 5, 6, 9, 10, 12, 13, 15, 16, 17, 18, 19, 20, 21, 23}) {
    bool list = old[i].find("List") != std::string::npos || old[i].find("History") != std::string::npos;
    read(old[i], [list](A&, const Request&) { return ok(list ? Json::array() : Json::object()); });
  }

  read(nu[0], [this](A&, const Request&) {
    Json list = Json::array();
    for (const auto& q : ctx_.content.questions())
      list.push_back({{"id", q.id},
                      {"title", q.title},
                      {"answer", Json::array({{{"title", q.answerA}}, {{"title", q.answerB}}})}});
    return envelope(200, list, "ok");
  });
  route(nu[1], [this](A& a, T&, const Request&) { return questionSearch(a); });
  route(nu[2], [this](A& a, T& tx, const Request& req) { return questionSubmit(a, tx, req); });
  read(nu[3], [this](A& a, const Request&) { return questionOneday(a); });
  route(nu[4], [this](A& a, T& tx, const Request& req) { return aiSay(a, tx, req); });
  read(nu[5], [this](A& a, const Request&) { return envelope(200, userFirstData(a, ctx_.clock.now()), "ok"); });
  route(nu[6], [this](A& a, T& tx, const Request& req) { return signIn(a, tx, req); });
  route(nu[7], [this](A& a, T& tx, const Request&) { return eat(a, tx); });
  read(nu[8], [](A&, const Request&) { return envelope(200, Json::array(), "ok"); });
  route(nu[9], [this](A& a, T& tx, const Request& req) { return buyPower(a, tx, req); });
  route(nu[10], [this](A& a, T& tx, const Request& req) { return touched(a, tx, req); });
  route(nu[11], [this](A& a, T&, const Request& req) { return waitInteract(a, req); });
  route(nu[12], [this](A& a, T& tx, const Request& req) { return addBehavior(a, tx, req, Style::New); });
  route(nu[13], [this](A& a, T& tx, const Request& req) { return recordGame(a, tx, req); });
  route(nu[14], [this](A& a, T&, const Request&) { return loginFreq(a); });
  route(nu[15], [this](A& a, T& tx, const Request& req) { return recordPsy(a, tx, req); });
  route(nu[16], [this](A& a, T&, const Request& req) { return getInteract(a, req); });

  // Fixed paths of the main host.
  read("/api.php/User/userinfo", [this](A& a, const Request& req) { return userInfo(a, req); });
  read("/api.php/Habit/getDakaNum", [](A& a, const Request&) { return ok({{"is_dk", a.habitCount}}); });
  r.add("/api.php/Index/version", Router::kAny, [this](const Request& req, httplib::Response& res) {
    BackendSettings s = ctx_.settings();
    std::string url = s.adrUrl.empty() ? ctx_.baseUrl(req) + "/download/Pibo.apk" : s.adrUrl;
    sendJson(res, ok({{"adrVersion", s.adrVersion}, {"adrUrl", url}}));
  });
  r.add("/api.php/Index/getYDInfo", Router::kAny, [this](const Request&, httplib::Response& res) {
    Json d = Json::array({{{"only_tag", "youdao_app_id"}, {"value", ctx_.creds().youdaoAppKey}},
                          {{"only_tag", "youdao_secret_key"}, {"value", ctx_.creds().youdaoAppSecret}}});
    sendJson(res, ok(d));
  });
  r.add("/api.php/Question/getBDRecognInterval", Router::kAny,
        [this](const Request&, httplib::Response& res) { sendJson(res, ok(ctx_.settings().recognInterval)); });
  // Fixed paths of the second host (served here as well).
  route("/api.php/User/eat", [this](A& a, T& tx, const Request&) { return eat(a, tx); });
  route("/api.php/User/test3", [this](A& a, T&, const Request& req) { return levelReset(a, req); });
}

}  // namespace pibo::server
