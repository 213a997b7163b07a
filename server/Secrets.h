#pragma once
// Hashing, masking and random helpers shared by the server and its tests.
#include <string>
#include <string_view>

namespace pibo::server {

// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// Upper-case hex SHA-256, the form the Youdao v3 signature uses.
std::string sha256HexUpper(std::string_view bytes);

// What a secret looks like wherever the server shows it (request log, admin replies):
// "***" plus the first 12 hex digits of its SHA-256, so tests can compare without the value.
// The empty string stays empty.
std::string maskSecret(std::string_view value);

// True for form-field, query, JSON-key and header names whose values are secrets.
bool isSecretName(std::string_view name);

// n random bytes from OpenSSL as 2n lower-case hex digits.
std::string randomHex(size_t nBytes);

// A random UUID text (36 characters, lower case).
std::string randomUuid();

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Salted PBKDF2-SHA256; the stored form is "pbkdf2$<iterations>$<salt hex>$<hash hex>".
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, std::string_view stored);

}  // namespace pibo::server
