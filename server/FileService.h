#pragma once
// Files the app downloads: asset bundles and their manifests, the package, story audio, the
// mini-game and questionnaire pages, synthesised reply audio and the avatar picture.
// Only names made of letters, digits, '.', '_' and '-' are looked up, and only inside the data folder.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Router.h"
#include "ServerContext.h"

namespace pibo::server {

class FileService {
 public:
  explicit FileService(ServerContext& ctx) : ctx_(ctx) {}
  void registerRoutes(Router& router);

  // Bundles (and manifests) placed by tests take the place of files in the data folder.
  void putBundle(const std::string& name, std::string bytes);
  void removeBundle(const std::string& name);

  static bool safeName(const std::string& segment);
  // A regular file under base reached by the segments, or nullopt.
  static std::optional<std::filesystem::path> resolve(const std::string& base,
                                                      const std::vector<std::string>& segments);
  static std::string manifestFor(const std::string& bundleBytes);
  static uint32_t crc32(const std::string& bytes);
  static std::string mimeType(const std::string& name);

 private:
  void bundle(const Request& req, httplib::Response& res);
  void package(const Request& req, httplib::Response& res);
  void story(const Request& req, httplib::Response& res);
  void page(const Request& req, httplib::Response& res, const std::string& folder);
  void audio(const Request& req, httplib::Response& res);
  std::optional<std::string> bundleBytes(const std::string& name);
  bool sendFile(httplib::Response& res, const std::string& base, const std::vector<std::string>& segments);

  ServerContext& ctx_;
  std::mutex mutex_;
  std::map<std::string, std::string> overlay_;
};

}  // namespace pibo::server
