#pragma once
// The battle scene controller run on the test map: markers for every mode laid out over the map,
// opponents in the run's temporary data made from the test mechs, the player's mech in the saved
// data, and the scene's own start switched on. HUD references stay empty unless a test adds them.
#include <memory>
#include <string>
#include <vector>

#include "battle/gen_position.h"
#include "core/object_pool_manager.h"
#include "data/game_data_manager.h"
#include "engine/input_devices.h"
#include "engine/time.h"
#include "support/battle_fixture.h"
#include "units/unit_bot.h"

class BattleSceneTest : public BattleTest {
 protected:
  // Ranking markers: 7 columns by 8 rows, 12 units or more apart, clear of the walls and the block.
  static constexpr float kColumns[] = {-42.f, -32.f, -18.f, -6.f, 6.f, 30.f, 42.f};
  static constexpr float kRows[] = {-42.f, -33.f, -18.f, -6.f, 6.f, 18.f, 30.f, 42.f};
  static constexpr int kRankingMarkers = 56;
  // Defense spawn groups in the four corners, three markers each.
  static constexpr engine::Vector3 kGroupCorner[4] = {{-40.f, 0.f, 40.f}, {40.f, 0.f, 40.f}, {40.f, 0.f, -40.f},
                                                      {-40.f, 0.f, -40.f}};
  static constexpr engine::Vector3 kStrayDefenseMarker{0.f, 0.f, 40.f};  // posIndex 7: in no group
  static constexpr engine::Vector3 kCore{-6.f, 0.f, 0.f};

  void SetUp() override {
    BattleTest::SetUp();
    if (HasFatalFailure()) return;
    GameDataManager& m = GameDataManager::instance();
    m.gameData = GameData();
    m.gameData.isTutorialState = false;
    m.gameData.nickname = "me";
    m.gameData.countryCode = "kr";
    m.gameData.level = 5;
    m.gameData.lastPoint = 120;
    m.gameData.unitDataList[0] = std::make_shared<UnitSaveData>();
    for (int id : kStandardItems) {
      auto item = std::make_shared<InvenData>(id);
      item->equipMechSlot[0] = 1;
      m.gameData.invenItemList.push_back(item);
    }
    m.gameTempData.enemyList.clear();
    m.gameTempData.targetUnitInfo = nullptr;
    m.gameTempData.nextBattleType = BattleType::ranking;
    engine::Time::setTimeScale(1.f);

    for (int c = 0; c < 7; ++c)
      for (int r = 0; r < 8; ++r) AddMarker("RegenPos", BattleType::ranking, {kColumns[c], 0.f, kRows[r]});
    for (int g = 0; g < 4; ++g)
      for (int k = 0; k < 3; ++k)
        AddMarker("RegenPos", BattleType::defense, kGroupCorner[g] + engine::Vector3(k * 3.f, 0.f, 0.f), g);
    AddMarker("RegenPos", BattleType::defense, kStrayDefenseMarker, 7);
    for (int k = 0; k < 9; ++k) AddMarker("StartPos", BattleType::defense, {-14.f + 2.5f * k, 0.f, -12.f});
    for (const engine::Vector3& p : {engine::Vector3(-10.f, 0.f, 24.f), engine::Vector3(10.f, 0.f, -24.f),
                                     engine::Vector3(-38.f, 0.f, 0.f), engine::Vector3(38.f, 0.f, 20.f)}) {
      itemMarkers.push_back(AddMarker("ItemGenPos", BattleType::ranking, p));
      AddMarker("ItemGenPos", BattleType::defense, p + engine::Vector3(0.f, 0.f, 2.f));
    }
    battle->core_start = AddMarker("Untagged", BattleType::defense, kCore)->gameObject();
    battle->tutorial_start = AddMarker("Untagged", BattleType::friendly, {-10.f, 0.f, 0.f})->gameObject();
    for (int k = 0; k < 3; ++k)
      battle->tutorial_event[static_cast<size_t>(k)] =
          AddMarker("Untagged", BattleType::friendly, {4.f + 4.f * k, 0.f, 6.f})->gameObject();
    brokenCore = world->CreateObject("BrokenCore");
    brokenCore->SetActive(false);
    battle->brokenCore = brokenCore;
  }

  GenPosition* AddMarker(const char* tag, BattleType mode, engine::Vector3 pos, int posIndex = 0) {
    engine::SceneObject* obj = world->CreateObject(std::string(tag) + "_marker");
    obj->setTag(tag);
    obj->transform().setPosition(pos);
    auto* gen = obj->AddComponent<GenPosition>();
    gen->battleType = mode;
    gen->posIndex = posIndex;
    return gen;
  }

  static ArenaUserDetailInfoPtr MakeOpponent(const std::string& name, int point, int rank = 0) {
    auto info = std::make_shared<ArenaUserDetailInfo>();
    info->simpleInfo = ArenaUserSimpleInfo(rank, point, name, "jp");
    info->arenaSaveData->level = 3;
    auto& mech = *info->arenaSaveData->mainUnitData;
    mech.inven_leg = std::make_shared<InvenData>(14001);
    mech.inven_body = std::make_shared<InvenData>(12001);
    mech.inven_head = std::make_shared<InvenData>(11001);
    mech.inven_arms = std::make_shared<InvenData>(13001);
    mech.inven_weapon = std::make_shared<InvenData>(16101);
    mech.inven_sword = std::make_shared<InvenData>(18001);
    return info;
  }
  static std::string OpponentName(int i) { return "enemy_" + std::to_string(i); }
  void SetOpponents(int count, int point = 1000) {
    auto& list = GameDataManager::instance().gameTempData.enemyList;
    list.clear();
    for (int i = 0; i < count; ++i) list.push_back(MakeOpponent(OpponentName(i), point, i + 1));
  }

  // The scene as the engine starts it: Start on the next frame, then the frame's update.
  void StartScene(BattleType mode) {
    GameDataManager::instance().gameTempData.nextBattleType = mode;
    battle->setEnabled(true);
    Step();
  }
  // What the countdown does when it ends.
  void FinishCountdown() { battle->isReadyForBattle = true; }

  // Game seconds in frames of `dt` game time each (the time scale stretches the fixed step).
  void RunSeconds(float seconds, float dt = 1.f / 60.f) {
    engine::Time::setTimeScale(dt * 60.f);
    StepSeconds(seconds / engine::Time::timeScale());
    engine::Time::setTimeScale(1.f);
  }

  static void MoveUnit(Unit* u, engine::Vector3 pos) {
    if (u->agent) u->agent->Warp(pos);
    u->transform().setPosition(pos);
    engine::Physics::SyncTransforms();
  }

  static bool IsAwake(const Unit* u) { return u->ai_state != AI_state::ready; }

  int AliveBots() const {
    int n = 0;
    for (auto& b : battle->unitBotList)
      if (b && b->isAlive) ++n;
    return n;
  }

  static constexpr int kStandardItems[] = {14001, 12001, 11001, 13001, 16101, 18001};
  std::vector<GenPosition*> itemMarkers;  // ranking item markers, in the order they were made
  engine::SceneObject* brokenCore = nullptr;
};
