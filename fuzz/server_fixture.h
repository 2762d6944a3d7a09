// The fixed world the server fuzz target runs in, shared with the seed maker so that seed
// requests carry account ids and tokens the target knows: two players with mechs, two cloud
// users with identity tokens that expire in 2100, and a few sample players.
#pragma once

#include <cstdint>
#include <string>

#include "server/identity_token.h"

namespace fuzz_server {

inline constexpr const char* kTokenSecret = "fuzz-token-secret-0123456789abcdef-0123456789";
inline constexpr int64_t kTokenExpiry = 4102444800;  // 2100-01-01

struct Player {
  const char* nickname;
  const char* account;  // the id the client holds
};
inline constexpr Player kPilot{"FuzzPilot", "fuzzAccountPilot0000000000000001"};
inline constexpr Player kRival{"FuzzRival", "fuzzAccountRival0000000000000002"};

struct User {
  int64_t id;  // made first and second in a fresh store
  const char* email;
  const char* password;
  const char* refresh;  // a live refresh token
  const char* reset;    // a live password-reset token
};
inline constexpr User kPilotUser{1, "pilot@example.com", "secret1", "fuzzRefreshPilot", "fuzzResetPilot"};
inline constexpr User kRivalUser{2, "rival@example.com", "secret2", "fuzzRefreshRival", "fuzzResetRival"};

inline std::string IdToken(const User& u) {
  const server::TokenSigner signer(kTokenSecret, "steelrank-server", "steelrank-cloud");
  return signer.Sign({u.id, u.email, 0, 0, kTokenExpiry});
}

}  // namespace fuzz_server
