// The stand-ins of the outside services: Tuling, Youdao, Baidu, the calendar and the Qianfan stream.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "server/Secrets.h"
#include "server/SpeechSynth.h"
#include "server/YoudaoService.h"
#include "support/Mp3Frames.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// Calls the speech, recognition, calendar and chat-stream endpoints as their clients would, with
// accepted requests and with ones that differ in a single point and must be refused. The fixture
// starts a fresh server for each test and reads the keys from its credentials, so the tests never
// spell out a valid key. Where a reply holds audio addresses, they are fetched and the bytes
// checked as MP3. Steps within a test depend on their order, because issued tokens, queued
// utterances, day kinds and the moved clock stay in the server and shape the replies that follow.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { srv.start(); }
  const ServiceCredentials& creds() { return srv.server().credentials(); }

  // The Tuling parameter record in its key order.
  Json tulingParams(const std::string& textStr, Json token, int type = 5, int asr = 0) {
    return Json{{"ak", creds().tulingAk}, {"text", nullptr}, {"uid", "uid-1"}, {"textStr", textStr},
                {"token", token},         {"flag", 3},       {"tts", 4},       {"tone", 21},
                {"type", type},           {"asr", asr},      {"volume", 9}};
  }
  // The record travels as JSON text inside one form field, not as the request body.
  Reply chat(const Json& params) { return srv.post("/speech/chat", {{"parameters", dumpJson(params)}}); }
  std::string path(const std::string& url) { return url.substr(url.find('/', std::string("http://").size())); }

  TestServer srv;
};

std::string wavWithComment(const std::string& comment, size_t samples) {
  // RIFF numbers are stored lowest byte first: 8000 is 0x1F40 and becomes 40 1F 00 00.
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  std::string data(samples * 2, '\0');
  // Only the high byte of each 16-bit sample is set, which gives a rising saw of clearly audible
  // values instead of silence.
  for (size_t i = 0; i < samples; ++i) data[2 * i + 1] = static_cast<char>(i % 64);
  // The explicit length of 4 is needed because the literals contain zero bytes, at which a plain
  // conversion to std::string would stop. The four pieces after the size make up the 16 bytes it
  // announces.
  std::string fmt =
      u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(16000) + std::string("\x02\x00\x10\x00", 4);
  // The comment gets a closing zero and, if the size is then odd, one more, since RIFF chunks
  // start at even offsets. Six Chinese characters are 18 bytes in UTF-8, 19 with the zero and 20
  // with the padding.
  std::string text = comment + '\0';
  if (text.size() % 2) text += '\0';
  std::string list = "INFO" + std::string("ICMT") + u32(static_cast<uint32_t>(text.size())) + text;
  // The comment chunk stands before the samples, so a reader has to walk from chunk to chunk and
  // cannot take the samples from a fixed offset.
  std::string body = "WAVE" + std::string("fmt ") + fmt + "LIST" + u32(static_cast<uint32_t>(list.size())) + list +
                     "data" + u32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

std::string base64(const std::string& bytes) {
  // Every three bytes, or a rest of them, become four characters, and EVP_EncodeBlock adds a
  // closing zero, hence the extra byte. For 1600 bytes that is 534 groups and 2136 characters; the
  // returned count leaves out the zero, and the resize cuts it off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

TEST_F(ServicesTest, TulingChatAnswersWithTextAudioEmotionAndANewToken) {
  // A null token stands for a client that has not been given one yet, and it is accepted.
  Reply r = chat(tulingParams("你好呀", nullptr));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body.find("err"), std::string::npos);  // the app reads "err" anywhere as a failure
  Json j = r.json();
  EXPECT_EQ(j["code"], 200);
  EXPECT_EQ(j["emotion"], 10200);
  EXPECT_FALSE(j["tts"].get<std::string>().empty());
  ASSERT_TRUE(j["nlp"].is_array());
  ASSERT_FALSE(j["nlp"].empty());
  for (const auto& u : j["nlp"]) {
    Reply audio = srv.get(path(u));
    EXPECT_EQ(audio.contentType, "audio/mpeg");
    EXPECT_TRUE(mp3Info(audio.body).valid);
  }
  // The second request passes on the token from the first reply, which is how a conversation is
  // continued.
  std::string t1 = j["token"];
  Json j2 = chat(tulingParams("唱首歌", t1)).json();
  EXPECT_EQ(j2["code"], 200);
  EXPECT_NE(j2["token"], t1);  // a new token with every reply
  // A request for a song is answered with a func record whose url leads to the audio, besides the
  // usual reply.
  EXPECT_EQ(j2["func"]["operateState"], 1003);
  EXPECT_TRUE(mp3Info(srv.get(path(j2["func"]["url"])).body).valid);
  // Record keys only: a key outside the reply record would make the app's reader fail.
  for (auto it = j2.begin(); it != j2.end(); ++it)
    EXPECT_TRUE(it.key() == "code" || it.key() == "tts" || it.key() == "nlp" || it.key() == "token" ||
                it.key() == "emotion" || it.key() == "func" || it.key() == "end" || it.key() == "asr")
        << it.key();

  // The record is valid except for this key, so nothing else can be the cause of the failure.
  Json wrongAk = tulingParams("你好", nullptr);
  wrongAk["ak"] = "00000000000000000000000000000000";
  EXPECT_NE(chat(wrongAk).body.find("err"), std::string::npos);
  EXPECT_NE(srv.post("/speech/chat", {{"parameters", "{not json"}}).body.find("err"), std::string::npos);
}

TEST_F(ServicesTest, TulingStaleTokenIsRefusedWithAFreshOneThatWorks) {
  std::string t1 = chat(tulingParams("你好", nullptr)).json()["token"];
  EXPECT_EQ(chat(tulingParams("你好", t1)).json()["code"], 200);

  // A token can go stale in three ways: the server is told to expire it, the clock moves 601
  // seconds on, or it was never issued. All three must look the same to the client.
  for (int way = 0; way < 3; ++way) {
    // Each round fetches a new token, since the round before has made its own unusable.
    std::string old = chat(tulingParams("你好", nullptr)).json()["token"];
    if (way == 0) srv.admin("tuling/expire", Json::object());
    if (way == 1) srv.admin("clock", {{"advance", 601}});  // older than the token lifetime
    std::string stale = way == 2 ? "never-issued" : old;
    Reply refused = chat(tulingParams("你好", stale));
    // The refusal itself carries the fresh token, so the client can try again without a separate
    // request. The ASSERT guards the steps below, which have no meaning without a refusal.
    ASSERT_NE(refused.body.find("token invalid value"), std::string::npos) << way;
    std::string fresh = refused.json()["token"];
    ASSERT_FALSE(fresh.empty());
    // The app sends the old and the refreshed record in one form; the last one counts.
    Reply retried = srv.post("/speech/chat", {{"parameters", dumpJson(tulingParams("你好", stale))},
                                              {"parameters", dumpJson(tulingParams("你好", fresh))}});
    EXPECT_EQ(retried.body.find("token invalid value"), std::string::npos) << way;
    EXPECT_EQ(retried.json()["code"], 200);
  }
}

TEST_F(ServicesTest, TulingRecordedSpeechIsRecognisedFromTheRecording) {
  httplib::MultipartFormDataItems items = {
      {"parameters", dumpJson(tulingParams("", nullptr, 0, 2)), "", ""},
      {"speech", wavWithComment("给我讲个故事", 800), "speech.wav", "application/octet-stream"}};
  Json j = srv.postMultipart("/speech/chat", items).json();
  // The recogniser does not analyse the samples here: it returns the text written into the comment
  // chunk of the file.
  EXPECT_EQ(j["asr"], "给我讲个故事");
  EXPECT_TRUE(j.contains("end"));
  EXPECT_TRUE(mp3Info(srv.get(path(j["end"])).body).valid);

  // Without a spoken text in the file, the recogniser hears what the test queued.
  srv.admin("utterance", {{"text", "再见"}});
  // These 1024 zero bytes have no RIFF header and so no comment to read, which leaves the queued
  // text as the only source.
  items[1].content = std::string(1024, '\0');
  Json k = srv.postMultipart("/speech/chat", items).json();
  EXPECT_EQ(k["asr"], "再见");
  EXPECT_EQ(k["emotion"], 21000);
  // Dropping the last item removes the speech part, and a request that announces a recording but
  // brings none is an error.
  items.pop_back();
  EXPECT_NE(srv.postMultipart("/speech/chat", items).body.find("err"), std::string::npos);
}

TEST_F(ServicesTest, TulingSynthesisGivesAudioAddresses) {
  Json p = tulingParams("", nullptr);
  // Synthesis takes its words from text, where the chat requests use textStr, and the record is
  // sent as a JSON object in the body rather than as text in a form.
  p["text"] = "今天天气真好，我们出去玩吧";
  Reply r = srv.postJson("/speech/v2/tts", {{"parameters", p}});
  Json j = r.json();
  EXPECT_EQ(j["code"], 200);
  ASSERT_EQ(j["url"].size(), 1u);
  EXPECT_FALSE(j["nlp"].empty());
  EXPECT_FALSE(j["token"].get<std::string>().empty());
  EXPECT_TRUE(mp3Info(srv.get(path(j["url"][0])).body).valid);
  p["text"] = "";
  EXPECT_NE(srv.postJson("/speech/v2/tts", {{"parameters", p}}).body.find("err"), std::string::npos);

  // Synthesis keeps serving an old token (the app renews it on the chat road only), not an unknown one.
  p["text"] = "你好";
  // The token comes from the first synthesis reply and is 601 seconds old when used, an age at
  // which the chat endpoint refuses it.
  p["token"] = j["token"];
  srv.admin("clock", {{"advance", 601}});
  EXPECT_EQ(srv.postJson("/speech/v2/tts", {{"parameters", p}}).json()["code"], 200);
  p["token"] = "never-issued";
  EXPECT_NE(srv.postJson("/speech/v2/tts", {{"parameters", p}}).body.find("token invalid value"), std::string::npos);
}

// espeak-ng warns on standard error for every glyph it cannot voice; none of that reaches the
// server's own standard error but one notice, while other output there still does.
TEST(SpeechSynthTest, EspeakWarningsStayOffStandardError) {
  pibo::server::SpeechSynth synth(4);
  if (!synth.speechAvailable()) GTEST_SKIP() << "no espeak-ng voice data";
  auto rare = [](int seed) {
    std::string s;
    for (int i = 0; i < 200; ++i) {
      // The code points stay within 0x4E00 to 0x9FA5 and do not repeat in one string, as 199 steps
      // of 37 are fewer than 20902. Each takes three bytes in UTF-8: seed 1 starts with 0x6CEF,
      // written E6 B3 AF.
      const unsigned cp = 0x4E00 + (seed * 7919u + i * 37u) % 20902u;
      s += char(0xE0 | (cp >> 12));
      s += char(0x80 | ((cp >> 6) & 0x3F));
      s += char(0x80 | (cp & 0x3F));
    }
    return s;
  };
  char path[] = "/tmp/pibo-stderr-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  // The redirection works on the descriptor, because a C library writes to descriptor 2 and would
  // bypass a changed std::cerr buffer. The copy in saved is what brings the real standard error
  // back.
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  // Three different texts go through the same object, so a notice printed once per call would
  // already exceed the limit checked below.
  for (int seed : {1, 2, 3}) EXPECT_FALSE(synth.mp3(rare(seed)).empty());
  // Written after the synthesis, this line reaches the file only if descriptor 2 was put back once
  // the warnings had been held off.
  std::cerr << "a line of the server's own" << std::endl;
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  close(file);
  unlink(path);
  size_t warnings = 0;
  // Stepping one past each hit keeps find from returning the same place for ever.
  for (size_t at = 0; (at = text.find("No envelope", at)) != std::string::npos; ++at) ++warnings;
  EXPECT_LE(warnings, 1u) << text.substr(0, 300);
  EXPECT_NE(text.find("a line of the server's own"), std::string::npos);
}

TEST(YoudaoSign, InputFollowsTheUtf16Rule) {
  struct Case {
    std::string q, input;
  } cases[] = {
      {"", ""},
      {"12345678901234567890", "12345678901234567890"},                                              // 20: whole
      {"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子", "一二三四五六七八九十21乙丙丁戊己庚辛壬癸子"},  // 21 characters
      {"ab😀cdefghijklmnopqrs", "ab😀cdefgh21jklmnopqrs"},         // an emoji is two units
      {"abcdefghi😀klmnopqrstu", "abcdefghi\uFFFD22lmnopqrstu"},  // a cut half reads U+FFFD
  };
  // Up to 20 UTF-16 units the text is used whole; beyond that it is the first ten units, the
  // length and the last ten. Of the 21 characters only the eleventh drops out, with 21 in its
  // place. In the last case the tenth unit is the first half of the emoji, and half a pair cannot
  // be written as UTF-8.
  for (const auto& c : cases) EXPECT_EQ(YoudaoService::signInput(c.q), c.input) << c.q;
  // The order under the hash is key, input, salt, time and secret, and the digest is in upper-case
  // hex.
  EXPECT_EQ(YoudaoService::sign("k", "s", "q", "salt", "1"), sha256HexUpper("kqsalt1s"));
}

TEST_F(ServicesTest, YoudaoAcceptsTheRightSignatureAndRefusesAWrongOne) {
  // The form is signed with the very key and secret passed in, so a wrong secret gives a complete
  // request whose signature is the only thing amiss.
  auto form = [&](const std::string& q, const std::string& key, const std::string& secret) {
    std::string salt = randomUuid(), curtime = "1709604000";
    return Fields{{"q", q},
                  {"appKey", key},
                  {"salt", salt},
                  {"curtime", curtime},
                  {"signType", "v3"},
                  {"sign", YoudaoService::sign(key, secret, q, salt, curtime)},
                  {"voiceName", "shushuaizhu"},
                  {"format", "mp3"}};
  };
  const auto& c = creds();
  Reply shortClip = srv.post("/ttsapi", form("你好", c.youdaoAppKey, c.youdaoAppSecret));
  Reply longClip = srv.post(
      "/ttsapi", form("今天我们一起去公园，看小鸟唱歌，看花儿开放，真是开心的一天", c.youdaoAppKey, c.youdaoAppSecret));
  ASSERT_EQ(shortClip.contentType, "audio/mpeg");
  Mp3Info a = mp3Info(shortClip.body), b = mp3Info(longClip.body);
  ASSERT_TRUE(a.valid && b.valid);
  // Comparing the lengths shows that the audio depends on the text; a fixed clip for every request
  // would fail here.
  EXPECT_GT(b.seconds, 2 * a.seconds);  // length follows the text

  // Each entry spoils one thing and has its own code: the signature, the key, an empty text, and
  // parameters that are absent altogether.
  struct Bad {
    Fields fields;
    const char* code;
  } bad[] = {{form("你好", c.youdaoAppKey, "wrong-secret"), "202"},
             {form("你好", "wrongkey", c.youdaoAppSecret), "108"},
             {form("", c.youdaoAppKey, c.youdaoAppSecret), "113"},
             {{{"q", "你好"}}, "101"}};
  for (const auto& x : bad) {
    Reply r = srv.post("/ttsapi", x.fields);
    // A refusal must not pass for a clip, neither by its content type nor by its bytes.
    EXPECT_NE(r.contentType, "audio/mpeg");
    EXPECT_FALSE(mp3Info(r.body).valid);
    EXPECT_EQ(r.json()["errorCode"], x.code);
  }
  Fields tampered = form("你好", c.youdaoAppKey, c.youdaoAppSecret);
  // Entry 0 is q, the first pair in the form. The signature still belongs to the old text, so this
  // shows that the text is covered by it.
  tampered[0].second = "你好吗";  // signed text differs from the sent one
  EXPECT_EQ(srv.post("/ttsapi", tampered).json()["errorCode"], "202");
}

TEST_F(ServicesTest, BaiduRecognitionNeedsAGrantedTokenAndWellFormedAudio) {
  const auto& c = creds();
  Json denied =
      srv.post("/oauth/2.0/token",
               {{"grant_type", "client_credentials"}, {"client_id", c.baiduClientId}, {"client_secret", "nope"}})
          .json();
  EXPECT_EQ(denied["error"], "invalid_client");
  Json grant = srv.post("/oauth/2.0/token", {{"grant_type", "client_credentials"},
                                             {"client_id", c.baiduClientId},
                                             {"client_secret", c.baiduClientSecret}})
                   .json();
  std::string token = grant["access_token"];
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(grant["expires_in"], 2592000);

  std::string pcm(1600, '\0');
  // The samples must not all be zero, since silence is refused with 3301 below.
  for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<char>(i % 50);
  // The length is a separate argument so that a request can contradict its own audio. It counts
  // the raw bytes, not the longer base64 text.
  auto request = [&](const std::string& tok, const std::string& audio, long long len) {
    return Json{{"format", "wav"}, {"rate", 8000}, {"channel", 1},           {"token", tok},
                {"cuid", "11"},    {"len", len},   {"speech", base64(audio)}};
  };
  srv.admin("utterance", {{"text", "做运动"}});
  Json ok = srv.postJson("/server_api", request(token, pcm, static_cast<long long>(pcm.size()))).json();
  EXPECT_EQ(ok["err_msg"], "success.");
  EXPECT_EQ(ok["result"][0], "做运动");
  // The access token from the credentials is accepted as well, without a grant before it.
  EXPECT_EQ(srv.postJson("/server_api", request(c.baiduAccessToken, pcm, 1600)).json()["err_no"], 0);

  EXPECT_EQ(srv.postJson("/server_api", request("24.forged", pcm, 1600)).json()["err_no"], 3302);
  // The audio has 1600 bytes but the request says 1599, and a difference of one is enough for a
  // refusal.
  EXPECT_EQ(srv.postJson("/server_api", request(token, pcm, 1599)).json()["err_no"], 3300);
  EXPECT_EQ(srv.postJson("/server_api", request(token, std::string(1600, '\0'), 1600)).json()["err_no"], 3301);
  // The clock moves one second beyond the expires_in of 2592000, so the token that worked above is
  // now refused like a forged one.
  srv.admin("clock", {{"advance", 2592001}});  // the grant runs out
  EXPECT_EQ(srv.postJson("/server_api", request(token, pcm, 1600)).json()["err_no"], 3302);
}

TEST_F(ServicesTest, CalendarGivesTheServiceClockAndTheDayKind) {
  const auto& c = creds();
  std::string auth = "&appkey=" + c.calendarAppKey + "&sign=" + c.calendarSign + "&format=json";
  // With the clock frozen the time can be compared exactly. 1709604000 is 02:00 UTC on 5 March
  // 2024, so the expected 10:00 shows that the service answers in UTC+8.
  srv.admin("clock", {{"time", 1709604000}, {"frozen", true}});
  Json t = srv.get("/calendar?app=life.time" + auth).json();
  EXPECT_EQ(t["success"], "1");
  EXPECT_EQ(t["result"]["timestamp"], "1709604000");
  EXPECT_EQ(t["result"]["datetime_1"], "2024-03-05 10:00:00");

  // Gives the day kind, or "fail" when the service reports no success, so that both outcomes can
  // be compared in one line.
  auto kind = [&](const std::string& date) {
    Json w = srv.get("/calendar?app=life.workday&date=" + date + auth).json();
    return w["success"] == "1" ? w["result"]["workmk"].get<std::string>() : "fail";
  };
  EXPECT_EQ(kind("20240305"), "1");  // Tuesday
  EXPECT_EQ(kind("20240309"), "2");  // Saturday
  // An entry with a date changes that day only; the one further down without a date applies to
  // other days too. Setting auto removes both, and the fifth is a working day again.
  srv.admin("daykind", {{"date", "20240305"}, {"kind", "3"}});
  EXPECT_EQ(kind("20240305"), "3");
  srv.admin("daykind", {{"kind", "2"}});
  EXPECT_EQ(kind("20240306"), "2");
  srv.admin("daykind", {{"kind", "auto"}});
  EXPECT_EQ(kind("20240305"), "1");
  // Eight digits are not enough if the day does not exist, and a real date written with dashes is
  // refused too.
  EXPECT_EQ(kind("20240230"), "fail");
  EXPECT_EQ(kind("2024-03-05"), "fail");
  EXPECT_EQ(srv.get("/calendar?app=life.time&appkey=" + c.calendarAppKey + "&sign=0&format=json").json()["success"],
            "0");
}

TEST_F(ServicesTest, QianfanStreamsTheAnswerInPiecesOverTime) {
  const auto& c = creds();
  httplib::Headers auth = {{"Authorization", "Bearer " + c.qianfanApiKey}};
  // The authorisation is checked separately from the application: no key gives 401, a valid key
  // with a foreign app_id gives 400.
  EXPECT_EQ(srv.postJson("/v2/app/conversation", {{"app_id", c.qianfanAppId}}).status, 401);
  EXPECT_EQ(srv.postJson("/v2/app/conversation", {{"app_id", "other"}}, auth).status, 400);
  Json conv = srv.postJson("/v2/app/conversation", {{"app_id", c.qianfanAppId}}, auth).json();
  std::string id = conv["conversation_id"];
  ASSERT_EQ(id.size(), 36u);

  Json body = {{"app_id", c.qianfanAppId}, {"query", "太阳是什么"}, {"stream", true}, {"conversation_id", id}};
  Json unknown = body;
  // Only the conversation is taken out of an otherwise good request, so a run needs one that was
  // opened before.
  unknown["conversation_id"] = nullptr;
  EXPECT_EQ(srv.postJson("/v2/app/conversation/runs", unknown, auth).status, 400);

  auto cli = srv.client();
  using clock = std::chrono::steady_clock;
  std::vector<std::pair<double, std::string>> chunks;
  auto t0 = clock::now();
  httplib::Request req;
  req.method = "POST";
  req.path = "/v2/app/conversation/runs";
  req.headers = {{"Authorization", "Bearer " + c.qianfanApiKey}, {"Accept", "application/octet-stream"}};
  req.body = dumpJson(body);
  req.set_header("Content-Type", "application/json");
  // The receiver is called as data arrives, which makes it possible to note the time of each
  // piece; an ordinary call would hand over the whole body at the end. Returning true keeps the
  // transfer going.
  req.content_receiver = [&](const char* d, size_t n, uint64_t, uint64_t) {
    chunks.emplace_back(std::chrono::duration<double>(clock::now() - t0).count(), std::string(d, n));
    return true;
  };
  auto res = cli->send(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");

  std::string all;
  // Network pieces need not end where lines end, so they are joined before the text is split into
  // events.
  for (const auto& ch : chunks) all += ch.second;
  std::vector<std::string> answers;
  bool completed = false;
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    std::string line = all.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? all.size() : nl + 1;
    // Shorter lines are the blank separators between events; "data:" alone takes five characters,
    // and at least one must follow it.
    if (line.size() < 6) continue;
    ASSERT_EQ(line.compare(0, 5, "data:"), 0) << line;
    Json e = Json::parse(line.substr(5));
    if (e["is_completion"].get<bool>()) completed = true;
    // Events with an empty answer still count for the completion flag but are not pieces of text.
    if (!e["answer"].get<std::string>().empty()) answers.push_back(e["answer"]);
  }
  EXPECT_TRUE(completed);
  ASSERT_GE(answers.size(), 4u);
  std::string joined;
  for (const auto& a : answers) joined += a;
  // The markup and the source mark must reach the client as they are, because a reader of the
  // stream has to cope with both.
  EXPECT_NE(joined.find("**"), std::string::npos);
  EXPECT_NE(joined.find("[1]"), std::string::npos);
  std::set<std::string> distinct(answers.begin(), answers.end());
  // A set keeps equal pieces once, so it ends up smaller than the list when a piece was repeated.
  EXPECT_LT(distinct.size(), answers.size());  // one piece comes twice

  // Several arrivals, spread over time (40 ms between pieces in tests).
  ASSERT_GE(chunks.size(), 3u);
  // Four pieces have three gaps of 40 ms, or 120 ms in all, while a body sent in one go would
  // arrive almost at once.
  EXPECT_GT(chunks.back().first - chunks.front().first, 0.1);
}
