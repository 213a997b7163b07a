/*
 * Maps a path and method to a handler, trying the exact path first and then the prefixes in the
 * order they were added.
 */
#include "Router.h"

namespace pibo::server {

// Adding the same path again replaces its route.
void Router::add(const std::string& path, int methods, Handler h) { exact_[path] = {methods, std::move(h)}; }

void Router::addPrefix(const std::string& prefix, int methods, Handler h) {
  prefixes_.emplace_back(prefix, Route{methods, std::move(h)});
}

bool Router::allows(int methods, const std::string& method) {
  // HEAD is allowed wherever GET is; methods other than these three are refused even for kAny.
  if (method == "GET" || method == "HEAD") return methods & kGet;
  if (method == "POST") return methods & kPost;
  return false;
}

const Handler* Router::find(const std::string& method, const std::string& path, bool& methodNotAllowed) const {
  methodNotAllowed = false;
  auto it = exact_.find(path);
  if (it != exact_.end()) {
    if (allows(it->second.methods, method)) return &it->second.handler;
    methodNotAllowed = true;
    return nullptr;
  }
  // The first matching prefix decides, even when it refuses the method, so a narrower prefix must
  // be added before a wider one that covers it.
  for (const auto& [prefix, route] : prefixes_) {
    if (path.compare(0, prefix.size(), prefix) == 0) {
      if (allows(route.methods, method)) return &route.handler;
      methodNotAllowed = true;
      return nullptr;
    }
  }
  return nullptr;
}

std::vector<std::string> Router::paths() const {
  std::vector<std::string> out;
  for (const auto& [p, r] : exact_) out.push_back(p);
  for (const auto& [p, r] : prefixes_) out.push_back(p + "*");
  return out;
}

}  // namespace pibo::server
