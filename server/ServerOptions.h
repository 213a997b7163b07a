#pragma once
// Everything a Server is configured with. The credential defaults are demo values (documented in
// the README); a seed file or the embedding program may replace them.
#include <string>
#include <vector>

#include "Database.h"
#include "Wire.h"

namespace pibo::server {

struct ServiceCredentials {
  // Tuling chat and synthesis: the "ak" every request carries, and the secret that goes with it.
  std::string tulingAk = "7d1f0c5e9a3b4c2d8e6f1a0b3c5d7e9f";
  std::string tulingSecret = "PiboDemoSecret16";
  // Qianfan application conversation: bearer key and application id.
  std::string qianfanApiKey = "bce-v3/ALTAK-PiboDemoQianfanKey00/0123456789abcdef0123456789abcdef012345678";
  std::string qianfanAppId = "5b7c2a14-9d3e-4f60-8a1b-2c3d4e5f6a7b";
  // Youdao synthesis: handed to the app by getYDInfo and checked in the v3 signature.
  std::string youdaoAppKey = "1a2b3c4d5e6f7a8b";
  std::string youdaoAppSecret = "PiboDemoYoudaoSecret000000000000";
  // Baidu OAuth client and a standing access token for the recognition route.
  std::string baiduClientId = "PiboDemoBaiduApiKey00000";
  std::string baiduClientSecret = "PiboDemoBaiduSecretKey0000000000";
  std::string baiduAccessToken = "24.pibodemo.2592000.0.282335-10000001";
  // Calendar service application key and signature.
  std::string calendarAppKey = "10086";
  std::string calendarSign = "a87ecaa7a7546b01fa1a1d0cc9c6906f";
};

struct CustomSchool {
  std::string schoolName;
  std::string suffixUrl;
};

// Tunables of the behaviour model.
struct BackendSettings {
  std::string adrVersion = "1";
  std::string adrUrl;  // empty: the server's own /download/Pibo.apk
  int recognInterval = 5;
  std::vector<CustomSchool> customSchools = {{"星光实验小学", "xingguang"}};
  long long signInCoins = 5;
  long long signInBlocks = 2;
  long long blockPrice = 10;                            // coins per energy block
  std::vector<int> blocksPerLevel = {2, 4, 5, 10, 10};  // blocks from level k to k+1
  int tulingTokenTtl = 600;                             // seconds a Tuling token stays valid
};

struct ServerOptions {
  std::string dbPath = "pibo-server.db";  // ":memory:" keeps nothing; postgres://... a PostgreSQL database
  DatabaseLimits dbLimits;
  std::string dbReadPath;  // a streaming replica of the PostgreSQL database for reads; empty: none
  int port = 0;            // 0: any free port
  std::string seedFile;    // empty: one demo account
  std::string dataDir;     // empty: the repository's config/server/data
  std::string bindAddress = "127.0.0.1";
  std::string demoToken;       // empty: the documented demo token
  int threads = 128;           // listener threads kept ready (more start while needed)
  int maxConnections = 1024;   // open connections at once; more are turned away
  int headerTimeoutMs = 5000;  // a request's line and headers must arrive within this
  int bodyTimeoutMs = 30000;   // and its body within this after the headers
  std::string publicUrl;       // base of URLs in replies; empty: as the client addressed us
  int streamIntervalMs = 400;  // gap between streamed answer pieces
  int keepAliveSeconds = 5;
  bool verbose = false;  // one line per request on stderr (no values)
  ServiceCredentials credentials;
  BackendSettings settings;
};

// The account created when no seed names any.
struct DemoAccount {
  static constexpr const char* kMobile = "13800000000";
  static constexpr const char* kPassword = "pibo1234";
  static constexpr const char* kToken = "pibo-demo-token";
};

}  // namespace pibo::server
