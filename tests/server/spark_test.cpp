// The Spark chat stand-in that the host's Spark plug-in asks.
#include <gtest/gtest.h>

#include "server/SparkService.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

TEST(SparkStandIn, AnswersTheQuestionOrTheLastUserTurnOfADialogue) {
  TestServer srv;
  srv.start();
  Reply plain = srv.postJson("/spark/chat", Json{{"text", "讲个故事"}});
  ASSERT_EQ(plain.status, 200) << plain.body;
  Json p = plain.json();
  EXPECT_EQ(p["code"], 0);
  ASSERT_TRUE(p["content"].is_string());
  EXPECT_FALSE(p["content"].get<std::string>().empty());

  const Json dialogue =
      Json::array({Json{{"role", "user"}, {"content", "你好"}}, Json{{"role", "assistant"}, {"content", "你好呀"}},
                   Json{{"role", "user"}, {"content", "讲个故事"}}});
  Reply d = srv.postJson("/spark/chat", Json{{"text", dialogue.dump()}});
  ASSERT_EQ(d.status, 200);
  EXPECT_EQ(d.json()["content"], p["content"]) << "the last question decides the answer";
  Reply hello = srv.postJson("/spark/chat", Json{{"text", "你好"}});
  EXPECT_NE(hello.json()["content"], p["content"]);

  EXPECT_EQ(SparkService::question(dialogue.dump()), "讲个故事");
  EXPECT_EQ(SparkService::question("[1, 2]"), "");
  EXPECT_EQ(SparkService::question("就是一句话"), "就是一句话");
}

TEST(SparkStandIn, RefusesRequestsWithoutAQuestion) {
  TestServer srv;
  srv.start();
  for (const std::string& body :
       {std::string("not json"), std::string("{}"), std::string(R"({"text": 5})"), std::string(R"({"text": ""})"),
        std::string(R"({"text": "[{\"role\": \"assistant\", \"content\": \"x\"}]"})")}) {
    Reply r = srv.postRaw("/spark/chat", body, "application/json");
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_NE(r.json().value("code", 0), 0) << body;
    EXPECT_FALSE(r.json().contains("content")) << body;
  }
  EXPECT_EQ(srv.get("/spark/chat").status, 405);
}

}  // namespace
