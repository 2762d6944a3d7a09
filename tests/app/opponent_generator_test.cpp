// Made-up arena players: the battle takes their mechs as it takes the server's snapshots, so every
// slot must hold an item of its kind whose model exists, and the same seed must give the same
// players.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "battle/battle_launcher.h"
#include "data/player_generator.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "data/record_json.h"
#include "server/validation.h"

namespace {

// The item templates live in a singleton shared by the whole test program. Resetting it on both
// sides makes each test load them afresh and leaves nothing for the tests after it. A failed load
// is fatal in SetUp, so the test body is then not run.
class OpponentGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadItemParamTemplate());
  }
  void TearDown() override { TemplateManager::ResetInstance(); }
};

// An empty name counts as a missing model at once, so a slot whose item names no file fails the
// check.
bool ModelExists(const char* folder, const std::string& name) {
  return !name.empty() && engine::Resources::Locate(std::string("Mech_object/") + folder + "/" + name, {".json"});
}

}  // namespace

TEST_F(OpponentGenerator, SnapshotsHoldAFittingItemWithAModelInEverySlot) {
  // The counts at the end need at least one backpack, one shield and one second gun among these
  // 60, so another count or seed may leave one of them out. The rank limit below repeats the 60.
  const auto players = GenerateArenaOpponents(60, 42);
  ASSERT_EQ(players.size(), 60u);
  std::set<std::string> names;
  const auto countries = ArenaCountryCodes();
  EXPECT_GT(countries.size(), 200u) << "the country table";
  int backpacks = 0, shields = 0, secondGuns = 0;
  for (const auto& p : players) {
    // Fatal, because the lines below dereference all three.
    ASSERT_TRUE(p && p->arenaSaveData && p->arenaSaveData->mainUnitData);
    const auto& s = p->simpleInfo;
    SCOPED_TRACE(s.userName);
    EXPECT_TRUE(names.insert(s.userName).second) << "a name given twice";
    EXPECT_FALSE(s.userName.empty());
    EXPECT_NE(std::find(countries.begin(), countries.end(), s.country), countries.end()) << s.country;
    EXPECT_GE(s.point, 0);
    EXPECT_GE(s.rank, 1);
    EXPECT_LE(s.rank, 60);
    const ArenaSaveData& a = *p->arenaSaveData;
    EXPECT_GE(a.level, 1);
    EXPECT_EQ(a.activeSkillList.size(), 14u);
    EXPECT_EQ(a.passiveSkillList.size(), 17u);
    UnitSaveData& m = *a.mainUnitData;
    // The battle's own check of a snapshot leaves a sound one as it is.
    UnitSaveData checked = m;
    // Run on a copy, so that m still holds the generator's choices to compare with, slot by slot.
    checked.CheckNullEquipInvenData();
    // The first element spells out std::pair and fixes the type of the list; the bare braces after
    // it are converted to that type.
    for (auto [slot, after] : {std::pair{m.inven_head, checked.inven_head}, {m.inven_body, checked.inven_body},
                               {m.inven_arms, checked.inven_arms}, {m.inven_leg, checked.inven_leg},
                               {m.inven_backpack, checked.inven_backpack}, {m.inven_weapon, checked.inven_weapon},
                               {m.inven_subWeapon, checked.inven_subWeapon}, {m.inven_sword, checked.inven_sword}})
      EXPECT_EQ(slot, after);
    // These six slots must be filled. The backpack and the second weapon may be empty and are
    // checked further down only when present.
    ASSERT_TRUE(m.inven_head && m.inven_body && m.inven_arms && m.inven_leg && m.inven_weapon && m.inven_sword);
    EXPECT_TRUE(ModelExists("head", m.inven_head->renderFileName[0]));
    EXPECT_TRUE(ModelExists("body", m.inven_body->renderFileName[0]));
    EXPECT_TRUE(ModelExists("arms", m.inven_arms->renderFileName[0]));
    // The arms are the one part checked for two models, so both file names must lead to a file in
    // the same folder.
    EXPECT_TRUE(ModelExists("arms", m.inven_arms->renderFileName[1]));
    EXPECT_TRUE(ModelExists("leg", m.inven_leg->renderFileName[0]));
    EXPECT_TRUE(ModelExists("weapon", m.inven_weapon->renderFileName[0]));
    EXPECT_TRUE(ModelExists("weapon", m.inven_sword->renderFileName[0]));
    EXPECT_EQ(m.inven_weapon->partsType, PartsType::weapon_main);
    EXPECT_EQ(m.inven_sword->partsType, PartsType::weapon_sword);
    if (m.inven_backpack) {
      ++backpacks;
      EXPECT_TRUE(ModelExists("backpack", m.inven_backpack->renderFileName[0]));
    }
    if (m.inven_subWeapon) {
      EXPECT_TRUE(ModelExists("weapon", m.inven_subWeapon->renderFileName[0]));
      // The second weapon's slot holds either another gun or a shield. The parts type tells them
      // apart, and whatever is not a main weapon is counted as a shield.
      if (m.inven_subWeapon->partsType == PartsType::weapon_main) {
        // A second gun as the lobby allows it: both guns two-handed, the pilot trained for it.
        ++secondGuns;
        EXPECT_TRUE(m.inven_weapon->isDualShotAble);
        EXPECT_TRUE(m.inven_subWeapon->isDualShotAble);
        EXPECT_GT(a.passiveSkillList[0]->level, 0);
        EXPECT_EQ(m.inven_subWeapon->equipMechSlot[0], 2);
      } else {
        ++shields;
      }
    }
    // The main gun first, the sword second, learned skills only.
    ASSERT_GE(m.equipActiveSkillList.size(), 2u);
    EXPECT_LE(m.equipActiveSkillList.size(), UnitSaveData::kMaxEquipActiveSkills);
    // The size was asserted just above, so indexes 0 and 1 exist.
    EXPECT_EQ(m.equipActiveSkillList[0], ActiveSkillType::gunshot);
    EXPECT_EQ(m.equipActiveSkillList[1], ActiveSkillType::swing);
    // Skill types count from 1 and the list from 0, so type 1 is looked up at index 0 and type 14
    // at index 13, the last of the fourteen. A type of 0 would wrap round to a huge index.
    for (ActiveSkillType t : m.equipActiveSkillList)
      EXPECT_GT(a.activeSkillList[static_cast<size_t>(t) - 1]->level, 0);
  }
  // Without these counts the checks inside the optional branches could pass by never running.
  EXPECT_GT(backpacks, 0);
  EXPECT_GT(shields, 0);
  EXPECT_GT(secondGuns, 0);
}

TEST_F(OpponentGenerator, SameSeedSamePlayersAndTheGameRandomStateIsKept) {
  engine::Random::InitState(99);
  // Peeks at the next number and puts the state back, so the same number is still due when the
  // generator is called. If generating drew from the game's random state or reseeded it, the draw
  // after it would be expected to differ.
  const int expectedNext = [] {
    auto s = engine::Random::GetState();
    int v = engine::Random::Range(0, 1000000);
    engine::Random::SetState(s);
    return v;
  }();
  auto a = GenerateArenaOpponents(20, 7);
  // Has to come straight after the first generation. This draw also moves the global state on, so
  // the second call with seed 7 starts from another state, and equal players show that only the
  // seed counts.
  EXPECT_EQ(engine::Random::Range(0, 1000000), expectedNext);
  auto b = GenerateArenaOpponents(20, 7);
  auto c = GenerateArenaOpponents(20, 8);
  ASSERT_EQ(a.size(), b.size());
  // Compares by content, since the two runs build separate records: the name, country and points,
  // then the whole saved mech as text.
  auto text = [](const ArenaUserDetailInfoPtr& p) {
    return p->simpleInfo.userName + "|" + p->simpleInfo.country + "|" + std::to_string(p->simpleInfo.point) + "|" +
           RecordJson::ToText(RecordJson::ToJson(*p->arenaSaveData));
  };
  int differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(text(a[i]), text(b[i])) << i;
    differ += text(a[i]) != text(c[i]);
  }
  // Not all 20 have to differ; more than 15 is enough to show that the seed matters.
  EXPECT_GT(differ, 15);
}

TEST_F(OpponentGenerator, BattleDataIsPreparedForEachMode) {
  GameDataManager& gdm = GameDataManager::instance();
  // Switched on beforehand, so that the check in the loop shows the preparation turning it off.
  gdm.gameData.isTutorialState = true;
  struct Case {
    BattleType type;
    size_t players;
    bool target;
  } cases[] = {{BattleType::ranking, 49, false}, {BattleType::friendly, 49, true}, {BattleType::defense, 8, false}};
  // A duel still gets a field of 49 and picks its target out of it; the other two modes must leave
  // the target empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    BattleLauncher::PrepareBattleData(c.type, {}, 3);
    EXPECT_EQ(gdm.gameTempData.nextBattleType, c.type);
    EXPECT_EQ(gdm.gameTempData.enemyList.size(), c.players);
    EXPECT_EQ(static_cast<bool>(gdm.gameTempData.targetUnitInfo), c.target);
    if (c.target) {
      EXPECT_EQ(gdm.gameTempData.targetUnitInfo, BattleLauncher::PickDuelOpponent(gdm.gameTempData.enemyList, gdm.gameData.level));
    }
    // The mode asked for runs, not the tutorial.
    EXPECT_FALSE(gdm.gameData.GetTutorialState());
  }
  // Players the server sent are kept as they came.
  auto sent = GenerateArenaOpponents(3, 11);
  // Three players stay three, in the order they came, instead of being filled up to 49.
  BattleLauncher::PrepareBattleData(BattleType::ranking, sent, 3);
  EXPECT_EQ(gdm.gameTempData.enemyList, sent);
  // The temporary data belongs to a singleton that TearDown does not reset, so the test empties it
  // for those that follow.
  gdm.gameTempData.enemyList.clear();
  gdm.gameTempData.targetUnitInfo = nullptr;
}

TEST_F(OpponentGenerator, DuelOpponentIsTheClosestInLevel) {
  auto players = GenerateArenaOpponents(6, 5);
  const int levels[] = {40, 12, 3, 7, 3, 55};
  for (size_t i = 0; i < players.size(); ++i) players[i]->arenaSaveData->level = levels[i];
  // From level 1 the distances are 39, 11, 2, 6, 2 and 54. Indexes 2 and 4 tie, and the earlier
  // one wins.
  EXPECT_EQ(BattleLauncher::PickDuelOpponent(players, 1), players[2]) << "the first of the two closest";
  // From level 10, level 12 is 2 away and level 7 is 3 away, so the distance counts in both
  // directions.
  EXPECT_EQ(BattleLauncher::PickDuelOpponent(players, 10), players[1]);
  EXPECT_EQ(BattleLauncher::PickDuelOpponent(players, 60), players[5]);
  // Level 55 was the nearest to 60. With its mech gone the choice falls to level 40, which is 20
  // away.
  players[5]->arenaSaveData = nullptr;
  EXPECT_EQ(BattleLauncher::PickDuelOpponent(players, 60), players[0]) << "a player without a mech is no opponent";
  EXPECT_EQ(BattleLauncher::PickDuelOpponent({}, 1), nullptr);
}

TEST_F(OpponentGenerator, TheCommittedSeedFileIsWhatTheGeneratorWritesAndTheServerTakesItsNames) {
  // tests/fixtures/seed_players.jsonl is `steelrank-players --count 60 --seed 1`; the server's
  // tests and the fuzz target read it. A change of the generator or the record form shows here.
  std::ifstream fixture(std::string(STEELRANK_TEST_DIR) + "/fixtures/seed_players.jsonl");
  ASSERT_TRUE(fixture);
  // One generator serves the whole file and is asked once per line, so the order matters: an
  // additional or missing draw shifts the players that follow.
  PlayerGenerator generator(1);
  std::string line;
  int n = 0;
  while (std::getline(fixture, line)) {
    const auto player = generator.Next();
    EXPECT_EQ(line, PlayerSeedLine(*player)) << "line " << n + 1 << ": regenerate with steelrank-players";
    EXPECT_TRUE(server::IsValidNickname(player->simpleInfo.userName)) << player->simpleInfo.userName;
    // The record reads back as the game reads a snapshot.
    const auto doc = nlohmann::ordered_json::parse(line);
    std::string error;
    ArenaSaveData back;
    EXPECT_TRUE(RecordJson::FromJson(doc["arenaSaveData"], back, error)) << error;
    // The level is stored twice, beside the record and inside it, and the two must agree.
    EXPECT_EQ(doc["level"], back.level);
    ++n;
  }
  // The loop ends quietly at the end of the file, so only this count notices a file that is empty,
  // cut short or too long.
  EXPECT_EQ(n, 60);
}

TEST_F(OpponentGenerator, NamesStayUniqueIgnoringCaseWhenThePlainOnesRunOut) {
  PlayerGenerator generator(3);
  std::set<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::string name = generator.Next()->simpleInfo.userName;
    // The limit is in bytes, and it must also hold for names altered to stay unique.
    ASSERT_LE(name.size(), 12u) << name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(keys.insert(name).second) << name;
  }
}
