// Signed, expiring identity tokens for the cloud account: "v1.<payload>.<HMAC-SHA256>" (URL-safe
// Base64). The generation claim lets a password change or reset void every token issued before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct TokenClaims {
  int64_t user_id = 0;
  std::string email;
  int64_t generation = 0;
  int64_t issued_at = 0;
  int64_t expires_at = 0;
};

enum class TokenCheck { ok, malformed, bad_signature, wrong_audience, expired };

class TokenSigner {
 public:
  TokenSigner(std::string secret, std::string issuer, std::string audience);

  std::string Sign(const TokenClaims& claims) const;
  std::optional<TokenClaims> Verify(std::string_view token, int64_t now, TokenCheck* why = nullptr) const;

 private:
  std::string secret_;
  std::string issuer_;
  std::string audience_;
};

}  // namespace server
