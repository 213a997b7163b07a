#include "BundleBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"

namespace pibo::server {
namespace {

namespace fs = std::filesystem;

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Written beside and renamed, so a server reading the folder never sees half a file.
bool writeFile(const fs::path& p, const std::string& bytes) {
  fs::path tmp = p;
  // The suffix is added to the whole name, "uipanel" to "uipanel.tmp", so the temporary file lies
  // in the same folder and the rename needs no copy.
  tmp += ".tmp";
  {
    // The inner block destroys the stream, which closes the file before it is renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

bool writeBundle(const engine::BundleWriter& w, const fs::path& out, std::string& error, uint32_t* crc = nullptr) {
  std::string bytes;
  if (!w.finish(bytes, error)) return false;
  if (crc) *crc = engine::BundleManifest::crc32(bytes);
  if (!writeFile(out, bytes) ||
      !writeFile(fs::path(out.string() + ".manifest"), engine::BundleManifest::write(bytes, w.assetNames()))) {
    error = "cannot write " + out.string();
    return false;
  }
  return true;
}

bool bundleFromFolder(const fs::path& dir, engine::BundleWriter& w, std::string& error) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  // With an error code, a folder that can't be opened gives an empty loop instead of an exception,
  // so the failure is picked up here.
  if (ec) {
    error = "cannot read " + dir.string() + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting adds the files in the same order on each build.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string bytes;
    if (!readFile(f, bytes)) {
      error = "cannot read " + f.string();
      return false;
    }
    if (f.extension() == ".json") {
      auto tree = engine::Json::parse(bytes, nullptr, false);
      if (!tree.is_object()) {
        error = f.string() + " is not a JSON object tree";
        return false;
      }
      // Objects lose their extension and assets keep it: "menu.json" becomes object "menu",
      // "menu.png" asset "menu.png".
      w.addObject(f.stem().string(), tree);
    } else {
      w.addFile(f.filename().string(), std::move(bytes));
    }
  }
  return true;
}

}  // namespace

bool BundleBuilder::build(const std::string& sourceDir, const std::string& outDir, std::string& error) {
  std::string text;
  if (!readFile(fs::path(sourceDir) / "bundles.json", text)) {
    error = "cannot read " + sourceDir + "/bundles.json";
    return false;
  }
  auto list = engine::Json::parse(text, nullptr, false);
  if (!list.is_object()) {
    error = sourceDir + "/bundles.json is not a JSON object";
    return false;
  }
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) {
    error = "cannot create " + outDir + ": " + ec.message();
    return false;
  }
  std::vector<std::string> listed = list.value("listed", std::vector<std::string>{});
  std::vector<std::string> all = listed;
  for (const auto& s : list.value("single", std::vector<std::string>{})) all.push_back(s);
  std::vector<uint32_t> crcs;
  for (const auto& name : all) {
    engine::BundleWriter w;
    uint32_t crc = 0;
    if (!bundleFromFolder(fs::path(sourceDir) / name, w, error)) return false;
    if (!writeBundle(w, fs::path(outDir) / name, error, &crc)) return false;
    // Listed names come first in all, so stopping at their count keeps crcs[i] paired with
    // listed[i]. With one listed and one single bundle, only the first checksum is kept.
    if (crcs.size() < listed.size()) crcs.push_back(crc);
  }
  engine::BundleWriter main;
  main.listBundles(listed, crcs);
  return writeBundle(main, fs::path(outDir) / list.value("main", std::string("Android")), error);
}

}  // namespace pibo::server
