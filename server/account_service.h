// The e-mail account service and the cloud save: accounts with salted slow password hashes,
// signed expiring identity tokens, single-use refresh and reset tokens, saves filed by user id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/identity_token.h"
#include "server/mail_outbox.h"
#include "server/service.h"

namespace server {

class AccountService {
 public:
  AccountService(ServiceContext context, std::string token_secret, MailOutbox* outbox);

  // nullopt when `action` is not an account or cloud action.
  std::optional<Answer> Handle(std::string_view action, const nlohmann::json& request, const RequestInfo& info);

  // The reset link's target: sets the new password when the token is live. Returns an error code.
  const char* ConfirmPasswordReset(std::string_view reset_token, std::string_view new_password);

  const TokenSigner& signer() const { return signer_; }

 private:
  Answer CreateAccount(const nlohmann::json& request, const RequestInfo& info);
  Answer SignIn(const nlohmann::json& request, const RequestInfo& info);
  Answer Refresh(const nlohmann::json& request);
  Answer SignOut(const nlohmann::json& request);
  Answer SendPasswordReset(const nlohmann::json& request, const RequestInfo& info);
  Answer ResetConfirm(const nlohmann::json& request);
  Answer GameDataModify(const nlohmann::json& request);
  Answer GameDataGet(const nlohmann::json& request);

  // The signed-in answer: identity token, refresh token and who the user is.
  Answer Session(const UserRecord& user);
  // The account proven by "id_token" when it is the one named by "cloud_id".
  std::optional<UserRecord> CloudUser(const nlohmann::json& request);
  bool Allow(const char* bucket, const std::string& key, double burst, double per_minute);
  int64_t NowSeconds() const { return ctx_.now_us() / 1'000'000; }

  ServiceContext ctx_;
  TokenSigner signer_;
  MailOutbox* outbox_;
  std::string dummy_hash_;  // verified against when the e-mail is unknown, to keep timings alike
};

}  // namespace server
