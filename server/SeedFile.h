#pragma once
// A seed file: service credentials, behaviour settings and accounts with their state.
#include <string>
#include <vector>

#include "ServerOptions.h"
#include "Wire.h"

namespace pibo::server {

class SeedFile {
 public:
  // Reads the file; "services" and "settings" are applied to opts. Throws std::runtime_error.
  static SeedFile load(const std::string& path, ServerOptions& opts);
  static SeedFile fromJson(const Json& j, ServerOptions& opts);

  std::vector<Json> accounts;
};

}  // namespace pibo::server
