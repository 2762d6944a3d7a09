/*
 * Keeps the signed-in session as one small JSON file in the persistent data folder. Load accepts
 * the file only as a whole, Store replaces it, and Remove deletes it.
 */
#include "online/cloud_account_session.h"

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/platform.h"

std::string CloudAccountSession::FilePath() {
  return (std::filesystem::path(engine::Platform::Get().PersistentDataPath()) / kFileName).string();
}

std::optional<CloudAccountSession> CloudAccountSession::Load() {
  const std::string path = FilePath();
  const auto text = engine::ReadFile(path);
  // No file is the normal signed-out state, so nothing is logged.
  if (!text) return std::nullopt;
  // Broken JSON gives a discarded value instead of an exception. It is not an object, so every
  // field below comes back empty and the file is refused.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  auto field = [&j](const char* key) -> std::optional<std::string> {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  CloudAccountSession s;
  const auto userId = field("user_id"), email = field("email"), name = field("display_name"),
             token = field("refresh_token");
  if (!userId || !email || !name || !token || token->empty()) {
    engine::LogWarning("[CloudAccountSession::Load] {} is not a session; signed out of the service", path);
    return std::nullopt;
  }
  // Others may have been able to read it: keep it to the owner from now on.
  struct stat st {};
  // The mask 077 picks the group and other bits: 0644 leaves 044 and is cut to 0600, while 0600
  // leaves 0 and is not touched.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
  s.userId = *userId;
  s.email = *email;
  s.displayName = *name;
  s.refreshToken = *token;
  return s;
}

bool CloudAccountSession::Store() const {
  nlohmann::json j = {{"user_id", userId}, {"email", email}, {"display_name", displayName}, {"refresh_token", refreshToken}};
  const std::string path = FilePath();
  // WriteFileAtomic creates its temporary file with mode 0600.
  if (!engine::WriteFileAtomic(path, j.dump())) {
    engine::LogWarning("[CloudAccountSession::Store] the session could not be kept; the next start signs in again");
    return false;
  }
  ::chmod(path.c_str(), 0600);
  return true;
}

void CloudAccountSession::Remove() {
  std::error_code ec;
  // With the error code this does not throw on a file system error, and a file that is already
  // gone is no error.
  std::filesystem::remove(FilePath(), ec);
}
