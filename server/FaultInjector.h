#pragma once
// Faults that tests arm on a route for its next N requests.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Wire.h"

namespace pibo::server {

// Endless: a reply whose body never ends (a trickle until the peer goes or the server stops).
// Oversized: a reply that announces and sends `bytes` bytes of a JSON-looking body.
enum class FaultKind { Garbage, Http500, InvalidToken, BadAccount, Stall, Drop, Endless, Oversized };

struct Fault {
  FaultKind kind = FaultKind::Http500;
  int remaining = 1;
  int stallMs = 2000;
  int skip = 0;                  // matching requests answered normally before the fault starts
  long long bytes = 64LL << 20;  // size of an oversized reply
};

class FaultInjector {
 public:
  static constexpr int kMaxStallMs = 30000;
  static constexpr long long kMaxOversizedBytes = 1LL << 30;

  // path "*" matches every route outside the admin prefix.
  void arm(const std::string& path, Fault fault);
  void clear();
  // Takes one use of the fault armed for the path, if any.
  std::optional<Fault> take(const std::string& path);
  Json state() const;

  static std::optional<FaultKind> parseKind(const std::string& name);
  static std::string kindName(FaultKind kind);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Fault> faults_;
  std::atomic<size_t> armed_{0};  // faults_.size(), read without the lock on every request
};

}  // namespace pibo::server
