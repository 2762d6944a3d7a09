// Small wrappers over OpenSSL for the server's secrets: random ids, hashes, HMAC, passwords.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Bytes from the OpenSSL CSPRNG; empty when the generator fails (callers treat that as fatal).
std::string RandomBytes(std::size_t count);

std::string HexEncode(std::string_view bytes);

// Standard Base64 with padding, and the URL-safe form without padding used in tokens.
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);
std::string Base64UrlEncode(std::string_view bytes);
std::optional<std::string> Base64UrlDecode(std::string_view text);

std::string Sha256Hex(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// A random value of `bytes` bytes as URL-safe text: arena ids, reset and refresh tokens.
std::string RandomToken(std::size_t bytes);

// Salted PBKDF2-HMAC-SHA256, stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (Base64).
std::string HashPassword(std::string_view password, int iterations);
bool VerifyPassword(std::string_view password, std::string_view stored);

}  // namespace server
