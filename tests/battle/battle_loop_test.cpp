/*
 * Plays whole battles through the scene controller in game time and checks what the running rules
 * do: the clock, bot refills, returning opponents, waking, the live ranking, defense waves, giving
 * up and stick input. A test fills the opponent list and any HUD references first, then calls
 * StartScene, which runs the set-up in one frame, and then FinishCountdown to open the fight.
 * After that, time moves only through Step and RunSeconds, and the test reads the controller's
 * public state between steps. Opponents and saved data live in the GameDataManager singleton, so
 * they must be in place before StartScene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "battle/battle_scene_fixture.h"
#include "battle/status_displays.h"
#include "data/template_manager.h"
#include "engine/object_template.h"
#include "engine/ui.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "online/pop_up_sink.h"

using engine::Vector3;

namespace {

// Distance on the ground plane; y is left out so that a difference in height between a unit and
// its marker does not count.
float FlatDistance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Most bots allowed on the field with this many seconds left. The division drops the remainder, so
// the cap rises by 2 as each minute is broken into: 600 gives 20 - 2 * 10 = 0, 599 gives 20 - 2 *
// 9 = 2, and 59 gives 20.
int BotCap(int timeLimit) { return 20 - 2 * (timeLimit / 60); }

// Lifts both the current and the maximum hit points so that ordinary fire cannot decide a long
// run. Null and dead units are skipped, so a wreck is not given hit points again.
void MakeSturdy(Unit* u) {
  if (u && u->isAlive) u->curHP = u->maxHP = 1'000'000'000;
}

}  // namespace

TEST_F(BattleSceneTest, RankingRunsTenMinutesToTimeOverWithRefillsAndTheBotCap) {
  SetOpponents(20);
  auto* timerText = world->CreateObject("Timer")->AddComponent<engine::Text>();
  // The timer text is attached before StartScene because the first check expects the set-up itself
  // to have written 10:00.
  battle->timeLimitText = timerText;
  StartScene(BattleType::ranking);
  EXPECT_EQ(timerText->text, "10:00");
  FinishCountdown();
  // Drops from the set-up come first in the list, so everything from this index on was added
  // during the fight.
  const size_t setUpOrbs = battle->energyBallDrops.size();
  int maxBots = 0;
  // A full battle takes 600 of these one-second rounds; the limit of 700 only stops the test from
  // hanging if the end never comes.
  for (int second = 1; second <= 700 && battle->battleEndCount() == 0; ++second) {
    // Topped up every round, since the loss of the player's mech would end the battle before the
    // clock does.
    MakeSturdy(battle->mainUnit.get());
    // Quarter-second frames keep ten minutes of game time cheap: the time scale becomes 15, and
    // one game second passes in four fixed steps.
    RunSeconds(1.f, 0.25f);
    if (battle->timeLimit == 599) {
      EXPECT_EQ(timerText->text, "09:59") << "the first tick after the countdown";
    }
    const int bots = AliveBots();
    ASSERT_LE(bots, BotCap(battle->timeLimit)) << "at " << battle->timeLimit << " s left";
    // From 599 down to 540 the cap formula still gives 2, so this pins the first minute by a plain
    // number, apart from BotCap.
    if (battle->timeLimit >= 540) {
      EXPECT_LE(bots, 2);
    }
    maxBots = std::max(maxBots, bots);
  }
  EXPECT_EQ(battle->timeLimit, 0);
  EXPECT_EQ(timerText->text, "00:00");
  EXPECT_EQ(battle->battleEndCount(), 1);
  EXPECT_FALSE(battle->isReadyForBattle);
  EXPECT_FALSE(battle->isStopBattle);
  EXPECT_GT(maxBots, 2) << "the cap rises as the time runs down";
  // Counts one-point drops added after the set-up. Drops worth more are passed over, so other
  // sources of orbs cannot stand in for the refills.
  const auto refills = std::count_if(battle->energyBallDrops.begin() + static_cast<long>(setUpOrbs),
                                     battle->energyBallDrops.end(), [](const auto& d) { return d.point == 1; });
  EXPECT_GE(refills, 10);

  // The timer stands still once the battle has ended.
  RunSeconds(3.f, 0.25f);
  EXPECT_EQ(battle->timeLimit, 0);
  EXPECT_EQ(battle->battleEndCount(), 1);
}

TEST_F(BattleSceneTest, DestroyedOpponentsReturnOnlyWhileAtMost34AreLeft) {
  SetOpponents(49);
  StartScene(BattleType::ranking);
  FinishCountdown();
  // Called again every second so that units which have just returned are covered too. A stray kill
  // in the fight would change both the list and the queue and spoil the counts below.
  auto sturdyAll = [&] {
    MakeSturdy(battle->mainUnit.get());
    for (auto& ref : battle->enemyUnitList) MakeSturdy(ref.get());
  };
  sturdyAll();
  std::vector<std::string> killed;
  // Takes the front opponent n times. This works because BreakingUnit removes the unit from
  // enemyUnitList at once, which moves the next one to the front. The nickname is copied before
  // the break, so killed holds the names in the order they fell.
  auto kill = [&](int n) {
    for (int k = 0; k < n; ++k) {
      Unit* u = battle->enemyUnitList.front().get();
      killed.push_back(u->nickname);
      u->BreakingUnit(nullptr);
    }
  };
  kill(14);
  ASSERT_EQ(battle->enemyUnitList.size(), 35u);
  for (int s = 0; s < 3; ++s) {
    RunSeconds(1.f);
    sturdyAll();
  }
  EXPECT_EQ(battle->enemyUnitList.size(), 35u) << "35 arena mechs: nobody returns";
  EXPECT_EQ(battle->retireNicknameList.size(), 14u);

  // The fifteenth loss brings the field from 35 to 34, the first size at which opponents may
  // return.
  kill(1);
  for (int s = 0; s < 6; ++s) {
    RunSeconds(1.f);
    sturdyAll();
  }
  // 15 have fallen in all, so those no longer queued are back on the field. With 5 returned, the
  // queue holds 10 and the field 34 + 5 = 39.
  const size_t returned = 15 - battle->retireNicknameList.size();
  EXPECT_GE(returned, 1u);
  EXPECT_LE(returned, 5u) << "one pass below the cap brings back at most 5, then the field is over 34";
  EXPECT_EQ(battle->enemyUnitList.size(), 34u + returned);
  // The queue is served from its front, and a returning mech stands on a ranking marker.
  for (size_t k = 0; k < returned; ++k) {
    const std::string& name = killed[k];
    auto it = std::find_if(battle->enemyUnitList.begin(), battle->enemyUnitList.end(),
                           [&](const engine::Ref<Unit>& u) { return u && u->nickname == name; });
    ASSERT_NE(it, battle->enemyUnitList.end()) << name;
    EXPECT_EQ((*it)->teamID, TeamID::soloTeam);
    EXPECT_EQ((*it)->maxPoint, 1000);
  }
  // killed[returned] is the first name not yet served. With 5 back, entries 0 to 4 have left the
  // queue and entry 5 heads it.
  EXPECT_EQ(battle->retireNicknameList.front(), killed[returned]);
}

TEST_F(BattleSceneTest, AnOpponentWakesWithPointsInProportionToTheTimePlayed) {
  struct Case {
    int elapsed;
    int maxPoint;
    int pointsBefore;
    int lowest, highest;
  };
  // The share of maxPoint is the elapsed time over 500 s, at most 1, and a random factor then
  // applies. Since the factor comes last, a full share can end above maxPoint, as the 1100 in the
  // third row shows.
  const Case cases[] = {
      {300, 1000, 0, 540, 660},   // 300 / 500 of 1000, times 0.9 to 1.1
      {15, 1000, 7, 7, 7},        // within the first 20 s it keeps its points
      {550, 1000, 0, 900, 1100},  // the share stops at 1
      {300, 1000, 1000, 1000, 1000},  // already at its owner's points
  };
  SetOpponents(1);
  StartScene(BattleType::ranking);
  Unit* me = battle->mainUnit.get();
  Unit* u = battle->enemyUnitList.at(0).get();
  const Vector3 near = me->transform().position() + Vector3(3.f, 0.f, 0.f);
  // The far spot is a map corner on the other side of x = 0 from the player, so it is at least 42
  // units away wherever the random start marker lies.
  const Vector3 far = me->transform().position().x < 0.f ? Vector3(42.f, 0.f, 42.f) : Vector3(-42.f, 0.f, -42.f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    std::set<int> seen;
    // Points are handed out at the moment of waking, so each draw puts the opponent to sleep far
    // away, rewrites its state and brings it back within reach. Twelve draws give the random
    // factor room to show.
    for (int draw = 0; draw < 12; ++draw) {
      MoveUnit(u, far);
      Step();
      ASSERT_FALSE(IsAwake(u));
      // From the second draw on the opponent has been awake before, so this checks the way back
      // from awake to asleep.
      if (draw > 0) {
        EXPECT_TRUE(u->isFarDistUnit) << "a far unit takes no damage";
      }
      // Elapsed time is worked out from the clock, so moving timeLimit stands in for playing that
      // long. It must be set while the opponent sleeps, before the step that wakes it.
      battle->timeLimit = battle->timeLimit_max - c.elapsed;
      u->maxPoint = c.maxPoint;
      u->energyPoint = c.pointsBefore;
      MoveUnit(u, near);
      Step();
      ASSERT_TRUE(IsAwake(u));
      EXPECT_FALSE(u->isFarDistUnit);
      EXPECT_GE(u->energyPoint, c.lowest);
      EXPECT_LE(u->energyPoint, c.highest);
      seen.insert(u->energyPoint);
    }
    // Rows with equal bounds expect one fixed value, so only the rows with a random factor can be
    // asked for variety.
    if (c.lowest != c.highest) {
      EXPECT_GT(seen.size(), 3u) << "each wake draws anew";
    }
  }

  // An opponent under an EMP stays asleep even within reach.
  MoveUnit(u, far);
  Step();
  // The EMP is put on while the opponent still sleeps and lasts longer than the single step that
  // follows, so it is in force when the distance check would wake it.
  u->DrawBuffState(BuffState::emp, 5.f);
  MoveUnit(u, near);
  Step();
  EXPECT_FALSE(IsAwake(u));
}

TEST_F(BattleSceneTest, LiveRankingKeepsTheHigherPointsAndTheBetterRankOnTies) {
  SetOpponents(2);
  auto* rankText = world->CreateObject("RankValue")->AddComponent<engine::Text>();
  auto* myInfo = world->CreateObject("MyInfo")->AddComponent<UIMyInfo>();
  myInfo->rankValue = rankText;
  battle->uiMyInfo = myInfo;
  // PopUpText builds the expected strings from the text table, so the table must be loaded before
  // the scene writes the rank.
  ASSERT_TRUE(TemplateManager::instance().LoadLocalStringTemplate());
  StartScene(BattleType::defense);
  EXPECT_EQ(rankText->text, PopUpText(1051, "8")) << "until the live ranking says otherwise";

  // Rows as an answer would give them; the player's own row joins with rank 1 and no points.
  battle->rankingList = {{1, 900, OpponentName(1), "jp"}, {2, 500, "a", "us"}, {3, 100, OpponentName(0), "jp"},
                         {4, 300, "b", "fr"}, {6, 300, "c", "de"}};
  battle->ReloadRankingList();
  ASSERT_EQ(battle->rankingList.size(), 6u);
  // Live points are set after the rows are in, so each row holds a stored value and a differing
  // live one; the merge has to pick the higher for each name.
  battle->enemyUnitList.at(0)->energyPoint = 400;  // live points above the stored 100
  battle->enemyUnitList.at(1)->energyPoint = 50;   // below the stored 900
  battle->mainUnit->energyPoint = 300;
  FinishCountdown();
  RunSeconds(1.1f);

  // Three rows tie at 300. The player's row came in with rank 1, b with 4 and c with 6, and the
  // better earlier rank goes first. Ranks are then numbered afresh from 1, closing the gap at 5 in
  // the answer.
  const std::vector<std::pair<std::string, int>> expected = {
      {OpponentName(1), 900}, {"a", 500}, {OpponentName(0), 400}, {"me", 300}, {"b", 300}, {"c", 300}};
  ASSERT_EQ(battle->rankingList.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(battle->rankingList[i].userName, expected[i].first) << i;
    EXPECT_EQ(battle->rankingList[i].point, expected[i].second) << i;
    EXPECT_EQ(battle->rankingList[i].rank, static_cast<int>(i) + 1);
  }
  EXPECT_EQ(battle->myRankInfo.rank, 4);
  EXPECT_EQ(battle->myRankInfo.point, 300);
  EXPECT_EQ(rankText->text, PopUpText(1051, "4"));

  // Points only rise: a mech whose live points fall keeps its row's best.
  battle->enemyUnitList.at(0)->energyPoint = 10;
  RunSeconds(1.f);
  EXPECT_EQ(battle->rankingList[2].userName, OpponentName(0));
  EXPECT_EQ(battle->rankingList[2].point, 400);
  // A defense ranking shows at most 8th.
  battle->rankingList.insert(battle->rankingList.begin(), 6, ArenaUserSimpleInfo(0, 5000, "x", "us"));
  RunSeconds(1.f);
  EXPECT_EQ(battle->myRankInfo.rank, 10);
  EXPECT_EQ(rankText->text, PopUpText(1051, "8"));
}

TEST_F(BattleSceneTest, DefenseWavesComeFromAnotherGroupEachTimeAndEndOnceWhenTheCoreFalls) {
  SetOpponents(8);
  auto* remainText = world->CreateObject("Remain")->AddComponent<engine::Text>();
  battle->defenseRemainEnemyText = remainText;
  StartScene(BattleType::defense);
  ASSERT_TRUE(battle->coreUnit);
  EXPECT_LT(FlatDistance(battle->coreUnit->transform().position(), kCore), 0.01f);
  EXPECT_EQ(battle->timeLimit, 0);
  ASSERT_EQ(battle->enemyUnitList.size(), 8u);
  for (auto& ref : battle->enemyUnitList) {
    EXPECT_EQ(ref->teamID, TeamID::blueTeam);
    EXPECT_TRUE(IsAwake(ref.get())) << "allies fight from the start";
    // The eight allies share the StartPos markers with the player, so none may stand on the
    // player's own.
    EXPECT_GT(FlatDistance(ref->transform().position(), battle->startPos->transform().position()), 1.f);
  }
  EXPECT_EQ(battle->rankingList.size(), 9u) << "the allies and the player";
  for (size_t g = 0; g < 4; ++g) EXPECT_EQ(battle->defenseGenPosList[g].size(), 3u) << "posIndex 7 is in no group";
  FinishCountdown();

  std::set<const Unit*> seen;
  int previousGroup = -1;
  for (int wave = 1; wave <= 4; ++wave) {
    SCOPED_TRACE(wave);
    // Each round plays one wave to its end by destroying bots as they appear; the wave number
    // moving on is what ends the inner loop.
    ASSERT_EQ(battle->battleWave, wave);
    const int group = battle->currentGenPosIndex;
    EXPECT_NE(group, previousGroup);
    previousGroup = group;
    EXPECT_EQ(battle->remainEnemyCountMax, 8 + 2 * wave);
    int spawned = 0;
    bool textChecked = false;
    for (int guard = 0; guard < 2000 && battle->battleWave == wave; ++guard) {
      Step(6);
      // The text is compared once per wave, at a moment when some bots are out and some still
      // wait. Its first number is the bots alive plus those still to come, so it must be read
      // before the loop below destroys any.
      if (!textChecked && battle->remainEnemyCount > 0 && battle->remainEnemyCount < battle->remainEnemyCountMax) {
        EXPECT_EQ(remainText->text, std::to_string(AliveBots() + battle->remainEnemyCount) + " / " +
                                        std::to_string(battle->remainEnemyCountMax));
        textChecked = true;
      }
      // Walks over a copy, because destroying a bot may change unitBotList during the loop.
      for (auto ref : std::vector<engine::Ref<Unit>>(battle->unitBotList)) {
        auto* bot = dynamic_cast<UnitBot*>(ref.get());
        if (!bot || !seen.insert(bot).second) continue;
        ++spawned;
        EXPECT_EQ(bot->botType, UnitBotType::defense_bomb);
        EXPECT_EQ(bot->teamID, TeamID::redTeam);
        EXPECT_EQ(bot->level, wave);
        float nearest = 1e9f;
        for (auto& gen : battle->defenseGenPosList[static_cast<size_t>(group)])
          nearest = std::min(nearest, FlatDistance(bot->transform().position(), gen->transform().position()));
        // Markers in a group stand 3 units apart, so a bot within 2.5 of one belongs to this group
        // and not to another corner.
        EXPECT_LT(nearest, 2.5f) << "spawned at a marker of the wave's group";
        EXPECT_GT(FlatDistance(bot->transform().position(), kStrayDefenseMarker), 2.5f);
        bot->BreakingUnit();
      }
      // Bots come from a pool, so a later bot may have the address of a destroyed one and must
      // count as new. The total therefore relies on a destroyed bot being gone from unitBotList by
      // the next pass.
      seen.clear();
    }
    EXPECT_EQ(spawned, 8 + 2 * wave);
  }

  // The core and the player's mech fall in the same frame: one end.
  battle->coreUnit->BreakingUnit();
  battle->mainUnit->BreakingUnit(nullptr);
  Step();
  EXPECT_EQ(battle->battleEndCount(), 1);
  EXPECT_TRUE(battle->isEndDefense);
  EXPECT_FALSE(battle->isReadyForBattle);
  // Four waves were cleared, so the core fell in wave 5, and that is the wave recorded.
  EXPECT_EQ(GameDataManager::instance().gameData.bestWave, 5);
  Step(30);
  EXPECT_EQ(battle->battleEndCount(), 1);
  EXPECT_EQ(battle->battleWave, 5) << "no wave starts after the end";

  // Again, the core first: the wreck is shown, and the player's fall afterwards changes nothing.
  battle->ReloadDefenseBattle(false);
  ASSERT_FALSE(brokenCore->activeSelf());
  FinishCountdown();
  battle->coreUnit->BreakingUnit();
  Step();
  EXPECT_EQ(battle->battleEndCount(), 2);
  EXPECT_TRUE(brokenCore->activeSelf());
  // This second battle ended in wave 1, which must not overwrite the earlier 5.
  EXPECT_EQ(GameDataManager::instance().gameData.bestWave, 5) << "the best wave is kept";
  battle->mainUnit->BreakingUnit(nullptr);
  Step();
  EXPECT_EQ(battle->battleEndCount(), 2);
}

TEST_F(BattleSceneTest, WaveSizesAndBotKindsFollowTheWave) {
  struct Case {
    int wave;
    int enemies;
    std::set<UnitBotType> kinds;
  };
  using T = UnitBotType;
  // Sizes follow 8 + 2 * wave up to 200: wave 62 gives 132, wave 96 reaches exactly 200, and wave
  // 150 would give 308 but stays at 200.
  const Case cases[] = {
      {1, 10, {T::defense_bomb}},
      {2, 12, {T::defense_bomb}},
      {5, 18, {T::defense_valcan}},
      {9, 26, {T::defense_bomb, T::defense_valcan}},
      {62, 132, {T::defense_bomb}},
      {96, 200, {T::defense_bomb, T::defense_valcan, T::defense_plasma, T::defense_rocket, T::defense_beam}},
      {150, 200, {T::defense_bomb, T::defense_valcan, T::defense_plasma, T::defense_rocket, T::defense_beam}},
  };
  for (const Case& c : cases) {
    battle->battleWave = c.wave;
    EXPECT_EQ(battle->GetCurrentRemainEnemyMax(), c.enemies) << c.wave;
    std::set<UnitBotType> drawn;
    // The kind is drawn at random, so many draws are collected and the whole set compared: a
    // missing kind fails as well as an unexpected one.
    for (int k = 0; k < 200; ++k) drawn.insert(battle->GetCurrentWaveBot());
    EXPECT_EQ(drawn, c.kinds) << c.wave;
  }
  for (int w = 60; w <= 64; ++w) {
    battle->battleWave = w;
    for (int k = 0; k < 20; ++k) EXPECT_EQ(battle->GetCurrentWaveBot(), T::defense_bomb) << w;
  }
  // Consecutive waves never share a group.
  battle->currentGenPosIndex = 2;
  for (int k = 0; k < 40; ++k) {
    const int before = battle->currentGenPosIndex;
    battle->NextWaveProcess();
    EXPECT_NE(battle->currentGenPosIndex, before);
    // The index picks one of the four lists in defenseGenPosList, so it has to stay within 0 to 3.
    EXPECT_GE(battle->currentGenPosIndex, 0);
    EXPECT_LE(battle->currentGenPosIndex, 3);
  }
}

TEST_F(BattleSceneTest, GivingUpAsksFirstAndTheBackKeyClosesAnOpenQuestion) {
  SetOpponents(3);
  engine::SceneObject* canvas = engine::Instantiate("UI/PopUpCanvas");
  ASSERT_NE(canvas, nullptr);
  UIPopUpManager* popUps = canvas->GetComponent<UIPopUpManager>();
  ASSERT_NE(popUps, nullptr);
  battle->uiPopUpManager = popUps;
  // The end banner, with the text it shows for a destroyed mech.
  engine::SceneObject* bannerObj = world->CreateObject("EndBanner");
  auto* banner = bannerObj->AddComponent<UIBanner>();
  banner->message = world->CreateObject("Message", &bannerObj->transform())->AddComponent<engine::Text>();
  // The banner starts with the text for a destroyed mech because giving up also breaks the mech;
  // the give-up text must replace it.
  banner->message->text = "DESTROYED";
  battle->uiEndBanner = banner;
  StartScene(BattleType::ranking);
  // The tap is read by the scene during a frame, so each press needs its own step.
  auto backKey = [&] {
    engine::Keyboard::current()->Tap(engine::KeyCode::Escape);
    Step();
  };

  // The countdown: no question.
  battle->StopBattle();
  backKey();
  EXPECT_FALSE(popUps->IsPopUpObject());

  FinishCountdown();
  backKey();
  ASSERT_TRUE(popUps->IsPopUpObject()) << "the back key asks whether to give up";
  backKey();
  EXPECT_FALSE(popUps->IsPopUpObject()) << "a second press closes the question";
  EXPECT_TRUE(battle->isReadyForBattle);
  EXPECT_EQ(battle->battleEndCount(), 0);

  battle->StopBattle();
  auto* question = world->FindObjectOfType<UIPopUpBase>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->mainMessage->text, PopUpText(1060));
  ASSERT_TRUE(question->okBtn);
  // OK gives up by breaking the player's own mech, so the end runs through the same path as a
  // defeat and must be counted once.
  question->okBtn->Press();
  Step();
  EXPECT_TRUE(battle->isStopBattle);
  EXPECT_FALSE(battle->mainUnit->isAlive);
  EXPECT_EQ(battle->battleEndCount(), 1);
  EXPECT_EQ(banner->message->text, TemplateManager::instance().GetText(7214)) << "a give-up, not a destruction";
  EXPECT_FALSE(popUps->IsPopUpObject());

  // After the end nothing is asked any more.
  battle->StopBattle();
  Step();
  EXPECT_FALSE(popUps->IsPopUpObject());
}

TEST_F(BattleSceneTest, TheMechActionsFeedTheSticksWhileTheSceneIsEnabled) {
  StartScene(BattleType::friendly);
  engine::Gamepad* pad = engine::Gamepad::current();
  ASSERT_NE(pad, nullptr);
  pad->SetLeftStick({0.6f, 0.f});
  pad->SetRightStick({0.f, -0.8f});
  Step();
  EXPECT_NEAR(battle->mechMoveVal.x, 0.6f, 1e-4f);
  EXPECT_NEAR(battle->mechAttVal.y, -0.8f, 1e-4f);
  // The sticks are centred before the keyboard part, so the zero and the 1 read below can only
  // come from the D key.
  pad->SetLeftStick({0.f, 0.f});
  pad->SetRightStick({0.f, 0.f});
  Step();
  EXPECT_EQ(battle->mechMoveVal.sqrMagnitude(), 0.f) << "released sticks read zero";
  EXPECT_EQ(battle->mechAttVal.sqrMagnitude(), 0.f);

  battle->setEnabled(false);
  engine::Keyboard::current()->SetKey(engine::KeyCode::D, true);
  Step();
  EXPECT_EQ(battle->mechMoveVal.sqrMagnitude(), 0.f) << "the map is off with the scene";
  // The key is still held from before, so switching the scene on again must pick up a key that
  // went down while the input was off.
  battle->setEnabled(true);
  Step();
  EXPECT_NEAR(battle->mechMoveVal.x, 1.f, 1e-4f);
}
