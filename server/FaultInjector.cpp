/*
 * Holds faults armed per request path and hands them out as requests ask for them. arm() stores a
 * fault with its counters, and take() uses those up until the entry removes itself. The map is
 * guarded by mutex_, while the atomic armed_ mirrors its size so that take() can return without
 * locking when nothing is armed.
 */
#include "FaultInjector.h"

namespace pibo::server {

// Arming a path again replaces its fault and counters; a remaining count of zero or less disarms
// it.
void FaultInjector::arm(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  if (fault.remaining <= 0)
    faults_.erase(path);
  else
    faults_[path] = fault;
  armed_ = faults_.size();
}

void FaultInjector::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  armed_ = 0;
}

std::optional<Fault> FaultInjector::take(const std::string& path) {
  if (armed_.load(std::memory_order_acquire) == 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  // The exact path goes before "*". An entry still skipping uses up one skip and lets the search
  // go on, so "*" may supply the fault instead. With skip 2 and remaining 1, two calls pass, the
  // third gets the fault and the entry is gone.
  for (const std::string& key : {path, std::string("*")}) {
    auto it = faults_.find(key);
    if (it == faults_.end()) continue;
    if (it->second.skip > 0) {
      --it->second.skip;
      continue;
    }
    // Copied before the erase below can destroy the entry.
    Fault f = it->second;
    if (--it->second.remaining <= 0) faults_.erase(it);
    armed_ = faults_.size();
    return f;
  }
  return std::nullopt;
}

Json FaultInjector::state() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& [path, f] : faults_)
    out.push_back({{"path", path},
                   {"kind", kindName(f.kind)},
                   {"remaining", f.remaining},
                   {"stall_ms", f.stallMs},
                   {"skip", f.skip},
                   {"bytes", f.bytes}});
  return out;
}

// These names must match kindName(), so that a kind reported by state() can be parsed again.
std::optional<FaultKind> FaultInjector::parseKind(const std::string& name) {
  if (name == "garbage") return FaultKind::Garbage;
  if (name == "http500") return FaultKind::Http500;
  if (name == "invalid_token") return FaultKind::InvalidToken;
  if (name == "bad_account") return FaultKind::BadAccount;
  if (name == "stall") return FaultKind::Stall;
  if (name == "drop") return FaultKind::Drop;
  if (name == "endless") return FaultKind::Endless;
  if (name == "oversized") return FaultKind::Oversized;
  return std::nullopt;
}

std::string FaultInjector::kindName(FaultKind kind) {
  switch (kind) {
  case FaultKind::Garbage: return "garbage";
  case FaultKind::Http500: return "http500";
  case FaultKind::InvalidToken: return "invalid_token";
  case FaultKind::BadAccount: return "bad_account";
  case FaultKind::Stall: return "stall";
  case FaultKind::Drop: return "drop";
  case FaultKind::Endless: return "endless";
  case FaultKind::Oversized: return "oversized";
  }
  return "unknown";
}

}  // namespace pibo::server
