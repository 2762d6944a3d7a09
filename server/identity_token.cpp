/*
 * Turns account claims into signed text and back. Sign writes the claims with the signer's issuer
 * and audience as JSON and appends an HMAC; Verify checks shape, signature, payload, issuer and
 * audience, and last the expiry. The payload is not decoded until its HMAC matches. The generation
 * is only handed back, so comparing it with the account's current one is up to the caller.
 */
#include "server/identity_token.h"

#include <nlohmann/json.hpp>

#include "server/crypto.h"

namespace server {

namespace {
constexpr std::string_view kPrefix = "v1.";
constexpr std::size_t kMaxTokenLength = 2048;
}  // namespace

TokenSigner::TokenSigner(std::string secret, std::string issuer, std::string audience)
    : secret_(std::move(secret)), issuer_(std::move(issuer)), audience_(std::move(audience)) {}

std::string TokenSigner::Sign(const TokenClaims& claims) const {
  const nlohmann::json payload = {{"iss", issuer_},           {"aud", audience_},
                                  {"sub", claims.user_id},    {"email", claims.email},
                                  {"gen", claims.generation}, {"iat", claims.issued_at},
                                  {"exp", claims.expires_at}};
  // The HMAC covers the prefix and the encoded payload exactly as sent, so Verify can check it
  // without building the JSON again.
  const std::string signed_part = std::string(kPrefix) + Base64UrlEncode(payload.dump());
  return signed_part + "." + Base64UrlEncode(HmacSha256(secret_, signed_part));
}

std::optional<TokenClaims> TokenSigner::Verify(std::string_view token, int64_t now, TokenCheck* why) const {
  auto fail = [why](TokenCheck reason) -> std::optional<TokenClaims> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (token.size() > kMaxTokenLength || token.substr(0, kPrefix.size()) != kPrefix) return fail(TokenCheck::malformed);
  // In "v1.abc.def" the last dot splits "v1.abc" from the signature "def". In "v1.abc" it is the
  // prefix's own dot, at index 2, so the token is malformed.
  const std::size_t dot = token.rfind('.');
  if (dot == std::string_view::npos || dot < kPrefix.size()) return fail(TokenCheck::malformed);
  const std::string_view signed_part = token.substr(0, dot);
  const auto mac = Base64UrlDecode(token.substr(dot + 1));
  if (!mac) return fail(TokenCheck::malformed);
  if (!ConstantTimeEqual(*mac, HmacSha256(secret_, signed_part))) return fail(TokenCheck::bad_signature);

  const auto payload_text = Base64UrlDecode(signed_part.substr(kPrefix.size()));
  if (!payload_text) return fail(TokenCheck::malformed);
  // With exceptions off, bad JSON gives a discarded value, which the is_object test turns down.
  const nlohmann::json payload = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!payload.is_object()) return fail(TokenCheck::malformed);
  const auto str = [&](const char* key) {
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto num = [&](const char* key) -> std::optional<int64_t> {
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
  };
  if (str("iss") != issuer_ || str("aud") != audience_) return fail(TokenCheck::wrong_audience);
  const auto sub = num("sub"), gen = num("gen"), iat = num("iat"), exp = num("exp");
  if (!sub || !gen || !iat || !exp) return fail(TokenCheck::malformed);
  // The expiry second itself is already too late: a token with exp 1000 passes at 999 and fails at
  // 1000.
  if (*exp <= now) return fail(TokenCheck::expired);
  if (why) *why = TokenCheck::ok;
  return TokenClaims{*sub, str("email"), *gen, *iat, *exp};
}

}  // namespace server
