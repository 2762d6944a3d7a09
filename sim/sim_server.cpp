/*
 * Fetches the opponents from a game server, one blocking request after another. The order is
 * fixed: the server-info answer names the address for the later requests, then an account is taken
 * from the player or created, and only with that account can the enemy list be asked for.
 * Connection sends each request and tells a missing answer from a refusal, which the caller finds
 * in the answer's error code. A failure ends the fetch with a reason, except for a nickname in
 * use, which is tried again with another.
 */
#include "sim_server.h"

#include <chrono>
#include <random>
#include <thread>

#include "engine/http_client.h"
#include "online/arena_messages.h"
#include "online/online_settings.h"
#include "online/server_answer.h"
#include "online/web_request_manager.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using Json = ServerAnswer::Json;

// The server's answer when the nickname is in use (any letter case).
constexpr const char* kNicknameTaken = "100";
constexpr int kNicknameTries = 5;

// Holds the address, the transfer options and the client across requests. Only the address changes
// on the way, through SetBase.
class Connection {
 public:
  Connection(std::string base, const OnlineSettings& settings)
      : m_base(std::move(base)), m_options(AcceptAllCertificatesSignedWithASpecificKeyPublicKey(settings).options()) {
    // The waiting loop in Ask has no deadline of its own and relies on these limits to come to an
    // end.
    m_options.connectTimeout = 5s;
    m_options.totalTimeout = 20s;
  }
  void SetBase(std::string base) { m_base = std::move(base); }

  // The answer of `action`, any "error" code included; none with the reason in `error` when
  // nothing that reads as a server answer came back.
  std::optional<Json> Ask(const std::string& action, const std::string& body, std::string& error) {
    // The action is appended as it is, so the base must end in '/'. The transfer is driven from
    // this thread by Poll, and the short sleep keeps the wait from using a whole core.
    auto request = m_client.PostJson(m_base + action, body, m_options);
    while (!request->isDone()) {
      m_client.Poll();
      std::this_thread::sleep_for(1ms);
    }
    const engine::HttpResponse& res = request->response();
    if (res.status != engine::HttpResponse::Status::Ok) {
      error = "cannot reach the server at " + m_base + " (" + action + "): " + (res.error.empty() ? "no answer" : res.error);
      return std::nullopt;
    }
    // The HTTP code does not decide anything here: a body that reads as a server answer is
    // returned whatever the code, which only appears in the message for one that does not.
    std::optional<Json> answer = ServerAnswer::Parse(res.body);
    if (!answer) {
      error = "the server at " + m_base + " answered " + action + " with HTTP " + std::to_string(res.httpCode) +
              " and no server answer";
    }
    return answer;
  }

 private:
  std::string m_base;
  engine::HttpOptions m_options;
  engine::HttpClient m_client;  // its own connections, closed with it
};

std::string Refused(const std::string& action, const Json& answer) {
  const std::string code = ServerAnswer::ErrorCode(answer);
  std::string why;
  if (code == "2") why = ": it does not know the arena account";
  return "the server refused " + action + " (error " + code + ")" + why;
}

// "Sim" and six digits: within the server's 2 to 12 letters and digits, and unlikely to be taken.
std::string ThrowAwayNickname(std::mt19937& rng) {
  // Starting at 100000 keeps the number at six digits without padding, so the name is nine
  // characters long.
  return "Sim" + std::to_string(std::uniform_int_distribution<int>(100000, 999999)(rng));
}

}  // namespace

std::optional<ServerOpponents> FetchServerOpponents(const SimOptions& options, const GameData* player,
                                                    std::string& error) {
  OnlineSettings settings;
  settings.serverInfoUrl = options.serverUrl;
  settings.caFile = options.caFile.value_or(std::string());
  Connection server(settings.serverInfoUrl, settings);

  const auto info = server.Ask(ArenaTag::kServerInfo, "{}", error);
  if (!info) return std::nullopt;
  // Ask hands refusals back as ordinary answers, so the code has to be tested after each call; "0"
  // is success.
  if (ServerAnswer::ErrorCode(*info) != "0") {
    error = Refused(ArenaTag::kServerInfo, *info);
    return std::nullopt;
  }
  // Every later request goes to the address it names, as the game's do.
  const auto addr = ServerAnswer::TextMember(*info, "server_addr");
  // The address from the answer must pass the same test as the one given with --server before it
  // replaces it.
  if (!addr || !OnlineSettings::IsHttpsBaseAddress(*addr)) {
    error = "the server's server_addr is not an https base address";
    return std::nullopt;
  }
  server.SetBase(*addr);

  ServerOpponents out;
  std::string account;
  if (player && player->GetArenaID() && !player->GetArenaID()->empty()) {
    account = *player->GetArenaID();
    out.nickname = player->GetNickName().value_or(std::string());
  } else {
    // Seeded from the system and not from options.seed, so repeated runs with one seed do not keep
    // proposing the same names. The engine's generator is not touched.
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < kNicknameTries && account.empty(); ++attempt) {
      const std::string nickname = ThrowAwayNickname(rng);
      const auto created = server.Ask(ArenaTag::kAccountCreate, ArenaMessages::AccountCreate(nickname), error);
      if (!created) return std::nullopt;
      const std::string code = ServerAnswer::ErrorCode(*created);
      // Uses up one of the tries and draws a new name; any other refusal ends the fetch.
      if (code == kNicknameTaken) continue;
      if (code != "0") {
        error = Refused(ArenaTag::kAccountCreate, *created);
        return std::nullopt;
      }
      const auto id = ServerAnswer::TextMember(*created, "account");
      if (!id || id->empty()) {
        error = "the server's account_create answer has no account";
        return std::nullopt;
      }
      account = *id;
      // The server's form of the nickname wins; the one sent is used only when the answer has
      // none.
      out.nickname = ServerAnswer::TextMember(*created, "nickname").value_or(nickname);
      out.accountCreated = true;
    }
    // Still empty means that each try met a taken name, as the other outcomes either returned or
    // set an account.
    if (account.empty()) {
      error = "the server found every throw-away nickname taken (" + std::to_string(kNicknameTries) + " tries)";
      return std::nullopt;
    }
  }

  const auto enemies = server.Ask(ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyGet(account, options.mode), error);
  if (!enemies) return std::nullopt;
  if (ServerAnswer::ErrorCode(*enemies) != "0") {
    error = Refused(ArenaTag::kBattleEnemyGet, *enemies);
    return std::nullopt;
  }
  // No value means a row could not be read; an empty list is a readable answer without players.
  // The two get different messages.
  auto rows = ServerAnswer::EnemyRows(*enemies);
  if (!rows) {
    error = "the server's enemy list does not read (a row or a mech snapshot is broken)";
    return std::nullopt;
  }
  if (rows->empty()) {
    error = "the server sent no opponents (it has no other players with a mech)";
    return std::nullopt;
  }
  // Only shortens: of 12 rows --opponents 5 keeps the first five, while --opponents 20 leaves all
  // 12. Without the option every row stays, whatever the mode's usual number.
  if (options.opponentsGiven() && static_cast<int>(rows->size()) > options.opponents) rows->resize(static_cast<size_t>(options.opponents));
  out.players = std::move(*rows);
  return out;
}

}  // namespace sim
