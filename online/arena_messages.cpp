/*
 * Builds the JSON request bodies and returns them as text. Each public method fills one object and
 * ends in Text; the ranking requests share Page and the opponent requests share EnemyRequest. The
 * assignments follow the key order the server expects, so keep to it when adding a key.
 */
#include "online/arena_messages.h"

#include "data/record_json.h"

namespace {

using Json = RecordJson::Json;

std::string Text(const Json& j) { return RecordJson::ToText(j); }

Json Page(int firstRank, int count) {
  Json j = Json::object();
  j["first_rank"] = firstRank;
  j["count"] = count;
  return j;
}

Json EnemyRequest(const std::string& account, int count) {
  Json j = Json::object();
  j["account"] = account;
  j["enemy_count"] = count;
  return j;
}

}  // namespace

std::string ArenaMessages::MyInfoGet(const std::string& account) {
  Json j = Json::object();
  j["account"] = account;
  return Text(j);
}

std::string ArenaMessages::MyInfoModify(const GameData& data) {
  Json j = Json::object();
  // A missing arena id goes out as an empty string and a missing country code as null, so both
  // keys are in the body either way.
  j["account"] = data.GetArenaID().value_or(std::string());
  if (data.GetCountryCode()) {
    j["country_code"] = *data.GetCountryCode();
  } else {
    j["country_code"] = nullptr;
  }
  j["save_data"] = RecordJson::PackArenaSaveData(data.GetArenaSaveData());
  return Text(j);
}

std::string ArenaMessages::AccountCreate(const std::string& nickname) {
  Json j = Json::object();
  j["create_type"] = 2;
  j["account"] = "";
  j["nickname"] = nickname;
  return Text(j);
}

std::string ArenaMessages::RankListFirst() { return Text(Page(1, kRankPageCount)); }
// Ranks count from 1, so the next page starts one past the rows held: 50 rows held ask for
// first_rank 51.
std::string ArenaMessages::RankListAll(int rowsHeld) { return Text(Page(rowsHeld + 1, kRankPageCount)); }
std::string ArenaMessages::RankListBattle() { return Text(Page(1, kBattleRankCount)); }
// The body equals that of RankListFirst, so the action sent with it has to tell the two lists
// apart.
std::string ArenaMessages::CountryRankList() { return Text(Page(1, kRankPageCount)); }

std::string ArenaMessages::PlayerInfoGet(const std::string& nickname) {
  Json j = Json::object();
  j["nickname"] = nickname;
  return Text(j);
}

std::string ArenaMessages::BattleEnemyGet(const std::string& account, BattleType type) {
  return Text(EnemyRequest(account, type == BattleType::defense ? kDefenseEnemyCount : kRankingEnemyCount));
}

std::string ArenaMessages::BattleEnemyReloadGet(const std::string& account) {
  return Text(EnemyRequest(account, kReloadEnemyCount));
}

std::string ArenaMessages::BattleEndModify(const std::string& account, int oldPoint, int finalPoint) {
  Json j = Json::object();
  j["account"] = account;
  j["old_point"] = oldPoint;
  // Widened before the subtraction, because two ints can differ by more than an int holds. An old
  // 1200 and a final 1150 give -50.
  j["diff_point"] = static_cast<int64_t>(finalPoint) - oldPoint;
  j["final_point"] = finalPoint;
  return Text(j);
}

std::string ArenaMessages::GameDataModify(const std::string& cloudId, const std::string& packedGameData) {
  Json j = Json::object();
  j["cloud_id"] = cloudId;
  j["game_data"] = packedGameData;
  return Text(j);
}

std::string ArenaMessages::GameDataGet(const std::string& cloudId) {
  Json j = Json::object();
  j["cloud_id"] = cloudId;
  return Text(j);
}
