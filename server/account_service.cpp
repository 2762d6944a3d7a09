/*
 * Answers the account and cloud-save actions. Handle picks a method by action name; that method
 * reads its fields from the JSON request and returns an Answer. Creating an account, signing in
 * and refreshing all end in Session, which stores the hash of a new refresh token and signs an
 * identity token. The cloud-save methods take that identity token back through CloudUser before
 * they touch a save. A password reset takes two calls: one mails a token, the other spends it in
 * ConfirmPasswordReset, which also revokes the user's refresh tokens.
 */
#include "server/account_service.h"

#include "server/crypto.h"
#include "server/packing.h"
#include "server/server_log.h"
#include "server/validation.h"

namespace server {

namespace {

constexpr const char* kIssuer = "steelrank-server";
constexpr const char* kAudience = "steelrank-cloud";
constexpr std::size_t kTokenBytes = 32;
// An upper bound checked before hashing. The tokens made here are far shorter: 32 bytes become 43
// characters of unpadded Base64url.
constexpr std::size_t kMaxTokenText = 256;

std::string DisplayName(const std::string& email) { return email.substr(0, email.find('@')); }

}  // namespace

// The initializers rely on the member order in the class: dummy_hash_ reads the settings through
// ctx_, so ctx_ must stay declared before it, and the moved-from parameter must not be used
// instead. The dummy hash takes the configured iteration count so that checking it costs as much
// as checking a new account's hash. outbox_ is a plain pointer that this class never frees, so the
// outbox must outlive the service.
AccountService::AccountService(ServiceContext context, std::string token_secret, MailOutbox* outbox)
    : ctx_(std::move(context)),
      signer_(std::move(token_secret), kIssuer, kAudience),
      outbox_(outbox),
      dummy_hash_(HashPassword("not-a-password", int(ctx_.settings->password_hash_iterations))) {}

std::optional<Answer> AccountService::Handle(std::string_view action, const nlohmann::json& request,
                                             const RequestInfo& info) {
  if (action == "auth_account_create") return CreateAccount(request, info);
  if (action == "auth_sign_in") return SignIn(request, info);
  if (action == "auth_token_refresh") return Refresh(request);
  if (action == "auth_sign_out") return SignOut(request);
  if (action == "auth_password_reset_send") return SendPasswordReset(request, info);
  if (action == "auth_password_reset_confirm") return ResetConfirm(request);
  if (action == "game_data_modify") return GameDataModify(request);
  if (action == "game_data_get") return GameDataGet(request);
  return std::nullopt;
}

bool AccountService::Allow(const char* bucket, const std::string& key, double burst, double per_minute) {
  // Bucket and key are joined, as in "auth_sign_in_ip|" plus the address, so one client has a
  // separate allowance for each kind of request. The limiter is given seconds, hence the division
  // of the microsecond clock.
  if (ctx_.limiter->Allow(std::string(bucket) + "|" + key, burst, per_minute, double(ctx_.now_us()) / 1e6)) {
    return true;
  }
  // The key is left out of the log because it can be an e-mail or a client address.
  Log(LogLevel::warn, "rate_limited", {{"bucket", bucket}});
  return false;
}

Answer AccountService::Session(const UserRecord& user) {
  const int64_t now = NowSeconds();
  const Settings& s = *ctx_.settings;
  // One reading of the clock serves both tokens, so their lifetimes count from the same second:
  // issued at 1000 with a lifetime of 3600, the identity token expires at 4600. The generation is
  // copied in so that CloudUser can compare it with the stored one later.
  TokenClaims claims{user.id, user.email, user.token_generation, now, now + s.id_token_ttl_seconds};
  const std::string refresh = RandomToken(kTokenBytes);
  // An empty string means the random source failed. The refresh token must be stored before the
  // answer is built, or the client would hold one that Refresh cannot find.
  if (refresh.empty() || ctx_.storage->AddUserToken(TokenKind::refresh, Sha256Hex(refresh), user.id,
                                                    now + s.refresh_token_ttl_seconds) != StoreStatus::ok) {
    return Fail(code::server_error, 500);
  }
  // The id goes out as text, which keeps every digit even for clients that read JSON numbers as
  // doubles.
  return Ok({{"user_id", std::to_string(user.id)},
             {"email", user.email},
             {"display_name", DisplayName(user.email)},
             {"id_token", signer_.Sign(claims)},
             {"id_token_expires_at", claims.expires_at},
             {"refresh_token", refresh}});
}

Answer AccountService::CreateAccount(const nlohmann::json& request, const RequestInfo& info) {
  const auto email_text = StringMember(request, "email");
  const auto password = StringMember(request, "password");
  if (!email_text || !password) return Fail(code::invalid_request);
  const Settings& s = *ctx_.settings;
  // The limit comes before the slow hash, so refused requests cost little. A request without its
  // fields uses no allowance, but one with a malformed e-mail or password does.
  if (!Allow("auth_create", info.client_ip, s.rate_create_burst, s.rate_create_per_minute)) {
    return Fail(code::rate_limited, 429);
  }
  const auto email = NormalizeEmail(*email_text);
  if (!email || !IsAcceptablePassword(*password)) return Fail(code::invalid_request);
  const std::string hash = HashPassword(*password, int(s.password_hash_iterations));
  if (hash.empty()) return Fail(code::server_error, 500);
  int64_t id = 0;
  // There is no look-up beforehand; a taken e-mail is learnt from the conflict status of the
  // insert itself.
  const StoreStatus st = ctx_.storage->CreateUser(*email, hash, NowSeconds(), &id);
  if (st == StoreStatus::conflict) return Fail(code::email_taken);
  if (st != StoreStatus::ok) return Fail(code::server_error, 500);
  Log(LogLevel::info, "user_created", {{"user", id}});
  // CreateUser yields only the id, while Session also needs the stored e-mail and token
  // generation.
  const auto user = ctx_.storage->UserById(id);
  return user ? Session(*user) : Fail(code::server_error, 500);
}

Answer AccountService::SignIn(const nlohmann::json& request, const RequestInfo& info) {
  const auto email_text = StringMember(request, "email");
  const auto password = StringMember(request, "password");
  if (!email_text || !password) return Fail(code::invalid_request);
  const Settings& s = *ctx_.settings;
  // Normalized before the limits because the result is the key of the second one: spellings that
  // normalize alike share an allowance. An e-mail that does not normalize is charged to the client
  // address alone, and a refused address leaves the account's allowance untouched.
  const auto email = NormalizeEmail(*email_text);
  // Both the address and the account are limited: one guesses many passwords, the other
  // spreads guesses over many addresses.
  if (!Allow("auth_sign_in_ip", info.client_ip, s.rate_sign_in_burst, s.rate_sign_in_per_minute) ||
      (email && !Allow("auth_sign_in_email", *email, s.rate_sign_in_burst, s.rate_sign_in_per_minute))) {
    return Fail(code::rate_limited, 429);
  }
  // Gives the same code as a wrong password, and keeps overlong passwords away from the slow hash.
  if (!email || password->size() > kPasswordMaxBytes) return Fail(code::wrong_credentials);
  const auto user = ctx_.storage->UserByEmail(*email);
  if (!user) {
    // The result is dropped; only the time spent matters. It matches a real check while stored
    // hashes carry the same iteration count as dummy_hash_.
    VerifyPassword(*password, dummy_hash_);
    return Fail(code::wrong_credentials);
  }
  if (!VerifyPassword(*password, user->password_hash)) {
    Log(LogLevel::info, "sign_in_failed", {{"user", user->id}});
    return Fail(code::wrong_credentials);
  }
  Log(LogLevel::info, "user_signed_in", {{"user", user->id}});
  return Session(*user);
}

Answer AccountService::Refresh(const nlohmann::json& request) {
  const auto token = StringMember(request, "refresh_token");
  if (!token) return Fail(code::invalid_request);
  if (token->empty() || token->size() > kMaxTokenText) return Fail(code::token_invalid);
  // Single use: each refresh hands out a new refresh token and spends the old one.
  const auto user_id = ctx_.storage->ConsumeUserToken(TokenKind::refresh, Sha256Hex(*token), NowSeconds());
  if (!user_id) return Fail(code::token_invalid);
  const auto user = ctx_.storage->UserById(*user_id);
  return user ? Session(*user) : Fail(code::token_invalid);
}

Answer AccountService::SignOut(const nlohmann::json& request) {
  const auto token = StringMember(request, "refresh_token");
  if (!token) return Fail(code::invalid_request);
  // An unknown, empty or overlong token still gets Ok, so a client can repeat a sign-out without
  // handling an error.
  if (!token->empty() && token->size() <= kMaxTokenText) {
    ctx_.storage->ConsumeUserToken(TokenKind::refresh, Sha256Hex(*token), NowSeconds());
  }
  return Ok();
}

Answer AccountService::SendPasswordReset(const nlohmann::json& request, const RequestInfo& info) {
  const auto email_text = StringMember(request, "email");
  if (!email_text) return Fail(code::invalid_request);
  const Settings& s = *ctx_.settings;
  const auto email = NormalizeEmail(*email_text);
  if (!Allow("auth_reset_ip", info.client_ip, s.rate_reset_burst, s.rate_reset_per_minute) ||
      (email && !Allow("auth_reset_email", *email, s.rate_reset_burst, s.rate_reset_per_minute))) {
    return Fail(code::rate_limited, 429);
  }
  if (!email) return Fail(code::unknown_email);
  const auto user = ctx_.storage->UserByEmail(*email);
  if (!user) return Fail(code::unknown_email);
  const std::string token = RandomToken(kTokenBytes);
  const int64_t expires = NowSeconds() + s.reset_token_ttl_seconds;
  // Stored before the mail is sent, so the link works as soon as it arrives.
  if (token.empty() ||
      ctx_.storage->AddUserToken(TokenKind::password_reset, Sha256Hex(token), user->id, expires) != StoreStatus::ok) {
    return Fail(code::server_error, 500);
  }
  // The base URL must end in a slash because the path is appended directly. The token needs no
  // escaping: Base64url uses only letters, digits, '-' and '_'.
  const std::string link = s.public_base_url + "password_reset?token=" + token;
  // The lifetime is shown in whole minutes by integer division: 1800 seconds read as 30, and 90 as
  // 1.
  const std::string body = "Someone asked to reset the password of this account.\r\n\r\n"
                           "Open this link to choose a new password (it works once and expires in " +
                           std::to_string(s.reset_token_ttl_seconds / 60) + " minutes):\r\n" + link +
                           "\r\n\r\nIf it was not you, ignore this mail; the password stays as it is.\r\n";
  if (!outbox_->Send(user->email, "Password reset", body)) {
    Log(LogLevel::error, "mail_outbox_failed", {{"dir", outbox_->dir()}});
    return Fail(code::server_error, 500);
  }
  Log(LogLevel::info, "password_reset_mailed", {{"user", user->id}});
  return Ok();
}

const char* AccountService::ConfirmPasswordReset(std::string_view reset_token, std::string_view new_password) {
  // Checked before the token is consumed, so that a password that is turned down does not use up
  // the link.
  if (!IsAcceptablePassword(new_password)) return code::invalid_request;
  if (reset_token.empty() || reset_token.size() > kMaxTokenText) return code::token_invalid;
  const auto user_id = ctx_.storage->ConsumeUserToken(TokenKind::password_reset, Sha256Hex(reset_token), NowSeconds());
  if (!user_id) return code::token_invalid;
  const std::string hash = HashPassword(new_password, int(ctx_.settings->password_hash_iterations));
  if (hash.empty() || ctx_.storage->SetPassword(*user_id, hash) != StoreStatus::ok) return code::server_error;
  // The old sessions end with the old password.
  ctx_.storage->RevokeUserTokens(TokenKind::refresh, *user_id, NowSeconds());
  // Links from earlier mails that were not used end here too.
  ctx_.storage->RevokeUserTokens(TokenKind::password_reset, *user_id, NowSeconds());
  Log(LogLevel::info, "password_reset_done", {{"user", *user_id}});
  return code::ok;
}

Answer AccountService::ResetConfirm(const nlohmann::json& request) {
  const auto token = StringMember(request, "reset_token");
  const auto password = StringMember(request, "new_password");
  if (!token || !password) return Fail(code::invalid_request);
  const char* result = ConfirmPasswordReset(*token, *password);
  // Wrapped in string_view so that the text is compared, not the pointers. Only a server error
  // gets status 500.
  if (std::string_view(result) == code::server_error) return Fail(result, 500);
  return std::string_view(result) == code::ok ? Ok() : Fail(result);
}

// Yields nothing on any failure, and both callers turn that into "unauthorized"; the log alone
// tells the reasons apart.
std::optional<UserRecord> AccountService::CloudUser(const nlohmann::json& request) {
  const auto token = StringMember(request, "id_token");
  const auto cloud_id = StringMember(request, "cloud_id");
  if (!token || !cloud_id) return std::nullopt;
  TokenCheck why = TokenCheck::ok;
  const auto claims = signer_.Verify(*token, NowSeconds(), &why);
  if (!claims) {
    Log(LogLevel::info, "cloud_token_refused", {{"reason", int(why)}});
    return std::nullopt;
  }
  const auto email = NormalizeEmail(*cloud_id);
  // The claims show the account as it was at signing, so the current row is read as well. A token
  // signed under generation 3 is refused once the row says 4, and the e-mails in the row and in
  // the claims must both equal the normalized "cloud_id".
  auto user = ctx_.storage->UserById(claims->user_id);
  if (!email || !user || user->token_generation != claims->generation || user->email != *email ||
      claims->email != *email) {
    Log(LogLevel::info, "cloud_token_refused", {{"reason", "account"}});
    return std::nullopt;
  }
  return user;
}

Answer AccountService::GameDataModify(const nlohmann::json& request) {
  const auto user = CloudUser(request);
  if (!user) return Fail(code::unauthorized);
  const auto data = StringMember(request, "game_data");
  // The cheap test of the packed size runs first; IsPackedJsonObject then gets its own limit for
  // the inflated size, since a small packed text can unpack to a very large one.
  if (!data || data->empty() || int64_t(data->size()) > ctx_.settings->max_game_data_bytes ||
      !IsPackedJsonObject(*data, std::size_t(ctx_.settings->max_inflated_bytes))) {
    return Fail(code::invalid_request);
  }
  // Filed under the id proven by the token. The text is stored packed, just as it was received,
  // and GameDataGet sends it back in that form.
  if (ctx_.storage->PutCloudSave(user->id, *data, NowSeconds()) != StoreStatus::ok) {
    return Fail(code::server_error, 500);
  }
  Log(LogLevel::info, "cloud_saved", {{"user", user->id}, {"bytes", data->size()}});
  return Ok();
}

Answer AccountService::GameDataGet(const nlohmann::json& request) {
  const auto user = CloudUser(request);
  if (!user) return Fail(code::unauthorized);
  const auto data = ctx_.storage->GetCloudSave(user->id);
  if (!data) return Fail(code::not_found);
  return Ok({{"game_data", *data}});
}

}  // namespace server
