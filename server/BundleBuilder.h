#pragma once
// Builds the asset bundles that pibo-server serves from authored folders:
//   SRC/bundles.json   {"main": "Android", "listed": ["uipanel"], "single": ["xingguang"]}
//   SRC/NAME/X.json    object tree X of bundle NAME (the root object is the one named NAME)
//   SRC/NAME/FILE      any other file becomes asset FILE
// Writes OUT/NAME and OUT/NAME.manifest for every bundle, and the main bundle that lists the
// "listed" ones.
#include <string>

namespace pibo::server {

class BundleBuilder {
 public:
  // False with `error` when a folder, tree or file cannot be read or written.
  static bool build(const std::string& sourceDir, const std::string& outDir, std::string& error);
};

}  // namespace pibo::server
