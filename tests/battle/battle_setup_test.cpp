/*
 * Checks what the scene controller has built once a battle has been started or retried: who stands
 * on which marker, teams, orbs, item boxes, bots, skill buttons, cameras and repaired opponents.
 * Each test writes its input into the GameDataManager singleton and the HUD references, then calls
 * StartScene, since the set-up reads them in that first frame. The retry tests go on in the same
 * scene, call a reload and look for anything left over from the battle before. Two tests also swap
 * the log sink to see what the set-up reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "battle/battle_scene_fixture.h"
#include "battle/ui_skill_icon.h"
#include "data/save_file.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "field/item_box.h"
#include "units/arena_mech_check.h"

using engine::Vector3;

namespace {

// Compares positions on the ground only, so the height at which a unit or box is placed does not
// matter.
float FlatDistance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

TEST_F(BattleSceneTest, RankingSetUpPlacesOpponentsOnTheirOwnMarkersWithOrbsAndItemBoxes) {
  // 49 opponents and the player need 50 of the 56 ranking markers, so some stay free and the
  // choice of markers can be checked.
  SetOpponents(49);
  StartScene(BattleType::ranking);

  ASSERT_EQ(battle->enemyGenPosList.size(), static_cast<size_t>(kRankingMarkers));
  ASSERT_TRUE(battle->startPos);
  const auto& markers = battle->enemyGenPosList;
  const auto startAt = std::find(markers.begin(), markers.end(), battle->startPos);
  // This also catches a start marker that is not in the list at all, since find would then return
  // the end, at 56.
  ASSERT_LT(startAt - markers.begin(), 50) << "the player starts at one of the first 50 markers";
  Unit* me = battle->mainUnit.get();
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(battle->focusUnit.get(), me);
  EXPECT_LT(FlatDistance(me->transform().position(), battle->startPos->transform().position()), 0.01f);
  EXPECT_EQ(me->nickname, "me");
  EXPECT_EQ(me->lastPoint, 120);

  // The opponents take the markers in list order, the player's skipped.
  std::vector<GenPosition*> expected;
  // Rebuilds the expected order: the first 49 markers without the player's. If the player starts
  // at marker 10, opponent 9 stands on marker 9 and opponent 10 on marker 11.
  for (auto& g : markers)
    if (g != battle->startPos && expected.size() < 49) expected.push_back(g.get());
  ASSERT_EQ(battle->enemyUnitList.size(), 49u);
  for (size_t i = 0; i < 49; ++i) {
    Unit* u = battle->enemyUnitList[i].get();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nickname, OpponentName(static_cast<int>(i)));
    EXPECT_EQ(u->maxPoint, 1000);
    EXPECT_EQ(u->teamID, TeamID::soloTeam);
    EXPECT_TRUE(u->isAIControl);
    EXPECT_LT(FlatDistance(u->transform().position(), expected[i]->transform().position()), 0.01f) << i;
  }

  // Ten one-point orbs round each opponent's marker, in the same order.
  ASSERT_EQ(battle->energyBallDrops.size(), 490u);
  // Orbs are listed in blocks of ten per opponent, so k / 10 is the opponent's index: orbs 0 to 9
  // belong to the first and 480 to 489 to the last.
  for (size_t k = 0; k < 490; ++k) {
    EXPECT_EQ(battle->energyBallDrops[k].point, 1);
    EXPECT_LE(FlatDistance(battle->energyBallDrops[k].pos, expected[k / 10]->transform().position()), 35.5f) << k;
  }
  EXPECT_EQ(battle->orbsList.size(), 490u);

  // The map also has an item marker for defense near each ranking one, so equal counts show that
  // only the current mode's markers were used.
  ASSERT_EQ(battle->itemBoxList.size(), itemMarkers.size());
  for (size_t k = 0; k < itemMarkers.size(); ++k) {
    engine::SceneObject* box = battle->itemBoxList[k].get();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->activeSelf());
    EXPECT_EQ(box->GetComponent<ItemBox>()->battleScene.get(), battle);
    EXPECT_LE(FlatDistance(box->transform().position(), itemMarkers[k]->transform().position()), 20.5f);
    EXPECT_GT(box->transform().position().y, itemMarkers[k]->transform().position().y + 0.5f) << "raised by 1";
  }
  EXPECT_TRUE(battle->unitBotList.empty());
  EXPECT_EQ(battle->timeLimit, 600);
  EXPECT_FALSE(battle->isReadyForBattle) << "the countdown opens the fight";
  // The pool answers -1 for a type it was never given, unlike 0, which would mean a known type.
  EXPECT_EQ(ObjectPoolManager::instance()->GetCountObjectType("Unit/BotUnit_Bomb"), -1)
      << "defense bots only in defense";
  const std::string full = std::to_string(me->GetMagazineCapacity());
  EXPECT_EQ(battle->ammoText, full + " / " + full) << "the closing steps show the full magazine";

  // The opponents within reach of the player wake at once and the rest sleep; the switch goes on
  // every frame, through the countdown and after it.
  auto checkWake = [&](int minAwake) {
    int awake = 0;
    for (auto& ref : battle->enemyUnitList) {
      Unit* u = ref.get();
      ASSERT_NE(u, nullptr);
      const float d2 = (u->transform().position() - me->transform().position()).sqrMagnitude();
      EXPECT_EQ(IsAwake(u), d2 < BattleScene::checkActiveDist_ai) << u->nickname << " at d2 " << d2;
      if (IsAwake(u)) ++awake;
    }
    EXPECT_GE(awake, minAwake);
    EXPECT_LT(awake, 49);
  };
  checkWake(2);  // the neighbouring markers lie within reach
  StepSeconds(4.f);
  FinishCountdown();
  Step();
  // After four seconds units may have moved, so no minimum is asked for; only the distance rule
  // must still hold with the fight open.
  checkWake(0);
}

TEST_F(BattleSceneTest, FriendlyDuelPlacesTheRivalAndEndsWithOneSideDestroyed) {
  // A duel takes its rival from targetUnitInfo and not from the opponent list, so this is set
  // before the scene starts.
  GameDataManager::instance().gameTempData.targetUnitInfo = MakeOpponent("rival", 800);
  StartScene(BattleType::friendly);
  ASSERT_TRUE(battle->mainUnit);
  EXPECT_LT(FlatDistance(battle->mainUnit->transform().position(), battle->tutorial_start->transform().position()),
            0.01f);
  ASSERT_EQ(battle->enemyUnitList.size(), 1u);
  EXPECT_LT(FlatDistance(battle->enemyUnitList[0]->transform().position(),
                         battle->tutorial_event[0]->transform().position()),
            0.01f);
  EXPECT_EQ(battle->enemyUnitList[0]->teamID, TeamID::redTeam);
  EXPECT_TRUE(IsAwake(battle->enemyUnitList[0].get())) << "the rival's AI is on from the start";
  EXPECT_EQ(battle->timeLimit, 600);
  EXPECT_TRUE(battle->orbsList.empty() && battle->itemBoxList.empty() && battle->unitBotList.empty());

  struct Case {
    const char* name;
    bool rivalFalls;
    BattleBanner banner;
  };
  const Case cases[] = {{"victory", true, BattleBanner::victory}, {"destroyed", false, BattleBanner::destroyed}};
  // battleEndCount goes on counting over reloads, so the expected number is carried from one case
  // to the next.
  int ends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case uses the battle from StartScene; later ones need a fresh pair, since both
    // mechs were destroyed at the end of the case before.
    if (ends > 0) battle->ReloadFriendlyBattle(true);
    ASSERT_TRUE(battle->mainUnit);
    ASSERT_EQ(battle->enemyUnitList.size(), 1u);
    // Read anew in each case, because the reload replaces both mechs and older pointers would no
    // longer name the units in play.
    Unit* me = battle->mainUnit.get();
    Unit* rival = battle->enemyUnitList[0].get();
    FinishCountdown();
    Step();
    Unit* victim = c.rivalFalls ? rival : me;
    Unit* other = c.rivalFalls ? me : rival;
    victim->BreakingUnit(other);
    ++ends;
    // No frame runs between the break and this check: the end is handled inside BreakingUnit
    // itself.
    EXPECT_EQ(battle->battleEndCount(), ends);
    EXPECT_EQ(battle->shownBanners.back(), c.banner);
    EXPECT_FALSE(battle->isReadyForBattle);
    // The other side falling afterwards does not end the battle again.
    other->BreakingUnit(nullptr);
    Step();
    EXPECT_EQ(battle->battleEndCount(), ends);
  }
}

TEST_F(BattleSceneTest, RetrySetsTheSameModeUpAgainInTheSameScene) {
  SetOpponents(20);
  StartScene(BattleType::ranking);
  // An answer to the ranking request without the player's row.
  battle->battleRankingList() = {{1, 900, "top", "us"}, {2, 800, "second", "fr"}};
  battle->ReloadRankingList();
  FinishCountdown();
  for (int s = 0; s < 3; ++s) {
    // Both sides are kept alive while the battle runs, so that the only losses are the two made by
    // hand below.
    for (auto* u : {battle->mainUnit.get()}) u->curHP = u->maxHP = 1'000'000'000;
    for (auto& ref : battle->enemyUnitList) ref->curHP = ref->maxHP = 1'000'000'000;
    RunSeconds(1.f);
  }
  // Kept only to show later that the retry built another mech.
  Unit* firstMech = battle->mainUnit.get();
  // One opponent is put into the queue of those waiting to return, so the retry has something to
  // clear; its name must not come back in the new battle.
  battle->enemyUnitList[0]->BreakingUnit(nullptr);
  ASSERT_EQ(battle->retireNicknameList.size(), 1u);
  firstMech->BreakingUnit(nullptr);
  ASSERT_EQ(battle->battleEndCount(), 1);

  // The arena sends new opponents and the next list; the set-up follows.
  SetOpponents(30);
  battle->ReloadBattleLevel(true);
  battle->battleRankingList() = {{1, 950, "top", "us"}};
  battle->ReloadRankingList();
  Step();
  EXPECT_NE(battle->mainUnit.get(), firstMech);
  EXPECT_TRUE(battle->mainUnit && battle->mainUnit->isAlive);
  EXPECT_EQ(battle->enemyUnitList.size(), 30u);
  EXPECT_TRUE(battle->retireNicknameList.empty());
  EXPECT_EQ(battle->timeLimit, 600);
  EXPECT_FALSE(battle->isReadyForBattle);
  EXPECT_FALSE(battle->isStopBattle);
  // One row from the new answer and the player's own. A third or fourth row would mean that the
  // old list was kept.
  ASSERT_EQ(battle->rankingList.size(), 2u);
  EXPECT_EQ(battle->rankingList.back().userName, "me") << "the player's row is back";
  EXPECT_EQ(battle->rankingList.back().rank, 101);
  EXPECT_TRUE(battle->hasMyRankInfo);
  FinishCountdown();
  battle->mainUnit->BreakingUnit(nullptr);
  // One end from each battle: the retry must arm the end again, or this loss would go uncounted.
  EXPECT_EQ(battle->battleEndCount(), 2) << "the new battle has its own end";
}

TEST_F(BattleSceneTest, DefenseRetryRestartsAtWaveOneAndTheRunningSpawnPicksItUp) {
  SetOpponents(8);
  StartScene(BattleType::defense);
  FinishCountdown();
  // Play into wave 3.
  for (int wave = 1; wave < 3; ++wave) {
    for (int guard = 0; guard < 2000 && battle->battleWave == wave; ++guard) {
      Step(6);
      // Copied first, since destroying a bot may alter the list being walked.
      for (auto ref : std::vector<engine::Ref<Unit>>(battle->unitBotList))
        if (auto* bot = dynamic_cast<UnitBot*>(ref.get())) bot->BreakingUnit();
    }
  }
  ASSERT_EQ(battle->battleWave, 3);
  // In defense the clock starts at 0 and counts up, so a positive value shows that the retry has
  // something to reset.
  ASSERT_GT(battle->timeLimit, 0);

  battle->ReloadDefenseBattle(false);
  EXPECT_EQ(battle->battleWave, 1);
  // Wave 1 has 8 + 2 * 1 = 10 enemies, all still to come right after the reload.
  EXPECT_EQ(battle->remainEnemyCount, 10);
  EXPECT_EQ(battle->remainEnemyCountMax, 10);
  EXPECT_EQ(battle->timeLimit, 0);
  EXPECT_FALSE(battle->isEndDefense);
  EXPECT_TRUE(battle->unitBotList.empty());
  StepSeconds(1.f);
  EXPECT_GE(battle->unitBotList.size(), 2u) << "the spawn routine started with the scene goes on";
  // At least two of the ten have spawned by now, so at most 8 remain. Bots taken from the old wave
  // count would show up here or as level 3 below.
  EXPECT_LE(battle->remainEnemyCount, 8);
  for (auto& ref : battle->unitBotList) EXPECT_EQ(ref->level, 1);
}

TEST_F(BattleSceneTest, ATutorialStartClearsAndSavesTheFlagAndSetsUpNoBattle) {
  GameDataManager& m = GameDataManager::instance();
  m.gameData.isTutorialState = true;
  // Any earlier save is removed, so a file found afterwards must have been written by this start.
  std::filesystem::remove(m.SaveFilePath());
  // Opponents are supplied on purpose: the empty lists below then mean that the set-up was
  // skipped, not that there was nobody to place.
  SetOpponents(5);
  StartScene(BattleType::ranking);
  EXPECT_TRUE(battle->isTutorial);
  EXPECT_FALSE(m.gameData.isTutorialState);
  ASSERT_TRUE(std::filesystem::exists(m.SaveFilePath())) << "saved at once";
  // Read back from disk, because the flag in memory would look right even if the save had been
  // made before it was cleared.
  const SaveFile::LoadResult saved = SaveFile(m.SaveFilePath()).Load();
  ASSERT_TRUE(saved.data);
  EXPECT_FALSE(saved.data->isTutorialState);
  EXPECT_TRUE(battle->enemyUnitList.empty());
  EXPECT_TRUE(battle->orbsList.empty());
}

TEST_F(BattleSceneTest, AModeWithoutASetUpPlacesNothingAndKeepsTheTimer) {
  SetOpponents(5);
  // This mode has no set-up, so the scene runs with no player mech. Opening the fight shows that
  // the running rules cope with that: no clock tick, no spawn, no end.
  StartScene(BattleType::skyvel);
  FinishCountdown();
  StepSeconds(2.5f);
  EXPECT_FALSE(battle->mainUnit);
  EXPECT_TRUE(battle->enemyUnitList.empty());
  EXPECT_TRUE(battle->orbsList.empty());
  EXPECT_TRUE(battle->unitBotList.empty());
  EXPECT_EQ(battle->timeLimit, 600);
  EXPECT_EQ(battle->battleEndCount(), 0);
}

TEST_F(BattleSceneTest, BotsSpawnAsTheirKindSays) {
  SetOpponents(0);
  StartScene(BattleType::defense);
  // Anything spawned since the start is dropped from the list, so that index 0 below is the bot
  // added by hand.
  battle->unitBotList.clear();
  const Vector3 at{30.f, 0.f, 30.f};

  // The level is taken from the current wave when the bot is added, so the wave must be set first.
  battle->battleWave = 7;
  battle->AddNewUnitBot(at, UnitBotType::defense_valcan);
  ASSERT_EQ(battle->unitBotList.size(), 1u);
  auto* valcan = dynamic_cast<UnitBot*>(battle->unitBotList[0].get());
  ASSERT_NE(valcan, nullptr);
  EXPECT_EQ(valcan->teamID, TeamID::redTeam);
  EXPECT_EQ(valcan->level, 7) << "a defense bot fights at the wave's level";
  ASSERT_TRUE(valcan->agent);
  EXPECT_FALSE(valcan->agent->isStopped());
  EXPECT_LT(FlatDistance(valcan->agent->destination(), kCore), 0.5f) << "it walks to the core";
  EXPECT_LT(FlatDistance(valcan->transform().position(), at), 0.5f);

  std::set<ShotType> weapons;
  // A ranking bot draws its weapon at random, so thirty are made and the set of weapons seen is
  // compared with the full choice. Each is destroyed at once so that they do not gather on one
  // spot.
  for (int k = 0; k < 30; ++k) {
    battle->AddNewUnitBot(at, UnitBotType::ranking_enemy);
    auto* fighter = dynamic_cast<UnitBot*>(battle->unitBotList.back().get());
    ASSERT_NE(fighter, nullptr);
    weapons.insert(fighter->botWeaponType);
    fighter->BreakingUnit();
  }
  EXPECT_EQ(weapons, (std::set<ShotType>{ShotType::valcan, ShotType::plasma, ShotType::shotgun, ShotType::rocket,
                                         ShotType::airBeam}));

  // Neither defense_core nor the number 9 has a bot to build, and such a request must leave the
  // list as it was, without an empty entry.
  const size_t before = battle->unitBotList.size();
  battle->AddNewUnitBot(at, UnitBotType::defense_core);
  battle->AddNewUnitBot(at, static_cast<UnitBotType>(9));
  EXPECT_EQ(battle->unitBotList.size(), before) << "no template, no bot";

  // The pool was filled for the mode: the defense bots only in defense.
  ObjectPoolManager* pool = ObjectPoolManager::instance();
  // Zero or more means the pool knows the type, even if none is free at the moment; in a ranking
  // battle the same question gives -1.
  EXPECT_GE(pool->GetCountObjectType("Unit/BotUnit_Bomb"), 0);
  EXPECT_GE(pool->GetCountObjectType("Prefabs/BulletObj"), 0);
}

TEST_F(BattleSceneTest, TheSkillButtonsTakeTheEquippedSkillsAfterTheGun) {
  GameData& data = GameDataManager::instance().gameData;
  data.unitDataList[0]->equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::swing, ActiveSkillType::emp};
  // Four skills are owned but only three equipped. Dash is the odd one out, so a button filled
  // from the owned skills would show as a third active icon.
  for (ActiveSkillType t :
       {ActiveSkillType::gunshot, ActiveSkillType::swing, ActiveSkillType::dash, ActiveSkillType::emp})
    data.activeSkillList.push_back(std::make_shared<SkillInfo>(static_cast<int>(t), 1, 0));
  std::vector<UISkillIcon*> icons;
  for (int k = 0; k < 4; ++k) {
    icons.push_back(world->CreateObject("Skill" + std::to_string(k))->AddComponent<UISkillIcon>());
    // The icons must be in place before StartScene, which fills those it needs and hides the
    // others.
    battle->skillIconList[static_cast<size_t>(k)] = icons.back();
  }
  StartScene(BattleType::ranking);
  ASSERT_EQ(battle->mainUnit->equipActiveSkillList.size(), 3u);
  // The gun has no button, so three equipped skills fill two icons, swing and emp, and the last
  // two are switched off.
  EXPECT_TRUE(icons[0]->gameObject()->activeSelf());
  EXPECT_TRUE(icons[1]->gameObject()->activeSelf());
  EXPECT_FALSE(icons[2]->gameObject()->activeSelf());
  EXPECT_FALSE(icons[3]->gameObject()->activeSelf());
}

TEST_F(BattleSceneTest, TheDefenseOpeningShowsTheCoreThenStartsTheCountdown) {
  engine::Camera* mainCam = world->FindObjectOfType<engine::Camera>();
  ASSERT_NE(mainCam, nullptr);
  engine::SceneObject* overview = world->CreateObject("DefenseCamera");
  auto* defenseCam = overview->AddComponent<engine::Camera>();
  // The overview camera starts switched off, so finding it on later shows that the opening did it.
  overview->SetActive(false);
  engine::SceneObject* goal = world->CreateObject("Goal");
  battle->mainCamera = mainCam;
  battle->defenseCamera = defenseCam;
  battle->defenseGoalTextObj = goal;
  StartScene(BattleType::defense);
  EXPECT_FALSE(goal->activeSelf());
  // The checks fall at about 0.3, 1.3 and 6.3 seconds, well inside the stages: core view, core
  // view with the goal text, and back to the player's camera. Longer stages in the scene would
  // need these times moved as well.
  StepSeconds(0.3f);
  EXPECT_FALSE(mainCam->gameObject()->activeSelf());
  EXPECT_TRUE(overview->activeSelf());
  EXPECT_FALSE(goal->activeSelf());
  StepSeconds(1.f);
  EXPECT_TRUE(goal->activeSelf());
  StepSeconds(5.f);
  EXPECT_TRUE(mainCam->gameObject()->activeSelf());
  EXPECT_FALSE(overview->activeSelf());
  EXPECT_FALSE(goal->activeSelf());
  EXPECT_FALSE(battle->isReadyForBattle) << "the countdown follows";
}

TEST_F(BattleSceneTest, OpponentsThatCannotBeBuiltAreRepairedOrLeftOutNamedOnceInTheLog) {
  std::vector<std::string> log;
  // The sink writes into the local log by reference, so it must not stay installed after this
  // test; the old one is kept to be put back.
  const engine::LogSink old = engine::SetLogSink([&](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
  auto& list = GameDataManager::instance().gameTempData.enemyList;
  list.clear();
  list.push_back(MakeOpponent("sound", 1000, 1));
  // Items another build of the game might have: ids the table does not know.
  auto unknown = MakeOpponent("unknownIds", 900, 2);
  // The record is shared with the opponent list, so repairs made during the set-up can be read
  // through these same pointers afterwards.
  UnitSaveData& u = *unknown->arenaSaveData->mainUnitData;
  u.inven_leg = std::make_shared<InvenData>(14999);
  // The table cannot supply a part type for an unknown id, so it is set by hand, as a stored
  // record would carry it.
  u.inven_leg->partsType = PartsType::leg;
  u.inven_leg->renderFileName = {"14999", ""};
  u.inven_weapon = std::make_shared<InvenData>(16999);
  u.inven_weapon->partsType = PartsType::weapon_main;
  u.inven_backpack = std::make_shared<InvenData>(15999);
  u.inven_backpack->partsType = PartsType::backpack;
  list.push_back(unknown);
  // A known item whose snapshot names a model that is not there, as old sample rows did.
  auto badModel = MakeOpponent("missingModel", 800, 3);
  // The item id is sound here and only the model names are wrong, so the repair should take the
  // names from the table and keep the item.
  badModel->arenaSaveData->mainUnitData->inven_head->renderFileName = {"11001", ""};
  badModel->arenaSaveData->mainUnitData->inven_arms->renderFileName[1] = "NoSuchArm";
  list.push_back(badModel);
  // No head, no gun: still a whole armed mech.
  auto empty = MakeOpponent("emptySlots", 700, 4);
  empty->arenaSaveData->mainUnitData->inven_head = nullptr;
  empty->arenaSaveData->mainUnitData->inven_weapon = nullptr;
  list.push_back(empty);

  StartScene(BattleType::ranking);
  ASSERT_EQ(battle->enemyUnitList.size(), 4u);
  for (auto& ref : battle->enemyUnitList) {
    Unit* unit = ref.get();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(IsArenaMechComplete(*unit)) << unit->nickname << " is missing a part or its gun";
  }
  // Counts log lines with the nickname in quotes. unknownIds has three bad parts, so a count of 1
  // also shows that the report is one line per opponent and not one per part.
  const auto mentions = [&](const std::string& name) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& l) { return l.find("\"" + name + "\"") != std::string::npos; });
  };
  EXPECT_EQ(mentions("sound"), 0);
  EXPECT_EQ(mentions("unknownIds"), 1);
  EXPECT_EQ(mentions("missingModel"), 1);
  EXPECT_EQ(mentions("emptySlots"), 1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("no template") != std::string::npos; }), 0)
      << "nothing that is not there is loaded";
  const UnitSaveData& fixed = *unknown->arenaSaveData->mainUnitData;
  EXPECT_EQ(fixed.inven_leg->itemID, 14001) << "the starting leg";
  // MakeOpponent gives each pilot level 3, and a replacement part takes that level.
  EXPECT_EQ(fixed.inven_leg->level, 3) << "at the pilot's level";
  EXPECT_EQ(fixed.inven_weapon->itemID, 16101);
  // A mech is complete without a backpack, so this slot is emptied where a leg or gun would be
  // replaced.
  EXPECT_EQ(fixed.inven_backpack, nullptr) << "a backpack that cannot be shown is taken off";
  EXPECT_EQ(badModel->arenaSaveData->mainUnitData->inven_head->renderFileName[0], "THead") << "the table's model";

  // The record was mended in the list: the retry builds the same opponents without a word.
  log.clear();
  // The log is cleared first, so a count of zero means that the second set-up found nothing left
  // to repair.
  battle->ReloadBattleLevel(false);
  EXPECT_EQ(battle->enemyUnitList.size(), 4u);
  EXPECT_EQ(mentions("unknownIds") + mentions("missingModel") + mentions("emptySlots"), 0);
  engine::SetLogSink(old);
}

TEST_F(BattleSceneTest, AnOpponentWithoutAModelToStandInIsLeftOut) {
  std::vector<std::string> log;
  const engine::LogSink old = engine::SetLogSink([&](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
  // Made before the table is changed, so both opponents get their parts from the full table, and
  // only the second is then given an unknown body.
  SetOpponents(2);
  // The item table without the starting body: a body of an unknown id has nothing to become.
  auto& list = GameDataManager::instance().gameTempData.enemyList;
  list[1]->arenaSaveData->mainUnitData->inven_body = std::make_shared<InvenData>(12999);
  list[1]->arenaSaveData->mainUnitData->inven_body->partsType = PartsType::body;
  std::string withoutBody = kItems;
  // Renames each row of the starting body. The pattern is 13 characters long, like its
  // replacement, and the replacement does not contain it, so the loop comes to an end.
  for (size_t at; (at = withoutBody.find("\"index\":12001")) != std::string::npos;)
    withoutBody.replace(at, 13, "\"index\":12777");
  // The old table is emptied first; otherwise the starting body could still be found from the
  // earlier load.
  TemplateManager::instance().ClearItemParamTemplate();
  ASSERT_TRUE(TemplateManager::instance().LoadItemParamText(withoutBody, "test table").ok);
  StartScene(BattleType::ranking);
  // The opponent that cannot be built leaves no empty entry behind, so the list holds just the one
  // that can.
  ASSERT_EQ(battle->enemyUnitList.size(), 1u);
  EXPECT_EQ(battle->enemyUnitList[0]->nickname, OpponentName(0));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("\"enemy_1\" left out") != std::string::npos; }),
            1);
  engine::SetLogSink(old);
}
