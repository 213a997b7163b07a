#pragma once
// The JSON form of an account used by seed files and the admin routes. Times are given relative
// to the service clock ("expTime": seconds left, "lastSeenAgo": seconds since the last visit).
#include <string>

#include "Account.h"
#include "Wire.h"

namespace pibo::server {

struct AccountInput {
  Account account;
  std::string token;     // empty: keep the current one
  std::string password;  // empty: keep the current one
};

class AccountJson {
 public:
  // Starts from base (the stored state, or a new account) and applies the keys present.
  // Throws std::invalid_argument naming the first bad key.
  static AccountInput parse(const Json& j, const Account& base, long long now);
  // The state without token or password.
  static Json describe(const Account& a, long long now);
};

}  // namespace pibo::server
