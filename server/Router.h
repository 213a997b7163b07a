#pragma once
// Exact-path and prefix routes to handlers.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Request.h"

namespace httplib {
struct Response;
}

namespace pibo::server {

using Handler = std::function<void(const Request&, httplib::Response&)>;

class Router {
 public:
  enum Methods { kGet = 1, kPost = 2, kAny = 3 };

  void add(const std::string& path, int methods, Handler h);
  void addPrefix(const std::string& prefix, int methods, Handler h);

  // The handler for the request; sets methodNotAllowed when the path exists for other methods.
  const Handler* find(const std::string& method, const std::string& path, bool& methodNotAllowed) const;
  std::vector<std::string> paths() const;

 private:
  struct Route {
    int methods;
    Handler handler;
  };
  static bool allows(int methods, const std::string& method);
  std::map<std::string, Route> exact_;
  std::vector<std::pair<std::string, Route>> prefixes_;
};

}  // namespace pibo::server
