/*
 * Turns secrets into forms that can be stored, shown or compared, with OpenSSL supplying digests,
 * key derivation and random bytes. The digest functions pass one raw SHA-256 through one hex
 * writer, and the mask is cut from that same hex text. A stored password carries its own iteration
 * count and salt, so a check derives again from the stored numbers. A failing OpenSSL digest,
 * derivation or random call throws std::runtime_error, while a stored text that does not parse
 * only fails the check.
 */
#include "Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace pibo::server {
namespace {

std::string toHex(const unsigned char* p, size_t n, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// The fetched digest is kept for the life of the process. A fetch that fails is kept as null too,
// so every later call throws.
std::array<unsigned char, 32> sha256(std::string_view bytes) {
  // Every request hashes its token more than once. Fetched once: EVP_sha256() is looked up again,
  // under a process-wide lock, on every digest (about 2.5 times as slow alone, worse contended).
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  std::array<unsigned char, 32> md{};
  unsigned int len = 0;
  if (!kSha256 || EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, kSha256, nullptr) != 1)
    throw std::runtime_error("sha256 failed");
  return md;
}

// An empty result stands for empty input, an odd length or a non-hex character alike, so callers
// must check the size. "7f" gives 7 * 16 + 15 = 127.
std::vector<unsigned char> fromHex(std::string_view hex) {
  std::vector<unsigned char> out;
  if (hex.size() % 2) return out;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return out;
}

// Used for new hashes only: raising it leaves stored passwords valid, because each one names its
// own count.
constexpr int kPbkdf2Iterations = 20000;

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt, int iterations) {
  std::vector<unsigned char> out(32);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
    throw std::runtime_error("pbkdf2 failed");
  return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  auto md = sha256(bytes);
  return toHex(md.data(), md.size(), false);
}

std::string sha256HexUpper(std::string_view bytes) {
  auto md = sha256(bytes);
  return toHex(md.data(), md.size(), true);
}

std::string maskSecret(std::string_view value) {
  if (value.empty()) return {};
  return "***" + sha256Hex(value).substr(0, 12);
}

bool isSecretName(std::string_view name) {
  // Entries must be lower case, since only the incoming name is lowered. Whole names are matched:
  // "Token" is a secret name, "tokens" is not.
  static const std::string_view kNames[] = {"token",   "password",  "access_token", "client_secret", "client_id",
                                            "ak",      "secret",    "appkey",       "sign",          "authorization",
                                            "api_key", "app_secret"};
  // Every name of every request passes here: compared in place, not lowered into a copy.
  auto lowerIs = [name](std::string_view n) {
    // The sizes must be compared first: std::equal reads as many characters of name as n has.
    return name.size() == n.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return std::any_of(std::begin(kNames), std::end(kNames), lowerIs);
}

std::string randomHex(size_t nBytes) {
  std::vector<unsigned char> buf(nBytes);
  if (nBytes && RAND_bytes(buf.data(), static_cast<int>(nBytes)) != 1) throw std::runtime_error("RAND_bytes failed");
  return toHex(buf.data(), buf.size(), false);
}

std::string randomUuid() {
  std::string h = randomHex(16);
  // Version 4, variant 10xx.
  h[12] = '4';
  // The low two bits of the random digit pick the variant digit: 'e' is 14, 14 & 3 is 2, which
  // gives 'a'.
  h[16] = "89ab"[std::stoi(h.substr(16, 1), nullptr, 16) & 3];
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // CRYPTO_memcmp reads the same number of bytes from both sides, hence the size check before it.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password) {
  std::vector<unsigned char> salt(16);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw std::runtime_error("RAND_bytes failed");
  auto hash = pbkdf2(password, salt, kPbkdf2Iterations);
  return "pbkdf2$" + std::to_string(kPbkdf2Iterations) + "$" + toHex(salt.data(), salt.size(), false) + "$" +
         toHex(hash.data(), hash.size(), false);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  // pbkdf2$<iter>$<salt>$<hash>
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Splits at each '$' and keeps empty parts, so a missing salt still counts as a part and is
  // refused further down.
  while (true) {
    size_t p = stored.find('$', start);
    parts.push_back(stored.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  if (parts.size() != 4 || parts[0] != "pbkdf2") return false;
  int iterations = 0;
  try {
    iterations = std::stoi(std::string(parts[1]));
  } catch (...) {
    return false;
  }
  // The upper bound limits how long one stored text can keep a check busy.
  if (iterations <= 0 || iterations > 10000000) return false;
  auto salt = fromHex(parts[2]);
  auto expected = fromHex(parts[3]);
  // pbkdf2() returns 32 bytes and the comparison below reads exactly 32, so a hash of another
  // length must stop here.
  if (salt.empty() || expected.size() != 32) return false;
  auto got = pbkdf2(password, salt, iterations);
  return CRYPTO_memcmp(got.data(), expected.data(), 32) == 0;
}

}  // namespace pibo::server
