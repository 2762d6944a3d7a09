#pragma once
// Client of the e-mail account service behind the cloud save (the server's auth_* actions). Every
// result is cancelled, failed or success and is delivered on the main thread, from the routine
// that waited for the answer. Passwords go only into the request body; the refresh token is kept
// in the device-private session file and the identity token in memory; none of them is logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/component_singleton.h"
#include "engine/routine.h"
#include "online/cloud_account_session.h"

enum class CloudAuthResult { cancelled, failed, success };

class CloudAccountService : public ComponentSingleton<CloudAccountService> {
 public:
  using Done = std::function<void(CloudAuthResult)>;
  using TokenDone = std::function<void(CloudAuthResult, const std::string& idToken)>;

  // An identity token this close to its expiry is refreshed before use.
  static constexpr int64_t kTokenMarginSeconds = 60;

  void Awake() override;

  // Success signs the new user in on this device.
  void CreateUser(const std::string& email, const std::string& password, Done done);
  void SignInWithEmail(const std::string& email, const std::string& password, Done done);
  void SendPasswordResetEmail(const std::string& email, Done done);
  // The signed-in user's identity token, refreshed first when it is missing or has expired.
  // Callers that ask while a refresh is under way share its answer.
  void GetIdToken(TokenDone done);
  // The server refused the token: the next GetIdToken asks for a new one.
  void DiscardIdToken() { m_idToken.clear(); m_idTokenExpiresAt = 0; }
  // Ends the session at the service (without waiting) and forgets it here.
  void SignOut();

  bool HasSession() const { return m_session.has_value(); }
  const std::optional<CloudAccountSession>& session() const { return m_session; }

 private:
  enum class Kind { session, plain };
  engine::Routine Request(std::string action, std::string body, Kind kind, Done done);
  engine::Routine Refresh(uint64_t generation, std::string refreshToken);
  // Reads a session answer; false when it lacks a member.
  bool TakeSession(const std::string& action, const nlohmann::json& answer, bool announce);
  bool HasFreshIdToken() const;
  // Hands the refresh's outcome to everyone waiting for a token.
  void FinishRefresh();
  void Start(engine::Routine routine, const Done& failWith);

  std::optional<CloudAccountSession> m_session;
  std::string m_idToken;
  int64_t m_idTokenExpiresAt = 0;  // Unix seconds
  uint64_t m_generation = 0;       // changes with every new or ended session
  bool m_refreshing = false;
  std::vector<TokenDone> m_tokenWaiters;
};
