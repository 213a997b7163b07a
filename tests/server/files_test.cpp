// Served files: bundles and manifests, the package, stories, pages and pictures.
#include <gtest/gtest.h>

#include <fstream>

#include "support/Mp3Frames.h"
#include "support/TestServer.h"

using namespace pibo::server;
using namespace pibo::server::testing;

namespace {

// The manifest's CRC field as the app reads it: the third piece when split at ':'.
std::string crcField(const std::string& manifest) {
  // For "ManifestFileVersion: 0\nCRC: 77\nHashes:\n" the pieces are "ManifestFileVersion", "
  // 0\nCRC", " 77\nHashes" and a newline. The third therefore keeps its leading space and runs on
  // into the next line up to the colon, which is why the tests expect " 77\nHashes". With fewer
  // than two colons the result is empty.
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t c = manifest.find(':', start);
    pieces.push_back(manifest.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return pieces.size() > 2 ? pieces[2] : "";
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  // Binary mode writes the newlines as given, so the served bytes can be compared exactly.
  std::ofstream out(p, std::ios::binary);
  out << text;
}

}  // namespace

TEST(Files, BundleManifestsCarryACrcLineThatFollowsTheBytes) {
  TestServer srv;
  // The folder is set and filled before start, so the server has the authored files from its first
  // request.
  srv.options.dataDir = (srv.dir / "data").string();
  writeFile(srv.dir / "data" / "AssetBundles" / "Android" / "school", "authored bundle");
  writeFile(srv.dir / "data" / "AssetBundles" / "Android" / "school.manifest",
            "ManifestFileVersion: 0\nCRC: 77\nHashes:\n");
  srv.start();
  // The data folder holds only the "school" bundle, so the main one is missing until it is
  // uploaded below.
  EXPECT_EQ(srv.get("/AssetBundles/Android/Android").status, 404);

  auto put = [&](const std::string& name, const std::string& bytes) {
    return srv.postRaw("/__admin/bundle?name=" + name, bytes, "application/octet-stream").status;
  };
  ASSERT_EQ(put("Android", "main bundle v1"), 200);
  EXPECT_EQ(srv.get("/AssetBundles/Android/Android").body, "main bundle v1");
  std::string m1 = srv.get("/AssetBundles/Android/Android.manifest").body;
  // rfind with position 0 matches only at the very start, so this is a prefix check.
  EXPECT_EQ(m1.rfind("ManifestFileVersion: 0\nCRC: ", 0), 0u);
  put("Android", "main bundle v2");
  std::string m2 = srv.get("/AssetBundles/Android/Android.manifest").body;
  // The two uploads differ in one character, which is enough to need a new CRC line. Reading the
  // manifest again without an upload must not change it.
  EXPECT_NE(crcField(m1), crcField(m2));
  EXPECT_EQ(crcField(m2), crcField(srv.get("/AssetBundles/Android/Android.manifest").body));  // stable

  // Authored files are served as they are.
  EXPECT_EQ(srv.get("/AssetBundles/Android/school").body, "authored bundle");
  EXPECT_EQ(crcField(srv.get("/AssetBundles/Android/school.manifest").body), " 77\nHashes");
  // A manifest placed by a test takes the place of the authored one.
  put("school.manifest", "ManifestFileVersion: 0\nCRC: 78\nHashes:\n");
  EXPECT_EQ(crcField(srv.get("/AssetBundles/Android/school.manifest").body), " 78\nHashes");
  // With remove=1 the placed manifest is dropped and the authored one shows through again, so the
  // upload never overwrote the file in the data folder.
  srv.postRaw("/__admin/bundle?name=school.manifest&remove=1", "", "application/octet-stream");
  EXPECT_EQ(crcField(srv.get("/AssetBundles/Android/school.manifest").body), " 77\nHashes");
}

TEST(Files, PackageStoriesPagesAndAvatar) {
  TestServer srv;
  srv.start();
  std::string url = srv.get("/api.php/Index/version").json()["data"]["adrUrl"];
  // The reply holds a full URL. Keeping only the part from "/download/" on sends the request to
  // this test server, whatever host the URL names.
  Reply pkg = srv.get(url.substr(url.find("/download/")));
  EXPECT_EQ(pkg.status, 200);
  EXPECT_GT(pkg.body.size(), 1000u);
  srv.admin("version", {{"adrVersion", "2"}});
  // The package bytes have to follow the announced version, so a new version may not serve the old
  // package.
  EXPECT_NE(srv.get("/download/Pibo.apk").body, pkg.body);

  Json stories = srv.post("/api/StoryList", {{"token", "pibo-demo-token"}}).json()["data"];
  // An empty list would let the loop below pass without checking a single story.
  ASSERT_FALSE(stories.empty());
  for (const auto& s : stories) {
    std::string u = s["url"];
    Reply audio = srv.get(u.substr(u.find("/stories/")));
    EXPECT_TRUE(mp3Info(audio.body).valid) << u;
    EXPECT_GT(mp3Info(audio.body).seconds, 2.0);
  }
  EXPECT_EQ(srv.get("/stories/nosuch.mp3").status, 404);

  // The climb page is asked for with and without its closing slash, and the questionnaire with a
  // query, which must not get in the way of finding the page.
  for (const std::string p : {"/minigames/climb/", "/minigames/onedraw/", "/minigames/basketball_pibo/",
                              "/minigames/climb", "/questionnaire/index.html?qid=psy-1&token=abc"}) {
    Reply r = srv.get(p);
    EXPECT_EQ(r.status, 200) << p;
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8") << p;
    EXPECT_NE(r.body.find("<html"), std::string::npos) << p;
  }
  // The first four bytes of the PNG signature.
  EXPECT_EQ(srv.get("/static/avatar.png").body.substr(0, 4), "\x89PNG");
}

TEST(Files, ADataFolderReplacesTheContent) {
  TestServer srv;
  srv.options.dataDir = (srv.dir / "data").string();
  // The file gives only answers and stories, so the question list checked at the end has to come
  // from elsewhere.
  writeFile(srv.dir / "data" / "content.json", R"({
    "answers": [{"keywords": ["火星"], "text": "火星是红色的星球。", "emotion": 10500, "pieces": ["火星是**红色**的[1]。"]}],
    "stories": [{"id": "mars", "title": "火星", "text": "很久以前，有一个红色的星球。"}]
  })");
  writeFile(srv.dir / "data" / "pages" / "minigames" / "climb" / "index.html", "<html>mine</html>");
  srv.start();
  // The key is taken from the running server so that the request is accepted. The text contains
  // the keyword of the authored answer, and the reply must carry its text and emotion.
  Json p = {{"ak", srv.server().credentials().tulingAk}, {"textStr", "火星上有什么"}, {"token", nullptr}, {"type", 5}};
  Json j = srv.post("/speech/chat", {{"parameters", dumpJson(p)}}).json();
  EXPECT_EQ(j["tts"], "火星是红色的星球。");
  EXPECT_EQ(j["emotion"], 10500);
  EXPECT_EQ(srv.get("/minigames/climb/").body, "<html>mine</html>");
  // The test writes no audio for this story. Its id and text alone must be enough for valid MP3
  // data under /stories/mars.mp3.
  EXPECT_TRUE(mp3Info(srv.get("/stories/mars.mp3").body).valid);
  // Lists the file leaves out keep the built-in ones.
  EXPECT_FALSE(srv.post("/apinew/QuestionSearch", {{"token", "pibo-demo-token"}})
                   .json()["data"]["title"]
                   .get<std::string>()
                   .empty());
}
