#pragma once
// The cloud account's session on this device: who is signed in and the refresh token that gets
// new identity tokens. The token is a secret: it lives only in this file (mode 0600, in the data
// folder), never in the game data, which is uploaded and saved in the clear, and never in the log.
#include <optional>
#include <string>

struct CloudAccountSession {
  static constexpr const char* kFileName = "cloud-session.json";

  std::string userId;
  std::string email;
  std::string displayName;
  std::string refreshToken;

  static std::string FilePath();
  // None when there is no file or it is not a whole session.
  static std::optional<CloudAccountSession> Load();
  bool Store() const;
  static void Remove();
};
