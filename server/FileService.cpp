/*
 * Serves the app's downloads from the data folder, or from content made on the spot. A handler
 * takes the name from the request path, and resolve() turns it into a real path, refusing unsafe
 * names and links that lead outside. sendFile() then replies, or returns false with the response
 * untouched so that the next source can be tried. Bundles pass through bundleBytes(), which looks
 * in the test overlay before the disk; mutex_ guards that overlay between requests. What no source
 * can supply ends in a 404 envelope.
 */
#include "FileService.h"

#include <httplib.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "BaiduService.h"
#include "Secrets.h"

#ifndef PIBO_SERVER_BUNDLE_DIR
#define PIBO_SERVER_BUNDLE_DIR ""
#endif

namespace pibo::server {
namespace {

const char* const kBundlePrefix = "/AssetBundles/Android/";
const char* const kAvatarPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Splits at each '/', keeping empty parts: "climb/" gives "climb" and "", and an empty string
// gives one empty part. The loop runs while start <= size so that a trailing slash still yields
// that last empty part, which page() reads as a request for index.html.
std::vector<std::string> split(const std::string& rest) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    out.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

std::optional<std::string> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void notFound(httplib::Response& res) { sendJson(res, envelope(404, nullptr, "not found"), 404); }

std::string gamePage(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body><h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

}  // namespace

// One path segment of 1 to 128 characters. It cannot begin with '.' or '-', and it cannot hold a
// '/', so the name alone does not lead to another folder. "a..b" fits the pattern but is refused
// by the second test.
bool FileService::safeName(const std::string& s) {
  static const std::regex kName("^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$");
  return std::regex_match(s, kName) && s.find("..") == std::string::npos;
}

std::optional<std::filesystem::path> FileService::resolve(const std::string& base,
                                                          const std::vector<std::string>& segments) {
  namespace fs = std::filesystem;
  if (base.empty() || segments.empty()) return std::nullopt;
  fs::path p = base;
  for (const auto& s : segments) {
    if (!safeName(s)) return std::nullopt;
    p /= s;
  }
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  // A link inside the folder must not lead out of it.
  fs::path root = fs::canonical(base, ec);
  if (ec) return std::nullopt;
  fs::path real = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  // Both paths are canonical by now, so a plain prefix comparison works, but the character after
  // the prefix must be '/'. With root /srv/data, the file /srv/data2/x shares the prefix and is
  // refused because f[9] is '2'.
  std::string r = root.string(), f = real.string();
  if (f.size() <= r.size() || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/') return std::nullopt;
  return real;
}

// Table-driven CRC-32 in the reflected form, with the register inverted at the start and at the
// end. The ASCII text 123456789 gives 0xCBF43926, and empty input gives 0.
uint32_t FileService::crc32(const std::string& bytes) {
  static uint32_t table[256];
  // The initialiser of a function-local static runs once even when several threads arrive
  // together, so the table is full before anyone reads it.
  static bool ready = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)ready;
  uint32_t c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string FileService::manifestFor(const std::string& bytes) {
  return "ManifestFileVersion: 0\nCRC: " + std::to_string(crc32(bytes)) +
         "\nHashes:\n  AssetFileHash:\n    serializedVersion: 2\n    Hash: " + sha256Hex(bytes).substr(0, 32) + "\n";
}

std::string FileService::mimeType(const std::string& name) {
  auto ends = [&](const char* ext) {
    std::string e = ext;
    return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  if (ends(".html") || ends(".htm")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".mp3")) return "audio/mpeg";
  if (ends(".wav")) return "audio/wav";
  if (ends(".manifest") || ends(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Replaces an earlier entry of the same name. A manifest is an entry of its own: overriding only a
// bundle leaves a manifest file on disk in force, since bundle() prefers that to a computed one.
void FileService::putBundle(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  overlay_[name] = std::move(bytes);
}

void FileService::removeBundle(const std::string& name) {
  std::lock_guard lock(mutex_);
  overlay_.erase(name);
}

std::optional<std::string> FileService::bundleBytes(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    auto it = overlay_.find(name);
    if (it != overlay_.end()) return it->second;
  }
  // A data folder with a bundle folder of its own serves that set; otherwise the bundles the
  // build made from config/bundles.
  std::error_code ec;
  // The choice is made per folder, not per name: once this directory exists, a bundle missing from
  // it is not looked for in the build's set.
  if (!ctx_.dataDir.empty() && std::filesystem::is_directory(ctx_.dataDir + "/AssetBundles/Android", ec)) {
    auto p = resolve(ctx_.dataDir, {"AssetBundles", "Android", name});
    return p ? readFile(*p) : std::nullopt;
  }
  auto p = resolve(PIBO_SERVER_BUNDLE_DIR, {name});
  return p ? readFile(*p) : std::nullopt;
}

bool FileService::sendFile(httplib::Response& res, const std::string& base, const std::vector<std::string>& segments) {
  auto p = resolve(base, segments);
  if (!p) return false;
  auto bytes = readFile(*p);
  if (!bytes) return false;
  res.status = 200;
  res.set_content(*bytes, mimeType(segments.back()));
  return true;
}

void FileService::bundle(const Request& req, httplib::Response& res) {
  std::string name = req.path.substr(std::string(kBundlePrefix).size());
  if (!safeName(name)) return notFound(res);
  if (auto bytes = bundleBytes(name)) {
    res.set_content(*bytes, mimeType(name));
    return;
  }
  // A bundle without an authored manifest gets one made from its bytes.
  const std::string suffix = ".manifest";
  // "map.manifest" gets here only when it has no entry or file of its own; cutting the 9-character
  // suffix leaves "map", whose bytes feed manifestFor().
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    if (auto bytes = bundleBytes(name.substr(0, name.size() - suffix.size()))) {
      res.set_content(manifestFor(*bytes), mimeType(name));
      return;
    }
  }
  notFound(res);
}

void FileService::package(const Request&, httplib::Response& res) {
  if (sendFile(res, ctx_.dataDir, {"download", "Pibo.apk"})) return;
  // A stand-in package whose bytes follow the published version.
  std::string v = ctx_.settings().adrVersion;
  // Each round hashes the last 64 bytes and appends the digest until 32768 bytes are reached. The
  // content depends on the version alone, so repeated downloads match and a new version changes
  // the bytes.
  std::string bytes = "PIBO-PACKAGE\nversion=" + v + "\n";
  while (bytes.size() < 32768) bytes += sha256Hex(bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 64)));
  res.set_content(bytes, "application/vnd.android.package-archive");
}

// A recording in the data folder wins, whatever its extension. Otherwise only .mp3 names go on:
// "s1.mp3" looks up story "s1" and speaks its title and text.
void FileService::story(const Request& req, httplib::Response& res) {
  std::string name = req.path.substr(std::string("/stories/").size());
  if (!safeName(name)) return notFound(res);
  if (sendFile(res, ctx_.dataDir, {"stories", name})) return;
  const std::string ext = ".mp3";
  if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) return notFound(res);
  const Story* s = ctx_.content.story(name.substr(0, name.size() - ext.size()));
  if (!s) return notFound(res);
  res.set_content(ctx_.synth.mp3(s->title + "。" + s->text), "audio/mpeg");
}

// Tries the exact file, then the folder's index.html, then a built-in page. "/minigames/climb/"
// splits into "climb" and "", and the empty part becomes index.html; "/minigames/climb" finds no
// file and has no dot, so index.html is appended. Both forms end with the same two segments.
void FileService::page(const Request& req, httplib::Response& res, const std::string& folder) {
  std::string rest = req.path.substr(folder.size() + 2);  // after "/<folder>/"
  std::vector<std::string> segs = split(rest);
  if (segs.empty() || segs.back().empty()) {
    if (!segs.empty()) segs.pop_back();
    segs.push_back("index.html");
  }
  std::vector<std::string> full = {"pages", folder};
  full.insert(full.end(), segs.begin(), segs.end());
  if (sendFile(res, ctx_.dataDir, full)) return;
  if (segs.back().find('.') == std::string::npos) {
    // A folder named without its trailing slash.
    segs.push_back("index.html");
    full.push_back("index.html");
    if (sendFile(res, ctx_.dataDir, full)) return;
  }
  // Built-in pages when the data folder has none.
  static const std::map<std::string, std::string> kGames = {
      {"climb", "Pibo跳天梯"}, {"onedraw", "一笔画"}, {"basketball_pibo", "Pibo投篮"}};
  if (folder == "minigames" && segs.size() == 2 && segs[1] == "index.html" && kGames.count(segs[0])) {
    res.set_content(gamePage(kGames.at(segs[0]), "<p>和Pibo一起玩吧!</p>"), "text/html; charset=utf-8");
    return;
  }
  if (folder == "questionnaire" && segs.size() == 1 && segs[0] == "index.html") {
    res.set_content(gamePage("心情小问卷", "<p>今天你开心吗?</p>"), "text/html; charset=utf-8");
    return;
  }
  notFound(res);
}

void FileService::audio(const Request& req, httplib::Response& res) {
  std::string name = req.path.substr(std::string("/tuling/audio/").size());
  const std::string ext = ".mp3";
  if (!safeName(name) || name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
    return notFound(res);
  // The name without .mp3 is the key to the reply's text; the sound is made from that text on
  // request, and no file is looked up.
  auto text = ctx_.audio.text(name.substr(0, name.size() - ext.size()));
  if (!text) return notFound(res);
  res.set_content(ctx_.synth.mp3(*text), "audio/mpeg");
}

// The handlers capture this, so the service must outlive the router.
void FileService::registerRoutes(Router& r) {
  r.addPrefix(kBundlePrefix, Router::kGet, [this](const Request& q, httplib::Response& s) { bundle(q, s); });
  r.add("/download/Pibo.apk", Router::kGet, [this](const Request& q, httplib::Response& s) { package(q, s); });
  r.addPrefix("/stories/", Router::kGet, [this](const Request& q, httplib::Response& s) { story(q, s); });
  r.addPrefix("/minigames/", Router::kGet, [this](const Request& q, httplib::Response& s) { page(q, s, "minigames"); });
  r.addPrefix("/questionnaire/", Router::kGet,
              [this](const Request& q, httplib::Response& s) { page(q, s, "questionnaire"); });
  r.addPrefix("/tuling/audio/", Router::kGet, [this](const Request& q, httplib::Response& s) { audio(q, s); });
  r.add("/static/avatar.png", Router::kGet, [](const Request&, httplib::Response& s) {
    s.set_content(BaiduService::decodeBase64(kAvatarPng).value_or(""), "image/png");
  });
}

}  // namespace pibo::server
