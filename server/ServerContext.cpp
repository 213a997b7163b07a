#include "ServerContext.h"

#include <regex>

namespace pibo::server {

ServerContext::ServerContext(ServerOptions opts, std::string dir)
    : options(std::move(opts)),
      dataDir(std::move(dir)),
      db(options.dbPath),
      accounts(db),
      content(Content::load(dataDir)) {}

BackendSettings ServerContext::settings() const {
  std::lock_guard lock(settingsMutex_);
  return options.settings;
}

void ServerContext::setVersion(const std::string& adrVersion, const std::string& adrUrl) {
  std::lock_guard lock(settingsMutex_);
  options.settings.adrVersion = adrVersion;
  options.settings.adrUrl = adrUrl;
}

bool ServerContext::validPublicUrl(const std::string& url) {
  static const std::regex kUrl(
      R"(^https?://([A-Za-z0-9.\-]{1,253}|\[[0-9A-Fa-f:.]{2,45}\])(:[0-9]{1,5})?(/[A-Za-z0-9._~!$&'()*+,;=:@%/\-]*)?$)");
  return url.size() < 2048 && std::regex_match(url, kUrl);
}

std::string ServerContext::baseUrl(const Request& req) const {
  if (!options.publicUrl.empty()) {
    const std::string& u = options.publicUrl;
    return u.back() == '/' ? u.substr(0, u.size() - 1) : u;
  }
  static const std::regex kHost(R"(^([A-Za-z0-9.\-]{1,253}|\[[0-9A-Fa-f:.]{2,45}\])(:[0-9]{1,5})?$)");
  std::string host = req.header("Host");
  if (!host.empty() && std::regex_match(host, kHost)) return "http://" + host;
  return "http://127.0.0.1:" + std::to_string(port.load());
}

std::string ServerContext::audioUrl(const Request& req, const std::string& text) {
  return baseUrl(req) + "/tuling/audio/" + audio.add(text) + ".mp3";
}

}  // namespace pibo::server
