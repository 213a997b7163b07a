/*
 * Reads a JSON seed and splits it two ways: services and settings are written straight into the
 * caller's ServerOptions, while accounts are only collected as raw JSON for the caller to parse. A
 * key that is absent leaves its option as it was. Options change as the reading goes on, so an
 * error halfway leaves the earlier ones already applied.
 */
#include "SeedFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pibo::server {
namespace {

// A null, number or text in place of j counts as having no keys, because contains() is false for
// anything but an object.
void setText(const Json& j, const char* key, std::string& out) {
  if (!j.contains(key)) return;
  if (!j[key].is_string()) throw std::runtime_error(std::string("seed: ") + key + " must be a string");
  out = j[key].get<std::string>();
}

void setInt(const Json& j, const char* key, long long& out) {
  if (!j.contains(key)) return;
  if (!j[key].is_number_integer()) throw std::runtime_error(std::string("seed: ") + key + " must be an integer");
  out = j[key].get<long long>();
}

}  // namespace

SeedFile SeedFile::fromJson(const Json& j, ServerOptions& opts) {
  if (!j.is_object()) throw std::runtime_error("seed: not a JSON object");
  SeedFile seed;
  if (j.contains("services")) {
    const Json& s = j["services"];
    ServiceCredentials& c = opts.credentials;
    // Stands in for a service group the seed does not name; setText then finds no keys and the
    // credentials keep their values.
    Json none = Json::object();
    const Json& t = s.value("tuling", none);
    setText(t, "ak", c.tulingAk);
    setText(t, "secret", c.tulingSecret);
    const Json& q = s.value("qianfan", none);
    setText(q, "apiKey", c.qianfanApiKey);
    setText(q, "appId", c.qianfanAppId);
    const Json& y = s.value("youdao", none);
    setText(y, "appKey", c.youdaoAppKey);
    setText(y, "appSecret", c.youdaoAppSecret);
    const Json& b = s.value("baidu", none);
    setText(b, "clientId", c.baiduClientId);
    setText(b, "clientSecret", c.baiduClientSecret);
    setText(b, "accessToken", c.baiduAccessToken);
    const Json& cal = s.value("calendar", none);
    setText(cal, "appKey", c.calendarAppKey);
    setText(cal, "sign", c.calendarSign);
  }
  if (j.contains("settings")) {
    const Json& s = j["settings"];
    BackendSettings& b = opts.settings;
    setText(s, "adrVersion", b.adrVersion);
    setText(s, "adrUrl", b.adrUrl);
    // setInt writes a long long, so int settings pass through v. It starts with the present value,
    // which is what remains when the key is absent.
    long long v = b.recognInterval;
    setInt(s, "recognInterval", v);
    b.recognInterval = static_cast<int>(v);
    setInt(s, "signInCoins", b.signInCoins);
    setInt(s, "signInBlocks", b.signInBlocks);
    setInt(s, "blockPrice", b.blockPrice);
    v = b.tulingTokenTtl;
    setInt(s, "tulingTokenTtl", v);
    b.tulingTokenTtl = static_cast<int>(v);
    if (s.contains("customSchools")) {
      // A given list replaces the earlier one instead of adding to it; an empty list leaves no
      // schools.
      b.customSchools.clear();
      for (const auto& e : s["customSchools"]) {
        CustomSchool cs;
        setText(e, "schoolname", cs.schoolName);
        setText(e, "suffixurl", cs.suffixUrl);
        b.customSchools.push_back(cs);
      }
    }
    if (s.contains("blocksPerLevel")) {
      b.blocksPerLevel.clear();
      for (const auto& e : s["blocksPerLevel"]) {
        // The type is tested before get<int>(), which would throw a JSON exception, not a
        // std::runtime_error, on a text. [5, 0] is refused at the 0.
        if (!e.is_number_integer() || e.get<int>() < 1)
          throw std::runtime_error("seed: blocksPerLevel needs positive integers");
        b.blocksPerLevel.push_back(e.get<int>());
      }
    }
  }
  if (j.contains("accounts")) {
    if (!j["accounts"].is_array()) throw std::runtime_error("seed: accounts must be an array");
    for (const auto& a : j["accounts"]) seed.accounts.push_back(a);
  }
  return seed;
}

SeedFile SeedFile::load(const std::string& path, ServerOptions& opts) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read seed file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions turned off, bad JSON comes back as a discarded value, so the error can name
  // the file.
  Json j = Json::parse(ss.str(), nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("seed file " + path + " is not valid JSON");
  return fromJson(j, opts);
}

}  // namespace pibo::server
