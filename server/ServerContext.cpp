#include "ServerContext.h"

#include <cctype>
#include <regex>

namespace pibo::server {

ServerContext::ServerContext(ServerOptions opts, std::string dir)
    : options(std::move(opts)),
      dataDir(std::move(dir)),
      database(Database::open(options.dbPath, options.dbLimits, options.dbReadPath)),
      db(*database),
      accounts(db),
      content(Content::load(dataDir)) {}

// Returns a copy, so a caller keeps a matching version and URL even if setVersion() runs next.
BackendSettings ServerContext::settings() const {
  std::lock_guard lock(settingsMutex_);
  return options.settings;
}

void ServerContext::setVersion(const std::string& adrVersion, const std::string& adrUrl) {
  std::lock_guard lock(settingsMutex_);
  options.settings.adrVersion = adrVersion;
  options.settings.adrUrl = adrUrl;
}

namespace {

// name or [IPv6], then an optional :port: what may go into a URL as it is. (A hand-made check:
// this runs on every reply that carries an address.)
bool wellFormedHost(const std::string& host) {
  size_t i = 0, n = host.size();
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (n && host[0] == '[') {
    size_t close = host.find(']');
    // Between 2 and 45 characters may stand inside the brackets: "[::1]" puts close at 4 and
    // passes.
    if (close == std::string::npos || close < 3 || close > 46) return false;
    for (size_t k = 1; k < close; ++k)
      if (!isHex(host[k]) && host[k] != ':' && host[k] != '.') return false;
    i = close + 1;
  } else {
    while (i < n && (std::isalnum(static_cast<unsigned char>(host[i])) || host[i] == '.' || host[i] == '-')) ++i;
    if (i == 0 || i > 253) return false;
  }
  if (i == n) return true;
  if (host[i] != ':' || n - i - 1 < 1 || n - i - 1 > 5) return false;
  for (size_t k = i + 1; k < n; ++k)
    if (!std::isdigit(static_cast<unsigned char>(host[k]))) return false;
  return true;
}

}  // namespace

bool ServerContext::validPublicUrl(const std::string& url) {
  static const std::regex kUrl(
      R"(^https?://([A-Za-z0-9.\-]{1,253}|\[[0-9A-Fa-f:.]{2,45}\])(:[0-9]{1,5})?(/[A-Za-z0-9._~!$&'()*+,;=:@%/\-]*)?$)");
  return url.size() < 2048 && std::regex_match(url, kUrl);
}

std::string ServerContext::baseUrl(const Request& req) const {
  if (!options.publicUrl.empty()) {
    const std::string& u = options.publicUrl;
    // Callers append paths that begin with a slash, so a trailing one here would double it.
    return u.back() == '/' ? u.substr(0, u.size() - 1) : u;
  }
  std::string host = req.header("Host");
  if (wellFormedHost(host)) return "http://" + host;
  return "http://127.0.0.1:" + std::to_string(port.load());
}

std::string ServerContext::audioUrl(const Request& req, const std::string& text) {
  return baseUrl(req) + "/tuling/audio/" + audio.add(text) + ".mp3";
}

}  // namespace pibo::server
