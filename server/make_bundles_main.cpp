// pibo-make-bundles SRC OUT: builds the served asset bundles from the authored folders.
#include <iostream>

#include "BundleBuilder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pibo-make-bundles SOURCE_DIR OUT_DIR\n";
    return 2;
  }
  std::string error;
  if (!pibo::server::BundleBuilder::build(argv[1], argv[2], error)) {
    std::cerr << "pibo-make-bundles: " << error << "\n";
    return 1;
  }
  return 0;
}
