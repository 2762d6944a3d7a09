// Writes the seed corpora under fuzz/corpus/ from the game's and the server's own code: saves
// of a new and of a well-played player, packed records, the shipped tables (whole and cut down),
// the shipped prefabs and scenes, and one request per server action as the client sends it.
// The new-player save written by the game program itself is added by tools/fuzz.sh --seeds.
// Usage: make_seeds CORPUS_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_set>

#include <unistd.h>

#include "data/game_data.h"
#include "data/player_generator.h"
#include "data/record_json.h"
#include "data/save_file.h"
#include "data/string_compression_utility.h"
#include "data/template_manager.h"
#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "core/input_control.h"
#include "online_answer_input.h"
#include "server/account_service.h"
#include "server/arena_service.h"
#include "server/crypto.h"
#include "server/http_front.h"
#include "server/mail_outbox.h"
#include "server/packing.h"
#include "server/seed_import.h"
#include "server/server_log.h"
#include "server/storage.h"
#include "server/validation.h"
#include "server_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Assigned once by main from the command line before the first Put. The seed functions take no
// output folder of their own and depend on that order.
fs::path g_out;

// Writes one seed to <g_out>/<target>/<name>, where target is the name of the fuzz program that
// reads it. The folder is made on demand and an existing file of that name is replaced, so names
// must be unique within a target; files left by earlier runs under other names stay. Binary mode
// matters because seeds can start with a raw selector byte or hold gzip data.
void Put(const std::string& target, const std::string& name, std::string_view bytes) {
  const fs::path dir = g_out / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The tables must be loaded first, because a new player is built from the item table.
GameData NewPlayer() {
  GameData d;
  d.ResetGameData();
  return d;
}

// Lobby and battle have been through it: coins, levels, more items, upgrades, three fitted mechs,
// learned skills, an arena name and a cloud login.
GameData PlayedPlayer() {
  GameData d = NewPlayer();
  d.SetTutorialEndState();
  d.AddCoinValue(123456);
  d.SetCurrentLevel(17);
  d.SetCurrentExpPoint(1234);
  d.CalculationMaxExpPoint();
  d.SetRemainBoxCount(3);
  d.SetBestLastPoint(48210);
  d.SetRanking(42);
  d.SetBestWave(12);
  // The upgrade argument id % 7 spreads the items over all values from 0 to 6: 16604 gives 0,
  // 16402 gives 1, 11003 gives 6.
  for (int id : {11003, 12004, 13002, 14005, 15006, 16103, 16202, 16305, 16402, 16501, 16604, 16706, 16803}) {
    auto item = std::make_shared<InvenData>(id);
    item->GeneratorRandomParam();
    item->UpgradeProcess(id % 7);
    d.AddInvenItemData(item);
  }
  for (int slot = 0; slot < GameData::kUnitSlotCount; ++slot) {
    for (size_t i = 0; i < d.GetInvenItemList().size(); ++i) {
      // Walks the whole list, the new player's own items included, and alternates by slot: slot 0
      // marks indexes 0, 2, 4 and so on, slot 1 marks 1, 3, 5, and slot 2 marks the even ones
      // again. The marks are set before the list goes to EquipInvenData below.
      if ((i + size_t(slot)) % 2 == 0) d.GetInvenItemList()[i]->SetEquipItemState(slot, 2);
    }
    d.GetSelectUnitSaveData(slot)->EquipInvenData(slot, d.GetInvenItemList());
    // The first component is 0, 40, 80 for slots 0, 1, 2, so the mechs differ in the written text;
    // the cast holds for slots up to 6.
    d.GetSelectUnitSaveData(slot)->mechColor = engine::Color32(uint8_t(40 * slot), 200, 90, 255);
  }
  d.SetSelectUnitIndex(1);
  // An active skill is only ever raised: index 7 asks for level 3 and keeps a higher level it
  // already has. Passive skills below are overwritten instead, so index 6 ends at level 0 and
  // index 7 at level 1.
  for (const SkillInfoPtr& s : d.GetActiveSkillList()) s->level = std::max(s->level, s->skillIndex % 4);
  for (const SkillInfoPtr& s : d.GetPassiveSkillList()) s->level = s->skillIndex % 3;
  // Korean text puts multi-byte UTF-8 into every record made from this player.
  d.SetNickName(std::string("강철기사"));
  d.SetArenaID(std::string("Zq3x8M1cV0aP7rT2yU5wB9nK4hJ6gF1d"));
  d.SaveCloudLoginInfo("pilot@example.com");
  return d;
}

// A mech of the game's player generator, packed as the server keeps it.
std::string SampleSnapshot(uint32_t seed) {
  // A new generator is made for each call and only its first player is used, so the result depends
  // on the seed argument and not on earlier calls.
  return server::PackText(RecordJson::ArenaSaveDataToText(*PlayerGenerator(seed).Next()->arenaSaveData));
}

// Collects the ids from the game's loaded table, so the in-process server can check imported
// players without reading an item file of its own. Call it after LoadTemplates.
std::unordered_set<int> ItemIds() {
  std::unordered_set<int> ids;
  for (const auto& row : TemplateManager::instance().itemParamRows()) ids.insert(row.index);
  return ids;
}

std::string ShippedText(const char* path) {
  auto text = engine::Resources::LoadText(path);
  // A missing table ends the whole run with code 1 instead of leaving an empty seed behind.
  if (!text) {
    std::cerr << "missing " << path << "\n";
    std::exit(1);
  }
  return *text;
}

// The table with its first `rows` rows only: small seeds fuzz fast.
std::string Slice(const std::string& text, const char* member, size_t rows) {
  // The text must be valid JSON, since this parse throws on an error. The other members of the
  // document are kept; only the named array is cut.
  json j = json::parse(text);
  json& arr = j[member];
  // The size test keeps begin() + rows inside the array. With rows = 3, a table of 10 loses
  // indexes 3 to 9, and one of 2 is left as it is.
  if (arr.size() > rows) arr.erase(arr.begin() + std::ptrdiff_t(rows), arr.end());
  return j.dump(1);
}

// Writes the same table in three sizes. The member argument must be the name of the row array in
// that file, because Slice cuts by it.
void TableSeeds(const char* target, const char* path, const char* member) {
  const std::string text = ShippedText(path);
  Put(target, "shipped.json", text);
  Put(target, "first_rows.json", Slice(text, member, 3));
  Put(target, "one_row.json", Slice(text, member, 1));
}

// Writes inputs in the form fuzz_server splits: the action up to the first newline, then the body.
// The accounts, users and tokens come from server_fixture.h, the same constants fuzz_server puts
// in its store, so these requests meet rows that exist there.
void ServerSeeds() {
  using namespace fuzz_server;
  const std::string snapshot = SampleSnapshot(9);
  const std::string gameData = RecordJson::PackGameData(PlayedPlayer());
  const std::string pilotToken = IdToken(kPilotUser);
  // Each action appears once because it is also the file name; a second entry for the same action
  // would overwrite the first. The battle result fits the pilot's starting score in fuzz_server:
  // 1200 + 800 = 2000.
  const std::pair<const char*, json> requests[] = {
      {"zorvane_https_server_info_get", json::object()},
      {"account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "NewPilot"}}},
      {"my_info_get", {{"account", kPilot.account}}},
      {"my_info_modify", {{"account", kPilot.account}, {"country_code", "kr"}, {"save_data", snapshot}}},
      {"rank_list", {{"first_rank", 1}, {"count", 50}}},
      {"country_rank_list", {{"first_rank", 1}, {"count", 50}}},
      {"player_info_get", {{"nickname", kRival.nickname}}},
      {"battle_enemy_get", {{"account", kPilot.account}, {"enemy_count", 49}}},
      {"battle_end_modify",
       {{"account", kPilot.account}, {"old_point", 1200}, {"diff_point", 800}, {"final_point", 2000}}},
      {"auth_account_create", {{"email", "new@example.com"}, {"password", "secret9"}}},
      {"auth_sign_in", {{"email", kPilotUser.email}, {"password", kPilotUser.password}}},
      {"auth_token_refresh", {{"refresh_token", kPilotUser.refresh}}},
      {"auth_sign_out", {{"refresh_token", kPilotUser.refresh}}},
      {"auth_password_reset_send", {{"email", kPilotUser.email}}},
      {"auth_password_reset_confirm", {{"reset_token", kPilotUser.reset}, {"new_password", "newpass1"}}},
      {"game_data_modify", {{"cloud_id", kPilotUser.email}, {"game_data", gameData}, {"id_token", pilotToken}}},
      {"game_data_get", {{"cloud_id", kPilotUser.email}, {"id_token", pilotToken}}},
  };
  // dump() without an indent writes one line and escapes newlines inside strings, so the first
  // newline of the input is the one after the action.
  for (const auto& [action, body] : requests) Put("fuzz_server", action, std::string(action) + "\n" + body.dump());
  // This input is not JSON: fuzz_server handles the action itself and splits the body at its next
  // newline into the reset token and the new password.
  Put("fuzz_server", "password_reset", std::string("password_reset\n") + kPilotUser.reset + "\nnewpass1");
  Put("fuzz_server", "empty_body", "rank_list\n");
}

// The server's own answers to what the client sends for each action, from an in-process server
// on a scratch SQLite store (the fixed world of fuzz_server), as fuzz_online_answer reads them.
void ClientAnswerSeeds() {
  using namespace fuzz_server;
  using fuzz_online::Action;
  server::SetLogLevel(server::LogLevel::error);
  // The process id in the name keeps two runs at the same time from sharing one store.
  const fs::path dir = fs::temp_directory_path() / ("steelrank-seeds-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  server::Settings settings;
  settings.data_dir = dir.string();
  settings.sqlite_path = (dir / "seeds.sqlite").string();
  settings.mail_outbox_dir = (dir / "outbox").string();
  settings.public_base_url = "https://localhost:8443/";
  // One iteration keeps hashing fast; the stored password below is hashed with the same count.
  settings.password_hash_iterations = 1;
  server::RateLimiter limiter;
  std::string error;
  auto storage = server::OpenSqliteStorage(settings.sqlite_path, &error);
  if (!storage || !storage->Migrate(&error)) {
    std::cerr << "seed store: " << error << "\n";
    std::exit(1);
  }
  const std::string snapshot = SampleSnapshot(3);
  for (const Player* p : {&kPilot, &kRival}) {
    server::NewPlayer np;
    np.account_hash = server::HashArenaAccountId(p->account);
    np.nickname = p->nickname;
    np.nickname_key = server::NicknameKey(p->nickname);
    np.country = "kr";
    np.snapshot = snapshot;
    // The same scores as in fuzz_server: 1200 for the pilot, which the battle_end_modify seed
    // sends as old_point, and 1500 for the rival.
    np.point = p == &kPilot ? 1200 : 1500;
    np.now_us = 1;
    storage->CreatePlayer(np, nullptr);
  }
  std::stringstream seed;
  PlayerGenerator generator(7);
  // One player per line, as the importer reads them. When all 60 are imported, the store holds 62
  // players with the two above, more than a page of 50, so the request that starts at rank 51 gets
  // rows too.
  for (int i = 0; i < 60; ++i) seed << PlayerSeedLine(*generator.Next()) << "\n";
  server::ImportSeedPlayers(*storage, seed, 60, server::ItemTable::FromIds(ItemIds()), server::Settings(),
                            [] { return int64_t(1000); });
  int64_t id = 0;
  storage->CreateUser(kPilotUser.email, server::HashPassword(kPilotUser.password, 1), 0, &id);
  // The store keeps the SHA-256 of the token while the request carries the token itself, so the
  // hash must be made here for auth_token_refresh to find it. The id is the one CreateUser has
  // just filled in.
  storage->AddUserToken(server::TokenKind::refresh, server::Sha256Hex(kPilotUser.refresh), id, kTokenExpiry);
  server::MailOutbox outbox(settings.mail_outbox_dir);
  // The context holds plain pointers, so settings, storage and limiter are declared before the two
  // services and outlive them.
  const server::ServiceContext ctx{&settings, storage.get(), &limiter, server::SystemClock()};
  server::ArenaService arena(ctx);
  server::AccountService accounts(ctx, kTokenSecret, &outbox);

  const std::string token = IdToken(kPilotUser);
  const std::string gameData = RecordJson::PackGameData(PlayedPlayer());
  // The name is the seed's file name, tag is the action string the server receives, and action is
  // the value the client-side reader gets as its first byte. Several actions can share one tag:
  // rankListFirst, rankListAll and rankListBattle all send rank_list.
  struct Seed {
    const char* name;
    Action action;
    const char* tag;
    json body;
  };
  // The requests run in this order on one store, and some rely on an earlier one: game_data_modify
  // stores the save that game_data_get returns, and account_create takes the nickname that
  // account_create_taken asks for again. Keep such pairs in order when adding entries.
  const Seed seeds[] = {
      {"server_info", Action::serverInfo, "zorvane_https_server_info_get", json::object()},
      {"game_data_modify", Action::gameDataModify, "game_data_modify",
       {{"cloud_id", kPilotUser.email}, {"game_data", gameData}, {"id_token", token}}},
      {"game_data_get", Action::gameDataGet, "game_data_get", {{"cloud_id", kPilotUser.email}, {"id_token", token}}},
      {"game_data_get_foreign_token", Action::gameDataGet, "game_data_get", {{"cloud_id", "x@example.com"}, {"id_token", token}}},
      {"my_info_get", Action::myInfoGet, "my_info_get", {{"account", kPilot.account}}},
      {"my_info_get_unknown", Action::myInfoGet, "my_info_get", {{"account", "no-such-account-0000000000000000"}}},
      {"my_info_modify", Action::myInfoModify, "my_info_modify",
       {{"account", kPilot.account}, {"country_code", "kr"}, {"save_data", snapshot}}},
      {"account_create", Action::accountCreate, "account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "NewPilot"}}},
      {"account_create_taken", Action::accountCreate, "account_create", {{"create_type", 2}, {"account", ""}, {"nickname", "NewPilot"}}},
      {"rank_list_first", Action::rankListFirst, "rank_list", {{"first_rank", 1}, {"count", 50}}},
      {"rank_list_all", Action::rankListAll, "rank_list", {{"first_rank", 51}, {"count", 50}}},
      {"country_rank_list", Action::countryRankList, "country_rank_list", {{"first_rank", 1}, {"count", 50}}},
      {"player_info_get", Action::playerInfoGet, "player_info_get", {{"nickname", kRival.nickname}}},
      {"winner_info_get", Action::winnerInfoGet, "player_info_get", {{"nickname", kPilot.nickname}}},
      {"battle_enemy_get", Action::battleEnemyGet, "battle_enemy_get", {{"account", kPilot.account}, {"enemy_count", 8}}},
      {"battle_enemy_reload_get", Action::battleEnemyReloadGet, "battle_enemy_get",
       {{"account", kPilot.account}, {"enemy_count", 50}}},
      {"rank_list_battle", Action::rankListBattle, "rank_list", {{"first_rank", 1}, {"count", 100}}},
      {"battle_end_modify", Action::battleEndModify, "battle_end_modify",
       {{"account", kPilot.account}, {"old_point", 1200}, {"diff_point", 800}, {"final_point", 2000}}},
      {"auth_sign_in", Action::signIn, "auth_sign_in", {{"email", kPilotUser.email}, {"password", kPilotUser.password}}},
      {"auth_sign_in_wrong_password", Action::signIn, "auth_sign_in", {{"email", kPilotUser.email}, {"password", "wrong1"}}},
      {"auth_account_create", Action::createUser, "auth_account_create", {{"email", "new@example.com"}, {"password", "secret9"}}},
      {"auth_password_reset_send", Action::passwordReset, "auth_password_reset_send", {{"email", kPilotUser.email}}},
      {"auth_token_refresh", Action::tokenRefresh, "auth_token_refresh", {{"refresh_token", kPilotUser.refresh}}},
      {"auth_token_refresh_spent", Action::tokenRefresh, "auth_token_refresh", {{"refresh_token", "spent"}}},
  };
  for (const Seed& seed : seeds) {
    const server::Answer a = server::HandleAction(seed.tag, seed.body.dump(), {"203.0.113.9"}, arena, accounts);
    // Reduces the HTTP status to the kinds the reader knows: 200 and 404 have their own value, and
    // everything else, such as 400 or 429, becomes a server error.
    const uint8_t status = a.status == 200 ? fuzz_online::kStatusOk
                           : a.status == 404 ? fuzz_online::kStatusNotFound
                                             : fuzz_online::kStatusServerError;
    std::string input;
    // The input is one action byte, one byte that joins status and scene with a bitwise or, then
    // the answer's JSON. The three actions tested below get the battle scene and the others the
    // lobby.
    input += static_cast<char>(seed.action);
    input += static_cast<char>(status | (seed.action == Action::battleEnemyReloadGet || seed.action == Action::rankListBattle ||
                                                 seed.action == Action::battleEndModify
                                             ? fuzz_online::kSceneBattle
                                             : fuzz_online::kSceneLobby));
    // With the replace handler, invalid UTF-8 in an answer becomes a replacement character; the
    // default handler would throw and end the run.
    input += a.WholeBody().dump(-1, ' ', false, json::error_handler_t::replace);
    Put("fuzz_online_answer", seed.name, input);
  }
  // What no server sends: lost, a failing status, not JSON.
  Put("fuzz_online_answer", "lost", std::string{char(Action::rankListAll), char(fuzz_online::kStatusLost)});
  // The braces build a string of exactly two characters, the action and the status, before the
  // text is added.
  Put("fuzz_online_answer", "server_error",
      std::string{char(Action::battleEnemyGet), char(fuzz_online::kStatusServerError)} + R"({"error":"0","enemy_list":[]})");
  Put("fuzz_online_answer", "not_json", std::string{char(Action::gameDataGet), char(fuzz_online::kStatusOk)} + "<html>busy</html>");
  std::error_code ec;
  // The store is still open here and closes when the function returns; POSIX allows its files to
  // be unlinked before that. The error code form keeps a failed removal from throwing.
  fs::remove_all(dir, ec);
}

}  // namespace

// Returns 2 for wrong usage and 1 when the tables do not load. The order of the set-up matters:
// output folder, platform, tables and random state must all be in place before the first player is
// built.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds CORPUS_DIR\n";
    return 2;
  }
  g_out = argv[1];
  auto platform = std::make_unique<engine::FakePlatform>();
  // Set before the move below, which leaves this pointer empty.
  platform->country = "KR";
  engine::Platform::Install(std::move(platform));
  engine::SetLogSink([](engine::LogLevel, std::string_view) {});
  if (!TemplateManager::instance().LoadTemplates()) {
    std::cerr << TemplateManager::instance().lastError() << "\n";
    return 1;
  }
  // A fixed state, set before any player is built, makes whatever draws from engine::Random repeat
  // from run to run.
  engine::Random::InitState(20261222);

  // Both players are built once and shared by the save, packed and JSON seeds below, so those show
  // the same data in different encodings. ServerSeeds and ClientAnswerSeeds each build a played
  // player of their own.
  const GameData fresh = NewPlayer();
  const GameData played = PlayedPlayer();
  Put("fuzz_save_file", "new_player.es3", SaveFile::Encode(fresh));
  Put("fuzz_save_file", "played_player.es3", SaveFile::Encode(played));

  TableSeeds("fuzz_item_table", "Templates/zv_itemParamList", "itemParamList");
  TableSeeds("fuzz_local_string_table", "Templates/zv_localStringList", "localStringList");
  TableSeeds("fuzz_country_table", "Templates/zv_countryCodeList", "countryCodeList");

  // A snapshot put together from the played player, beside sampleArena from the player generator,
  // so the corpus holds arena records of both origins. The level repeats the 17 set in
  // PlayedPlayer.
  ArenaSaveData arena;
  arena.level = 17;
  arena.mainUnitData = played.GetSelectUnitSaveData();
  arena.activeSkillList = played.GetActiveSkillList();
  arena.passiveSkillList = played.GetPassiveSkillList();
  const std::string sampleArena = RecordJson::ArenaSaveDataToText(*PlayerGenerator(12).Next()->arenaSaveData);
  Put("fuzz_decompression", "game_data.b64", RecordJson::PackGameData(played));
  Put("fuzz_decompression", "arena_snapshot.b64", RecordJson::PackArenaSaveData(arena));
  Put("fuzz_decompression", "server_sample_snapshot.b64", server::PackText(sampleArena));
  Put("fuzz_decompression", "korean_text.b64", StringCompressionUtility::Compression("강철 기사의 기체 저장"));
  // Unlike the seeds above, this is the compressed data without the text encoding around it.
  Put("fuzz_decompression", "raw_gzip.gz", StringCompressionUtility::GzipCompress(RecordJson::ArenaSaveDataToText(arena)));

  // The first byte is fuzz_record_unpack's selector: bit 0 picks the arena record and bit 1 says
  // the rest is already packed. So 0 is game data as JSON, 1 an arena record as JSON, 2 packed
  // game data and 3 a packed arena record. The count form of the constructor is needed for 0,
  // since a literal holding only that byte would convert to an empty string.
  Put("fuzz_record_unpack", "game_data.json", std::string(1, '\0') + RecordJson::GameDataToText(played));
  Put("fuzz_record_unpack", "new_player.json", std::string(1, '\0') + RecordJson::GameDataToText(fresh));
  Put("fuzz_record_unpack", "arena.json", std::string(1, '\1') + RecordJson::ArenaSaveDataToText(arena));
  Put("fuzz_record_unpack", "server_sample.json", std::string(1, '\1') + sampleArena);
  Put("fuzz_record_unpack", "game_data.packed", std::string(1, '\2') + RecordJson::PackGameData(played));
  Put("fuzz_record_unpack", "arena.packed", std::string(1, '\3') + RecordJson::PackArenaSaveData(arena));

  for (const char* folder : {"Prefabs", "Scenes"}) {
    // Only files directly in each folder are taken; the iterator does not go into subfolders.
    for (const auto& e : fs::directory_iterator(fs::path(engine::Resources::Root()) / folder)) {
      if (e.path().extension() == ".json") {
        // The folder goes into the name so that a prefab and a scene with the same file name do
        // not overwrite each other.
        Put("fuzz_template", std::string(folder) + "_" + e.path().filename().string(), *engine::ReadFile(e.path()));
      }
    }
  }
  // The first child includes a shipped prefab by path. It can be found because fuzz_template
  // copies the shipped Prefabs folder beside the fuzzed file.
  Put("fuzz_template", "include_and_ref.json", R"({"kind":"template","root":{"name":"Root","layer":"UI",
 "position":[1,2,3],"rotation":[0,90,0],"scale":[1,1,1],"components":[{"type":"Canvas"},
 {"type":"Text","text":"hi","color":"#FF8800"}],"children":[{"template":"Prefabs/canvas_screen_raycast",
 "name":"Overlay"},{"name":"Bar","components":[{"type":"Slider","value":0.5}]}]}})");

  ServerSeeds();
  ClientAnswerSeeds();
  Put("fuzz_input_actions", "input_control.json", InputControl::kDocument);
  // The shipped resources of each kind fuzz_resource reads, behind its selector byte.
  const std::pair<char, const char*> resources[] = {
      {0, "AtlasSprite/BattleUI.json"},       {0, "AtlasSprite/nationFlag.json"},
      {1, "BotAni/Bot_Walk.json"},            {1, "BotAni/Bot_Shoot_Fast.json"},
      {2, "BotAni/BotAniCon_Fast.json"},      {2, "MechAni/LArmAniConOver.json"},
      {3, "Materials/MechPartMat.json"},      {3, "Materials/EffectFire.json"},
      {4, "MechMesh/body/FirstMan_RIG_Body_Armor.json"},
  };
  // The number is the case fuzz_resource reaches through data[0] % 5: 0 atlas, 1 clip, 2
  // controller, 3 material, 4 mesh. Keep the list in step with that switch.
  for (const auto& [reader, path] : resources) {
    const fs::path file = fs::path(engine::Resources::Root()) / path;
    // A resource that cannot be read is passed over, while a missing table in ShippedText ends the
    // run.
    if (const auto text = engine::ReadFile(file.string())) {
      // Only the last folder goes into the name: BotAni/Bot_Walk.json becomes
      // BotAni_Bot_Walk.json, and the mesh file starts with body_.
      Put("fuzz_resource", file.parent_path().filename().string() + "_" + file.filename().string(), std::string(1, reader) + *text);
    }
  }
  return 0;
}
