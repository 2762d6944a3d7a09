// The game-server and arena actions: server info, accounts, profile, rankings, opponents, scores.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "server/mech_cache.h"
#include "server/rank_board.h"
#include "server/service.h"

namespace server {

inline constexpr std::string_view kServerInfoAction = "zorvane_https_server_info_get";

class ArenaService {
 public:
  // Fills the in-memory ranking from the database; Ready() is false when that failed.
  explicit ArenaService(ServiceContext context);
  bool Ready() const { return ready_; }
  const RankBoard& board() const { return board_; }
  const MechCache& mech_cache() const { return mechs_; }

  // nullopt when `action` is not an arena action.
  std::optional<Answer> Handle(std::string_view action, const nlohmann::json& request, const RequestInfo& info);

  // The "datetime" of the server-info answer: UTC, "yyyyMMddTHHmmss".
  static std::string FormatDatetime(int64_t unix_seconds);

 private:
  Answer ServerInfo();
  Answer AccountCreate(const nlohmann::json& request, const RequestInfo& info);
  Answer MyInfoGet(const nlohmann::json& request);
  Answer MyInfoModify(const nlohmann::json& request);
  Answer RankList(const nlohmann::json& request);
  Answer CountryRankList(const nlohmann::json& request);
  Answer PlayerInfoGet(const nlohmann::json& request);
  Answer BattleEnemyGet(const nlohmann::json& request);
  Answer BattleEndModify(const nlohmann::json& request);

  // The player named by the request's "account", or the answer to send instead.
  std::optional<PlayerRecord> FindAccount(const nlohmann::json& request, Answer* failure);
  // Strictly increasing microseconds, so that two reaches never share a time in this process.
  int64_t NextReachTime();

  ServiceContext ctx_;
  std::atomic<int64_t> last_reach_{0};
  RankBoard board_;
  MechCache mechs_;
  bool ready_ = false;
};

// The arena account id is the player's only proof: 192 random bits, shown once, stored hashed.
std::string NewArenaAccountId();
std::string HashArenaAccountId(std::string_view account);

}  // namespace server
