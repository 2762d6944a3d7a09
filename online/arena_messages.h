#pragma once
// Request bodies of the game-server and arena actions, keys in the order the server expects
// them, and the action and check-tag names.
#include <string>

#include "data/battle_type.h"
#include "data/game_data.h"

namespace ArenaTag {
inline constexpr const char* kServerInfo = "zorvane_https_server_info_get";
inline constexpr const char* kGameDataModify = "game_data_modify";
inline constexpr const char* kGameDataGet = "game_data_get";
inline constexpr const char* kMyInfoGet = "my_info_get";
inline constexpr const char* kMyInfoModify = "my_info_modify";
inline constexpr const char* kAccountCreate = "account_create";
inline constexpr const char* kRankList = "rank_list";
inline constexpr const char* kCountryRankList = "country_rank_list";
inline constexpr const char* kPlayerInfoGet = "player_info_get";
inline constexpr const char* kBattleEnemyGet = "battle_enemy_get";
inline constexpr const char* kBattleEndModify = "battle_end_modify";
// Check tags that differ from the action sent.
inline constexpr const char* kRankListFirst = "rank_list_first";
inline constexpr const char* kRankListAll = "rank_list_all";
inline constexpr const char* kRankListBattle = "rank_list_battle";
inline constexpr const char* kCountryRankListAll = "country_rank_list_all";
inline constexpr const char* kWinnerInfoGet = "winner_info_get";
inline constexpr const char* kBattleEnemyReloadGet = "battle_enemy_reload_get";
}  // namespace ArenaTag

class ArenaMessages {
 public:
  static constexpr int kRankPageCount = 50;
  static constexpr int kBattleRankCount = 100;
  static constexpr int kDefenseEnemyCount = 8;
  static constexpr int kRankingEnemyCount = 49;
  static constexpr int kReloadEnemyCount = 50;

  static std::string MyInfoGet(const std::string& account);
  // The player's mech as the arena keeps it: the packed GetArenaSaveData() and the country
  // (null when the device has none).
  static std::string MyInfoModify(const GameData& data);
  static std::string AccountCreate(const std::string& nickname);
  // The first page of the user ranking ("rank_list_first").
  static std::string RankListFirst();
  // The page after the rows held ("rank_list_all").
  static std::string RankListAll(int rowsHeld);
  // The top of the ranking for the battle's live list ("rank_list_battle").
  static std::string RankListBattle();
  static std::string CountryRankList();
  static std::string PlayerInfoGet(const std::string& nickname);
  // 8 opponents for a defense battle, 49 for any other.
  static std::string BattleEnemyGet(const std::string& account, BattleType type);
  static std::string BattleEnemyReloadGet(const std::string& account);
  static std::string BattleEndModify(const std::string& account, int oldPoint, int finalPoint);
  // Cloud saves; the identity token is added when the request goes out.
  static std::string GameDataModify(const std::string& cloudId, const std::string& packedGameData);
  static std::string GameDataGet(const std::string& cloudId);
};
