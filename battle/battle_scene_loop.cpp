/*
 * Drives a running battle on two clocks and brings it to its end. Update works per frame: it
 * handles escape, wakes or parks units by their distance from the focus unit and moves defense
 * from wave to wave. OneSecendEvent works per second: it moves the battle clock, refills the arena
 * and re-sorts the live ranking, but only while isReadyForBattle is set. The endings go through
 * ClaimBattleEnd, which lets one of them win, clears that flag and so stops the second clock. The
 * winning ending then starts BattleResultsEvent.
 */
#include <fmt/format.h>

#include <algorithm>

#include "battle/battle_scene.h"
#include "battle/battle_desktop_controls.h"
#include "battle/occluder_fade.h"
#include "battle/battle_scene_links.h"
#include "battle/gen_position.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "battle/status_displays.h"
#include "data/template_manager.h"
#include "engine/input_devices.h"
#include "engine/layers.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "field/effect_item.h"
#include "field/energy_orb.h"
#include "ui/ui_pop_up_manager.h"
#include "ui/ui_rank_info.h"
#include "online/pop_up_sink.h"
#include "units/unit.h"

// Record runs before the pool is asked, so it receives the drop even if no orb can be made. The
// orb gets its position, scene and points before SetActive(true), so it never becomes active half
// set up.
void BattleScene::AddNewEnergyBall(engine::Vector3 pos, int point) {
  Record(energyBallDrops, {pos, point});
  engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject("Prefabs/EnergyOrb", false);
  EnergyOrb* orb = obj ? obj->GetComponent<EnergyOrb>() : nullptr;
  if (!orb) return;
  obj->transform().setPosition(pos);
  orb->battleScene = this;
  orb->point = point;
  obj->SetActive(true);
  orbsList.emplace_back(obj);
}

// The upper bound of the integer Range is exclusive, as the index draws in this file rely on, so r
// runs from 1 to 499. That gives 19 values for the shield, 80 for power, 100 for infinity and 300
// for repair. The thresholds are cumulative and must stay in rising order.
void BattleScene::RandomGenInstanceItemBox(engine::Transform* form) {
  if (!form) return;
  Record(itemBoxDrops, form->position());
  const int r = engine::Random::Range(1, 500);
  // Whole paths, so that a drop builds no string.
  const char* path = r < 20    ? "Prefabs/instance_shield"
                     : r < 100 ? "Prefabs/instance_power"
                     : r < 200 ? "Prefabs/instance_infinity"
                               : "Prefabs/instance_repair";
  engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject(path, false);
  EffectItem* item = obj ? obj->GetComponent<EffectItem>() : nullptr;
  if (!item) return;
  obj->transform().setPosition(form->position());
  item->battleScene = this;
  obj->SetActive(true);
  effcetItemList.emplace_back(obj);
}

namespace {

using engine::Vector3;

constexpr int kTextGaveUp = 7214;

void SetShown(engine::SceneObject* obj, bool on) {
  if (obj) obj->SetActive(on);
}
// Switches the whole object that carries the component, not just the component.
void SetShown(engine::Component* c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}
void SetText(engine::Text* text, std::string value) {
  if (text) text->setText(std::move(value));
}

// List entries can be empty, so the loops below use this one test to skip both missing and dead
// units.
bool IsLive(const Unit* u) { return u && u->isAlive; }

// Defense waves: the bot kinds each band of waves draws from.
struct WaveBand {
  // The band holds from this wave up to the one before the next band's firstWave: the band at 5
  // covers waves 5 to 8.
  int firstWave;
  std::vector<UnitBotType> types;
};
// Keep the bands in ascending order of firstWave, because GetCurrentWaveBot takes the last one
// that the wave has reached. No band may have an empty type list, since a random index is drawn
// from it.
const std::vector<WaveBand>& WaveBands() {
  using T = UnitBotType;
  static const std::vector<WaveBand> bands = {
      {1, {T::defense_bomb}},
      {5, {T::defense_valcan}},
      {9, {T::defense_bomb, T::defense_valcan}},
      {12, {T::defense_bomb, T::defense_plasma}},
      {17, {T::defense_bomb, T::defense_rocket}},
      {22, {T::defense_bomb, T::defense_beam}},
      {25, {T::defense_bomb, T::defense_valcan, T::defense_plasma}},
      {30, {T::defense_bomb, T::defense_rocket, T::defense_plasma}},
      {35, {T::defense_bomb, T::defense_valcan, T::defense_rocket}},
      {40, {T::defense_bomb, T::defense_plasma, T::defense_rocket}},
      {45, {T::defense_bomb, T::defense_valcan, T::defense_beam}},
      {50, {T::defense_bomb, T::defense_rocket, T::defense_beam}},
      {55, {T::defense_bomb, T::defense_plasma, T::defense_rocket}},
      {60, {T::defense_bomb}},
      {65, {T::defense_bomb, T::defense_plasma, T::defense_beam}},
      {70, {T::defense_bomb, T::defense_valcan, T::defense_plasma, T::defense_rocket}},
      {90, {T::defense_bomb, T::defense_valcan, T::defense_plasma, T::defense_rocket, T::defense_beam}},
  };
  return bands;
}

}  // namespace

// ---- the frame ----

void BattleScene::Update() {
  engine::Keyboard* keys = engine::Keyboard::current();
  // One press does one thing, in this order: close the help, close a pop-up, or ask whether to
  // leave the battle.
  if (keys && keys->escapeDownThisFrame()) {
    if (desktopControls && desktopControls->isHelpOpen()) desktopControls->SetHelpOpen(false);
    else if (uiPopUpManager && uiPopUpManager->IsPopUpObject()) uiPopUpManager->ClosePopUpEvent();
    else if (uiPopUpManager) StopBattle();
  }
  if (desktopControls) desktopControls->Update();
  TestKeyInput();
  // The fader gets its focus and target afresh each frame. A dead target is passed as null, so it
  // stops counting as soon as it falls.
  if (OccluderFade* fade = occluderFade.get()) {
    Unit* focus = focusUnit.get();
    fade->focus = focus;
    Unit* target = focus ? focus->targetUnit.get() : nullptr;
    fade->target = target && target->isAlive ? target : nullptr;
  }

  // The fall of the core is tested before the end of the wave, so a core lost in the same frame as
  // the last bot ends the battle and starts no new wave. A wave is over once no bots are left to
  // spawn and none are alive.
  if (currentBattleType == BattleType::defense && !isEndDefense) {
    CheckDistByActivate_AI_simple();
    if (coreUnit && !coreUnit->isAlive) {
      SetShown(brokenCore.get(), true);
      DefenseGameEndProcess();
    } else if (remainEnemyCount == 0 && AliveBotCount() == 0) {
      battleWave += 1;
      NextWaveProcess();
    }
    // Shows bots alive plus bots still to spawn, over the size of the wave. In wave 1, with 3 of
    // 10 bots spawned and one of those killed, it reads 9 / 10.
    SetText(defenseRemainEnemyText.get(),
            fmt::format("{} / {}", AliveBotCount() + remainEnemyCount, remainEnemyCountMax));
  } else if (currentBattleType == BattleType::ranking) {
    CheckDistByActivate_AI();
  }
}

int BattleScene::AliveBotCount() const {
  return static_cast<int>(std::count_if(unitBotList.begin(), unitBotList.end(),
                                        [](const engine::Ref<Unit>& b) { return IsLive(b.get()); }));
}

// Wakes units near the focus unit and parks those far away. AI_state::ready is the parked state
// here: a near unit in it is switched on, and a far unit not in it is switched off.
// checkActiveDist_ai is compared with squared distances, so it must hold a squared value itself.
void BattleScene::CheckDistByActivate_AI() {
  Unit* focus = focusUnit.get();
  if (!focus || isTutorial) return;
  const Vector3 centre = focus->transform().position();
  for (auto& ref : enemyUnitList) {
    Unit* u = ref.get();
    if (!IsLive(u)) continue;
    const float d2 = (u->transform().position() - centre).sqrMagnitude();
    if (d2 < checkActiveDist_ai) {
      // A unit under emp is left asleep and gets another chance on the next frame, and a unit
      // already awake needs no change.
      if (u->IsContainsBuff(BuffState::emp) || u->ai_state != AI_state::ready) continue;
      // A sleeper wakes carrying points in proportion to the time played, up to its owner's points.
      const int elapsed = timeLimit_max - timeLimit;
      // Units woken in the first 20 seconds keep the points they have. After that the share grows
      // linearly and reaches 1 when 100 seconds are left. With timeLimit_max 600 and 350 seconds
      // left, 250 have elapsed and the share is 250 / 500 = 0.5, so a maxPoint of 1000 gives about
      // 450 to 550. timeLimit_max has to be above 100 for this division.
      if (elapsed > 20 && u->energyPoint < u->maxPoint) {
        const float share = std::min(static_cast<float>(elapsed) / static_cast<float>(timeLimit_max - 100), 1.f);
        u->energyPoint = static_cast<int>(share * engine::Random::Range(0.9f, 1.1f) * static_cast<float>(u->maxPoint));
        UpdateHpInfoPoint(u);
      }
      u->isFarDistUnit = false;
      u->SetActivateAIControl(true);
    } else if (u->ai_state != AI_state::ready) {
      u->isFarDistUnit = true;
      u->SetActivateAIControl(false);
    }
    // Parked: far and with its AI off, so it neither moves nor shoots.
    u->SetPoseCulled(d2 >= checkActiveDist_ai && u->ai_state == AI_state::ready);
  }
  // Bots follow the same distance rule but draw no points on waking and do not use isFarDistUnit.
  for (auto& ref : unitBotList) {
    Unit* b = ref.get();
    if (!IsLive(b)) continue;
    const float d2 = (b->transform().position() - centre).sqrMagnitude();
    if (d2 < checkActiveDist_ai) {
      if (!b->IsContainsBuff(BuffState::emp) && b->ai_state == AI_state::ready) b->SetActivateAIControl(true);
    } else if (b->ai_state != AI_state::ready) {
      b->SetActivateAIControl(false);
    }
    b->SetPoseCulled(d2 >= checkActiveDist_ai && b->ai_state == AI_state::ready);
  }
}

// The defense variant: it covers only unitBotList, uses the _simple switch and leaves pose culling
// alone.
void BattleScene::CheckDistByActivate_AI_simple() {
  Unit* focus = focusUnit.get();
  if (!focus || isTutorial) return;
  const Vector3 centre = focus->transform().position();
  for (auto& ref : unitBotList) {
    Unit* b = ref.get();
    if (!IsLive(b)) continue;
    const float d2 = (b->transform().position() - centre).sqrMagnitude();
    if (d2 < checkActiveDist_ai) {
      if (!b->IsContainsBuff(BuffState::emp) && b->ai_state == AI_state::ready) b->SetActivateAIControl_simple(true);
    } else if (b->ai_state != AI_state::ready) {
      b->SetActivateAIControl_simple(false);
    }
  }
}

// ---- the second ----

engine::Routine BattleScene::OneSecendEvent() {
  // The loop has no exit of its own. Before the start and after the end of a battle it keeps
  // ticking but skips the pass.
  while (true) {
    if (isReadyForBattle) OneSecendPass();
    co_await engine::WaitForSeconds(1.f);
  }
}

// Defense counts time up without a limit; ranking and friendly battles count down to zero. When
// time runs out, the rest of this pass still runs, so a ranking battle gets one more update of the
// ranking after its end is claimed.
void BattleScene::OneSecendPass() {
  const BattleType mode = currentBattleType;
  if (mode != BattleType::ranking && mode != BattleType::friendly && mode != BattleType::defense) return;
  if (mode == BattleType::defense) {
    timeLimit += 1;
    ShowTimeLimit();
  } else {
    timeLimit -= 1;
    ShowTimeLimit();
    if (timeLimit <= 0) ShowTimeOverBanner();
  }
  if (mode == BattleType::ranking) RankingRefill();
  if (mode == BattleType::ranking || mode == BattleType::defense) UpdateLiveRanking();
}

// Tops up three things independently, each in small portions per second: orbs, mechs of other
// arena users, and bots.
void BattleScene::RankingRefill() {
  GameTempData& temp = GameDataManager::instance().gameTempData;
  Unit* me = mainUnit.get();
  // Markers are drawn from the first 50; a map with fewer draws from what it has.
  const int markers = static_cast<int>(std::min<size_t>(enemyGenPosList.size(), 50));
  auto drawMarker = [&]() -> GenPosition* {
    return markers > 0 ? enemyGenPosList[static_cast<size_t>(engine::Random::Range(0, markers))].get() : nullptr;
  };

  // Only active orbs count, as the list can also hold ones that are switched off. Below 100, ten
  // one-point orbs are dropped around one marker, so 99 becomes at most 109. If the marker lies
  // within about 4.5 units of the player (squared distance 20), no orbs are dropped this second.
  const auto orbs = std::count_if(orbsList.begin(), orbsList.end(),
                                  [](const engine::Ref<engine::SceneObject>& o) { return o && o->activeSelf(); });
  if (orbs < 100) {
    if (GenPosition* gen = drawMarker()) {
      const Vector3 at = gen->transform().position();
      if (!me || (at - me->transform().position()).sqrMagnitude() > 20.f)
        for (int k = 0; k < 10; ++k) AddNewEnergyBall(Unit::GetRandomVector(at, 30.f), 1);
    }
  }

  // Counts the entries that still refer to a unit, alive or not. At 34 or fewer, up to five
  // retired users come back in one pass.
  const auto arenaMechs = std::count_if(enemyUnitList.begin(), enemyUnitList.end(),
                                        [](const engine::Ref<Unit>& u) { return static_cast<bool>(u); });
  if (arenaMechs <= 34) {
    const int tries = static_cast<int>(std::min<size_t>(retireNicknameList.size(), 5));
    for (int t = 0; t < tries && !retireNicknameList.empty(); ++t) {
      GenPosition* gen = drawMarker();
      if (!gen) break;
      const Vector3 at = gen->transform().position();
      // A unit within 10 units blocks the marker. That uses up one try, but the nickname stays at
      // the front of the queue for the next one.
      if (engine::Physics::CheckSphere(at, 10.f, engine::Layers::Mask("Unit"))) continue;
      const std::string name = retireNicknameList.front();
      retireNicknameList.pop_front();
      if (Unit* back = LoadEnemyUnit(temp.GetArenaUserDetailInfo(name), gen)) {
        back->teamID = TeamID::soloTeam;
        enemyUnitList.emplace_back(back);
      }
    }
  }

  // The cap rises by 2 for each full minute gone, through integer division: 0 at 600 seconds left,
  // 2 at 599, 10 at 300 and 20 in the last minute. With more than 600 seconds left the cap is zero
  // or below and no bot is added. One bot at most comes per second.
  const int botCap = 20 - 2 * (timeLimit / 60);
  if (me && AliveBotCount() < botCap)
    AddNewUnitBot(Unit::GetRandomVector(me->transform().position(), 20.f, 30.f), UnitBotType::ranking_enemy);
}

// ---- the live ranking ----

ArenaUserSimpleInfo* BattleScene::MyRankRow() {
  // The row is found by name because sorting moves rows. The pointer refers into rankingList, so
  // look it up again after any sort or insertion instead of keeping it.
  if (!hasMyRankInfo) return nullptr;
  for (auto& row : rankingList)
    if (row.userName == myRankInfo.userName) return &row;
  return nullptr;
}

// Points in the ranking only go up: each row keeps the larger of its own value and the unit's
// current points. A user whose unit is gone reads as 0 and so keeps the last score.
void BattleScene::UpdateLiveRanking() {
  Unit* me = mainUnit.get();
  if (ArenaUserSimpleInfo* mine = MyRankRow(); mine && me) mine->point = std::max(mine->point, me->energyPoint);
  for (auto& row : rankingList) row.point = std::max(GetArenaUnitPoint(row.userName), row.point);
  // Stable, in place: the rows are a few dozen and nearly in order, and a stable_sort takes a
  // buffer from the heap every second.
  const auto before = [](const ArenaUserSimpleInfo& a, const ArenaUserSimpleInfo& b) {
    // Equal points keep the order of the previous ranks. Rows with 50, 70 and 70 points at ranks
    // 1, 2 and 3 become 70, 70 and 50, with the two 70s still in their old order.
    return a.point != b.point ? a.point > b.point : a.rank < b.rank;
  };
  for (size_t i = 1; i < rankingList.size(); ++i)
    for (size_t j = i; j > 0 && before(rankingList[j], rankingList[j - 1]); --j) std::swap(rankingList[j], rankingList[j - 1]);
  // Ranks are renumbered only after the sort, since the comparison reads the old ones, and
  // myRankInfo is copied last so that it holds the new rank.
  for (size_t i = 0; i < rankingList.size(); ++i) rankingList[i].rank = static_cast<int>(i) + 1;
  if (ArenaUserSimpleInfo* mine = MyRankRow()) myRankInfo = *mine;
  UpdateRankingList();

  if (!hasMyRankInfo || !uiMyInfo) return;
  engine::Text* rankText = uiMyInfo->rankValue.get();
  // Defense never shows a rank below 8, so rank 12 appears as 8. In the other case ranks up to 99
  // appear as numbers and lower ones get a fixed text.
  if (currentBattleType == BattleType::defense)
    SetText(rankText, PopUpText(1051, std::to_string(std::min(myRankInfo.rank, 8))));
  else if (myRankInfo.rank <= 99)
    SetText(rankText, PopUpText(1051, std::to_string(myRankInfo.rank)));
  else
    SetText(rankText, TemplateManager::instance().GetText(1052, "순위권 밖"));
}

// Makes sure that the player has a row. If the nickname is not in the list, a row with 0 points is
// appended, at rank 101 in a ranking battle and at rank 1 otherwise. MyRankRow finds nothing until
// hasMyRankInfo is set here.
void BattleScene::ReloadRankingList() {
  const GameData& data = GameDataManager::instance().gameData;
  const std::string nickname = data.nickname.value_or("");
  auto it = std::find_if(rankingList.begin(), rankingList.end(),
                         [&](const ArenaUserSimpleInfo& row) { return row.userName == nickname; });
  if (it != rankingList.end()) {
    myRankInfo = *it;
  } else {
    myRankInfo = ArenaUserSimpleInfo(currentBattleType == BattleType::ranking ? 101 : 1, 0, nickname,
                                     data.countryCode.value_or(""));
    rankingList.push_back(myRankInfo);
  }
  hasMyRankInfo = true;
  UpdateRankingList();
}

// Fills at most five rows from the front of rankingList, which must already be sorted. Spare rows
// are hidden: with three ranked users, the fourth and fifth disappear.
void BattleScene::UpdateRankingList() {
  for (size_t k = 0; k < 5 && k < topRankList.size(); ++k) {
    UIRankInfo* row = topRankList[k].get();
    if (!row) continue;
    const bool used = k < rankingList.size();
    row->gameObject()->SetActive(used);
    if (used) battle_links::UpdateRankUserInfo(row, rankingList[k]);
  }
}

void BattleScene::hiddenRankingList() {
  for (size_t k = 0; k < 5 && k < topRankList.size(); ++k) SetShown(topRankList[k].get(), false);
}

// Returns 0 when no unit has this name, which UpdateLiveRanking absorbs by taking the maximum.
int BattleScene::GetArenaUnitPoint(const std::string& userName) const {
  for (const auto& ref : enemyUnitList)
    if (const Unit* u = ref.get(); u && u->nickname == userName) return u->energyPoint;
  return 0;
}

// ---- defense ----

engine::Routine BattleScene::DefenseGenSecendEvent() {
  // Tries to spawn one bot every 0.4 seconds, with at most 20 alive at once. The clamp keeps the
  // index within four groups, so defenseGenPosList needs four entries, though a group itself may
  // be empty.
  while (true) {
    if (remainEnemyCount >= 1 && AliveBotCount() < 20) {
      auto& group = defenseGenPosList[static_cast<size_t>(std::clamp(currentGenPosIndex, 0, 3))];
      if (!group.empty()) {
        GenPosition* gen = group[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(group.size())))].get();
        if (gen) AddNewUnitBot(gen->gameObject(), GetCurrentWaveBot());
      }
      // The count drops even if no marker was found and no bot appeared. Otherwise it would never
      // reach zero and Update could not finish the wave.
      remainEnemyCount -= 1;
    }
    co_await engine::WaitForSeconds(0.4f);
  }
}

// Expects battleWave to be raised already, since the wave size and both texts come from it. The
// draw repeats until the group differs from the last one, so consecutive waves come from different
// sides.
void BattleScene::NextWaveProcess() {
  int group = currentGenPosIndex;
  while (group == currentGenPosIndex) group = engine::Random::Range(0, 4);
  currentGenPosIndex = group;
  remainEnemyCountMax = remainEnemyCount = GetCurrentRemainEnemyMax();
  SetText(defenseWaveText.get(), fmt::format("Wave {}", battleWave));
  if (UIBanner* banner = uiWaveBanner.get()) {
    battle_links::SetMessage(banner, fmt::format("WAVE {} START", battleWave));
    battle_links::Show(banner);
  }
  SoundManager::instance()->PlayEffect("se_click_01");
  // A marker gets a new box only if nothing on the Item layer is within 1 unit, so boxes left
  // lying do not pile up.
  for (auto& ref : itemGenPosList) {
    GenPosition* gen = ref.get();
    if (gen && !engine::Physics::CheckSphere(gen->transform().position(), 1.f, engine::Layers::Mask("Item")))
      RandomGenInstanceItemBox(&gen->transform());
  }
}

// Wave 1 has 10 bots and wave 10 has 28; the limit of 200 is reached at wave 96.
int BattleScene::GetCurrentRemainEnemyMax() const { return std::min(2 * battleWave + 8, 200); }

// Called for each spawn, so one wave can mix kinds. Wave 10 falls in the band that starts at 9 and
// draws bomb or valcan with equal chance.
UnitBotType BattleScene::GetCurrentWaveBot() const {
  const auto& bands = WaveBands();
  const WaveBand* band = &bands.front();
  for (const WaveBand& b : bands)
    if (battleWave >= b.firstWave) band = &b;
  return band->types[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(band->types.size())))];
}

// ---- ends ----

bool BattleScene::ClaimBattleEnd() {
  // A battle that is not being fought may still be in its countdown; once ended, it stays ended.
  if (!isReadyForBattle && m_battleEnded) return false;
  // Both flags change before any banner or routine starts, so a second ending in the same frame is
  // turned away and the results run once.
  isReadyForBattle = false;
  m_battleEnded = true;
  ++m_battleEndCount;
  return true;
}

// Time over and victory need a battle in progress, while ShowDestroyedBanner leaves that test to
// ClaimBattleEnd, which also accepts an end during the countdown.
void BattleScene::ShowTimeOverBanner() {
  if (!isReadyForBattle || !ClaimBattleEnd()) return;
  battle_links::Show(uiTimeOverBanner.get());
  StartRoutine(BattleResultsEvent());
}

void BattleScene::ShowVictoryBanner() {
  if (!isReadyForBattle || !ClaimBattleEnd()) return;
  Record(shownBanners, BattleBanner::victory);
  battle_links::Show(uiVictoryBanner.get());
  StartRoutine(BattleResultsEvent());
}

void BattleScene::ShowDestroyedBanner() {
  if (!ClaimBattleEnd()) return;
  ShowEndBanner();
}

void BattleScene::ShowEndBanner() {
  Record(shownBanners, BattleBanner::destroyed);
  if (UIBanner* banner = uiEndBanner.get()) {
    // A player who gave up is told so, not that the mech was destroyed.
    if (engine::Text* message = banner->message.get()) {
      // The banner's own wording is saved before the first overwrite, so that a later ending can
      // put it back.
      if (m_endBannerText.empty()) m_endBannerText = message->text;
      message->setText(isStopBattle ? TemplateManager::instance().GetText(kTextGaveUp, "전투 포기") : m_endBannerText);
    }
  }
  battle_links::Show(uiEndBanner.get());
  SoundManager::instance()->PlayEffect("se_destroyed");
  StartRoutine(BattleResultsEvent());
}

// Calls ShowEndBanner directly because ShowDestroyedBanner would try to claim the end a second
// time and be refused. isEndDefense stops the wave logic in Update.
void BattleScene::DefenseGameEndProcess() {
  if (!ClaimBattleEnd()) return;
  isEndDefense = true;
  GameDataManager::instance().gameData.SetBestWave(battleWave);
  ShowEndBanner();
}

// Only asks the question; the battle goes on until the player confirms. The callbacks hold a Ref
// and test it, because the answer may come after the scene is gone. Outside the tutorial, the
// question is asked only while the battle is being fought.
void BattleScene::StopBattle() {
  UIPopUpManager* popUps = uiPopUpManager.get();
  if (!popUps) return;
  engine::Ref<BattleScene> self(this);
  PopUpMessage question;
  question.type = PopUpActionType::Btn2;
  if (isTutorial) {
    question.textIndex = 1053;
    question.onOk = [self] {
      if (BattleScene* s = self.get()) s->TutorialStopAndGoLobby();
    };
  } else {
    if (!isReadyForBattle) return;
    question.textIndex = currentBattleType == BattleType::ranking ? 1060 : 1062;
    question.onOk = [self] {
      if (BattleScene* s = self.get()) s->ShowStopBattleBanner();
    };
  }
  question.text = PopUpText(question.textIndex);
  popUps->ShowPopUp(std::move(question));
}

void BattleScene::ShowStopBattleBanner() {
  // A question answered after the battle ended on its own changes nothing.
  if (!isReadyForBattle) return;
  // Set before the mech is broken, so that whatever ending follows already sees it: the banner
  // text, the friendly winner and the rewards depend on it.
  isStopBattle = true;
  if (Unit* me = mainUnit.get()) me->BreakingUnit(nullptr);
}

void BattleScene::ChangeMainCameraTarget() {
  if (Unit* focus = focusUnit.get()) battle_links::SetTarget(followCam.get(), focus->gameObject());
}

// Forces only live, AI-controlled units to idle, in both lists.
void BattleScene::AllStopAniEnemyUnit() {
  for (auto* list : {&enemyUnitList, &unitBotList})
    for (auto& ref : *list)
      if (Unit* u = ref.get(); IsLive(u) && u->isAIControl) u->SetAnimation(AniType::forceIdle);
}

// Negative time shows as 00:00, and 125 seconds as 02:05. Minutes are not turned into hours, so a
// long defense battle runs on past 59:59 to 60:00.
void BattleScene::ShowTimeLimit() {
  const int t = std::max(timeLimit, 0);
  SetText(timeLimitText.get(), fmt::format("{:02}:{:02}", t / 60, t % 60));
}
