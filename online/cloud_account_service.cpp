/*
 * Signs users up, in and out over HTTP and keeps an identity token ready for callers. Request
 * posts a call, waits for the answer in a routine and turns it into one result; for the session
 * calls, TakeSession first puts the session on disk and in memory. GetIdToken answers from memory
 * when it can; otherwise it queues the caller and lets a single Refresh run, after which
 * FinishRefresh answers the queue. m_generation links the two paths: sign-in, refresh and the end
 * of a session raise it, and a refresh that comes back to a different number leaves the session
 * alone.
 */
#include "online/cloud_account_service.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "online/server_answer.h"
#include "online/web_request_manager.h"

ENGINE_REGISTER_COMPONENT(CloudAccountService) {}

namespace {

// The service's answer to a refresh token that is spent, expired or revoked.
constexpr const char* kErrorTokenInvalid = "113";

int64_t NowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Members keep the order given. The values are pointers, so the strings need to live only for this
// call. Bytes that are not valid UTF-8 become replacement characters, because dump would throw on
// them by default.
std::string Body(std::initializer_list<std::pair<const char*, const std::string*>> members) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [key, value] : members) j[key] = *value;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Posts to the game server's base address, or none (and a new server-info request) without one.
std::shared_ptr<engine::HttpRequest> PostToServer(const std::string& action, std::string body) {
  WebRequestManager* web = WebRequestManager::instance();
  if (!web->battle_server_addr) {
    engine::LogWarning("[CloudAccountService] {}: no server address yet", action);
    web->ConnectServer();
    return nullptr;
  }
  const AcceptAllCertificatesSignedWithASpecificKeyPublicKey certificateHandler(WebRequestManager::settings());
  return engine::HttpClient::Get().PostJson(*web->battle_server_addr + action, std::move(body),
                                            certificateHandler.options());
}

// Why an answer is not a success, for the log: never the body, which may hold tokens.
std::string Refusal(const engine::HttpResponse& res, const std::optional<nlohmann::json>& answer) {
  if (res.status != engine::HttpResponse::Status::Ok) return res.error.empty() ? "no answer" : res.error;
  if (answer) return "error " + ServerAnswer::ErrorCode(*answer) + " (HTTP " + std::to_string(res.httpCode) + ")";
  return "HTTP " + std::to_string(res.httpCode) + ", not a server answer";
}

}  // namespace

void CloudAccountService::Awake() {
  ComponentSingleton::Awake();
  // A second instance stops here and does not read the session file.
  if (m_instance.get() != this) return;
  // The session of the last run: signed in to the service until it ends.
  m_session = CloudAccountSession::Load();
}

void CloudAccountService::Start(engine::Routine routine, const Done& failWith) {
  // A routine that could not be started will not call its own callback, so the failure is reported
  // from here. That is why the callers pass done twice.
  if (!StartRoutine(std::move(routine)) && failWith) failWith(CloudAuthResult::failed);
}

void CloudAccountService::CreateUser(const std::string& email, const std::string& password, Done done) {
  Start(Request("auth_account_create", Body({{"email", &email}, {"password", &password}}), Kind::session, done), done);
}

void CloudAccountService::SignInWithEmail(const std::string& email, const std::string& password, Done done) {
  Start(Request("auth_sign_in", Body({{"email", &email}, {"password", &password}}), Kind::session, done), done);
}

void CloudAccountService::SendPasswordResetEmail(const std::string& email, Done done) {
  Start(Request("auth_password_reset_send", Body({{"email", &email}}), Kind::plain, done), done);
}

// The strings are taken by value because the routine outlives the call that made it; references to
// the caller's arguments could dangle after the co_await.
engine::Routine CloudAccountService::Request(std::string action, std::string body, Kind kind, Done done) {
  std::shared_ptr<engine::HttpRequest> req = PostToServer(action, std::move(body));
  if (!req) {
    if (done) done(CloudAuthResult::failed);
    co_return;
  }
  // The lambda holds a bare pointer. req stays in the routine's frame and keeps the request alive,
  // and with it the response that res refers to.
  engine::HttpRequest* r = req.get();
  co_await engine::WaitUntil([r] { return r->isDone(); });

  const engine::HttpResponse& res = r->response();
  std::optional<nlohmann::json> answer;
  if (res.status == engine::HttpResponse::Status::Ok) answer = ServerAnswer::Parse(res.body);
  // Error code "0" alone does not make a sign-in succeed: TakeSession is the last part of the
  // condition, so an answer that lacks a session member still ends as failed.
  CloudAuthResult result = CloudAuthResult::failed;
  if (res.status == engine::HttpResponse::Status::Cancelled) {
    result = CloudAuthResult::cancelled;
  } else if (res.succeeded() && answer && ServerAnswer::ErrorCode(*answer) == "0" &&
             (kind == Kind::plain || TakeSession(action, *answer, true))) {
    result = CloudAuthResult::success;
  } else {
    engine::LogWarning("[CloudAccountService] {} failed: {}", action, Refusal(res, answer));
  }
  if (done) done(result);
}

// Checks all members before changing anything, so a refused answer leaves the current session and
// token as they were. A refresh passes through here too and so replaces the stored refresh token
// as well.
bool CloudAccountService::TakeSession(const std::string& action, const nlohmann::json& answer, bool announce) {
  const auto userId = ServerAnswer::TextMember(answer, "user_id");
  const auto email = ServerAnswer::TextMember(answer, "email");
  const auto name = ServerAnswer::TextMember(answer, "display_name");
  const auto idToken = ServerAnswer::TextMember(answer, "id_token");
  const auto expiresAt = ServerAnswer::Int64Member(answer, "id_token_expires_at");
  const auto refresh = ServerAnswer::TextMember(answer, "refresh_token");
  if (!userId || !email || !name || !idToken || idToken->empty() || !expiresAt || !refresh || refresh->empty()) {
    engine::LogWarning("[CloudAccountService] {}: the answer is not a session", action);
    return false;
  }
  CloudAccountSession session;
  session.userId = *userId;
  session.email = *email;
  session.displayName = *name;
  session.refreshToken = *refresh;
  // The result is not needed: when the file cannot be written, the session still holds in memory
  // for this run.
  session.Store();
  m_session = std::move(session);
  m_idToken = *idToken;
  m_idTokenExpiresAt = *expiresAt;
  // A refresh still waiting on behalf of an older session now finds another number and drops its
  // answer.
  ++m_generation;
  if (announce) engine::LogInfo("[CloudAccountService] {}: signed in as {} (user {})", action, *name, *userId);
  return true;
}

bool CloudAccountService::HasFreshIdToken() const {
  // With the margin of 60 and an expiry of 1000, the token counts as fresh up to 939; at 940 the
  // sum reaches 1000, which is no longer below the expiry.
  return m_session && !m_idToken.empty() && NowSeconds() + kTokenMarginSeconds < m_idTokenExpiresAt;
}

// The callback runs before this returns when there is no session or the token is still fresh.
void CloudAccountService::GetIdToken(TokenDone done) {
  if (!m_session) {
    if (done) done(CloudAuthResult::failed, {});
    return;
  }
  if (HasFreshIdToken()) {
    if (done) done(CloudAuthResult::success, m_idToken);
    return;
  }
  // Queued before the refresh starts, so that FinishRefresh also reaches this caller when the
  // refresh fails at once.
  m_tokenWaiters.push_back(std::move(done));
  if (m_refreshing) return;
  m_refreshing = true;
  if (!StartRoutine(Refresh(m_generation, m_session->refreshToken))) FinishRefresh();
}

engine::Routine CloudAccountService::Refresh(uint64_t generation, std::string refreshToken) {
  std::shared_ptr<engine::HttpRequest> req = PostToServer("auth_token_refresh", Body({{"refresh_token", &refreshToken}}));
  if (!req) {
    FinishRefresh();
    co_return;
  }
  engine::HttpRequest* r = req.get();
  co_await engine::WaitUntil([r] { return r->isDone(); });

  const engine::HttpResponse& res = r->response();
  std::optional<nlohmann::json> answer;
  if (res.status == engine::HttpResponse::Status::Ok) answer = ServerAnswer::Parse(res.body);
  if (generation != m_generation) {
    // Signed out or in again meanwhile: this answer belongs to a session that is gone.
  } else if (res.succeeded() && answer && ServerAnswer::ErrorCode(*answer) == "0") {
    TakeSession("auth_token_refresh", *answer, false);
  } else if (answer && ServerAnswer::ErrorCode(*answer) == kErrorTokenInvalid) {
    engine::LogWarning("[CloudAccountService] the service ended the session; sign in again to use the cloud");
    // Only this error code ends the session. Other failures keep the refresh token, so a later
    // GetIdToken can try again.
    m_session.reset();
    DiscardIdToken();
    ++m_generation;
    CloudAccountSession::Remove();
  } else {
    engine::LogWarning("[CloudAccountService] auth_token_refresh failed: {}", Refusal(res, answer));
  }
  FinishRefresh();
}

void CloudAccountService::FinishRefresh() {
  // The flag is cleared and the queue emptied before any callback runs, because a callback may
  // call GetIdToken again. Such a call joins a new queue and can start a new refresh without
  // disturbing the vector being walked.
  m_refreshing = false;
  std::vector<TokenDone> waiters;
  waiters.swap(m_tokenWaiters);
  // The outcome is read from the current state: if the user signed in again meanwhile, the waiters
  // get the new session's token.
  const bool fresh = HasFreshIdToken();
  const std::string token = fresh ? m_idToken : std::string();
  for (TokenDone& done : waiters) {
    if (done) done(fresh ? CloudAuthResult::success : CloudAuthResult::failed, token);
  }
}

void CloudAccountService::SignOut() {
  if (m_session) {
    // The answer is not needed: the session ends here whatever the service says.
    PostToServer("auth_sign_out", Body({{"refresh_token", &m_session->refreshToken}}));
    engine::LogInfo("[CloudAccountService] signed out (user {})", m_session->userId);
  }
  // Comes after the request, whose body is built from this session's refresh token.
  m_session.reset();
  DiscardIdToken();
  // Keeps a refresh under way from bringing the ended session back.
  ++m_generation;
  CloudAccountSession::Remove();
}
