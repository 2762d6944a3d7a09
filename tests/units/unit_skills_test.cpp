/*
 * Plays unit skills in small battles and checks what they do to friends, enemies, pooled objects
 * and on-screen messages. A test places fighters, gives them passives or actives, triggers a skill
 * and then advances the world with Step, which counts frames. Some delays run in game time and
 * others in real time, so several tests set the time scale to 0 to tell the two apart. Missiles,
 * mines and air beams come from a shared pool, so what counts is whether they are active, not
 * whether they exist.
 */
#include <functional>

#include "data/template_manager.h"
#include "engine/time.h"
#include "field/air_beam_obj.h"
#include "field/mine_obj.h"
#include "field/missile_obj.h"
#include "units/battle_test_support.h"

namespace {

constexpr int kSecond = 60;  // frames
const engine::Color32 kIgnoreColor{0, 138, 255, 255};

// The pool's objects of that path that are in use, in the pool's order.
std::vector<engine::SceneObject*> ActiveIn(const char* path) {
  std::vector<engine::SceneObject*> out;
  engine::Transform& pool = ObjectPoolManager::instance()->transform();
  for (int i = 0; i < pool.childCount(); ++i) {
    engine::SceneObject* o = pool.GetChild(i)->gameObject();
    // The search may match at position 0 alone, so this is a prefix test. The underscore after the
    // path keeps out objects whose path merely starts with the same text.
    if (o->activeSelf() && o->name().rfind(std::string(path) + "_", 0) == 0) out.push_back(o);
  }
  return out;
}

}  // namespace

// Each spared unit fails one condition: self sent the wave, mate shares its team, far stands at 25
// and wreck is dead although it is within range at 8.
TEST_F(BattleUnitTest, EmpParalysesLivingEnemiesWithinTwentyAndKillsTheirAirBeams) {
  Unit* self = MakeFighter({0, 0, 0}, TeamID::blueTeam);
  Unit* enemy = MakeFighter({10, 0, 0}, TeamID::redTeam);
  Unit* mate = MakeFighter({0, 0, 5}, TeamID::blueTeam);
  Unit* far = MakeFighter({0, 0, 25}, TeamID::redTeam);
  Unit* wreck = MakeFighter({-8, 0, 0}, TeamID::redTeam);
  wreck->isAlive = false;
  GivePassive(enemy, {{PassiveSkillType::addAirbeam, 1}});
  ASSERT_EQ(enemy->airBeamCnt, 2);
  enemy->ReleaseAirBeamControl();
  ASSERT_EQ(enemy->airBeamObjList.size(), 2u);
  std::vector<AirBeamObj*> beams;
  // The owner's list is empty by the end, so the beams are remembered here to be looked at after
  // they have left it.
  for (auto& b : enemy->airBeamObjList) beams.push_back(b.get());

  self->ReleaseEMP();
  EXPECT_EQ(InUse("Effect/Explosion_emp"), 1);
  EXPECT_TRUE(enemy->IsContainsBuff(BuffState::emp));
  EXPECT_FLOAT_EQ(enemy->GetBuffObject(BuffState::emp)->time, 5.f);
  for (Unit* spared : {self, mate, far, wreck}) EXPECT_FALSE(spared->IsContainsBuff(BuffState::emp));
  // The beams die at once, while leaving the list and returning to the pool get a second to
  // happen.
  for (AirBeamObj* b : beams) EXPECT_FALSE(b->isAlive);
  Step(kSecond);
  EXPECT_TRUE(enemy->airBeamObjList.empty()) << "dead beams leave their owner";
  for (AirBeamObj* b : beams) EXPECT_FALSE(b->gameObject()->activeSelf()) << "and go back to the pool";
}

TEST_F(BattleUnitTest, IgnoreEmpBlocksOneWaveThenRechargesInRealTime) {
  Unit* self = MakeFighter({0, 0, 0});
  Unit* enemy = MakeFighter({6, 0, 0});
  GivePassive(enemy, {{PassiveSkillType::ignoreEMP, 1}});
  ASSERT_FLOAT_EQ(enemy->check_emp, 20.f);

  self->ReleaseEMP();
  EXPECT_FALSE(enemy->IsContainsBuff(BuffState::emp));
  ASSERT_EQ(scene->shownMessages.size(), 1u);
  EXPECT_EQ(scene->shownMessages[0].msg, TemplateManager::instance().GetText(320002));
  EXPECT_EQ(scene->shownMessages[0].unit.get(), enemy);
  EXPECT_EQ(scene->shownMessages[0].color, kIgnoreColor);

  Step(kSecond * 5);
  self->ReleaseEMP();
  EXPECT_TRUE(enemy->IsContainsBuff(BuffState::emp)) << "the second wave 5 s later paralyses";

  engine::Time::setTimeScale(0.f);  // the recharge waits in real time
  // The 5 s already played plus these 15 s make 20 s since the first wave, with 10 frames to
  // spare.
  Step(kSecond * 15 + 10);
  engine::Time::setTimeScale(1.f);
  // Game time stood still, so the paralysis from the second wave may still be on; it is removed to
  // let the check see the third wave alone.
  enemy->RemoveBuffState(BuffState::emp);
  self->ReleaseEMP();
  EXPECT_FALSE(enemy->IsContainsBuff(BuffState::emp)) << "charged again 20 s after the first wave";
}

TEST_F(BattleUnitTest, IgnoreMissileLetsTheFourthThroughAndRecharges) {
  Unit* u = MakeFighter({0, 0, 0});
  EXPECT_FALSE(u->IsContainsPassiveSkill(PassiveSkillType::ignoreMissile)) << "not learned";
  GivePassive(u, {{PassiveSkillType::ignoreMissile, 3}});
  const float recharge = u->check_missile;
  ASSERT_FLOAT_EQ(recharge, 18.f);
  std::vector<bool> blocked;
  // Asking spends a charge: each true answer stands for one missile blocked. At level 3 three
  // calls succeed and the rest fail until the recharge.
  for (int i = 0; i < 6; ++i) blocked.push_back(u->IsContainsPassiveSkill(PassiveSkillType::ignoreMissile));
  EXPECT_EQ(blocked, (std::vector<bool>{true, true, true, false, false, false}));
  // 18 s are 1080 frames. The check at 1050 must still fail and the one at 1110 must succeed, so
  // asking in between does not restart the wait.
  Step(static_cast<int>(recharge * kSecond) - 30);
  EXPECT_FALSE(u->IsContainsPassiveSkill(PassiveSkillType::ignoreMissile));
  Step(60);
  EXPECT_TRUE(u->IsContainsPassiveSkill(PassiveSkillType::ignoreMissile)) << "recharged, counting from 0";
  EXPECT_EQ(u->ignoreMissileCount, 1);
}

TEST_F(BattleUnitTest, HackingStripsBuffsTakesOverAirBeamsAndLinksForThreeSeconds) {
  Unit* hacker = MakeFighter({0, 0, 0});
  Unit* victim = MakeFighter({8, 0, 0}, TeamID::soloTeam, 90.f);
  Unit* immune = MakeFighter({-8, 0, 0});
  GivePassive(immune, {{PassiveSkillType::ignoreHacking, 1}});
  GivePassive(victim, {{PassiveSkillType::addAirbeam, 1}});
  victim->DrawBuffState(BuffState::protect, 8.f);
  victim->DrawBuffState(BuffState::powerUp, 8.f);
  victim->ReleaseAirBeamControl();
  ASSERT_EQ(victim->airBeamObjList.size(), 2u);
  Step(5);
  const size_t before = scene->shownMessages.size();

  hacker->ReleaseHackingWave();
  EXPECT_EQ(InUse("Effect/pulsewave_hacking"), 1);
  EXPECT_FALSE(victim->IsContainsBuff(BuffState::protect));
  EXPECT_FALSE(victim->IsContainsBuff(BuffState::powerUp));
  EXPECT_EQ(InUse("Effect/ProtectShield"), 0);
  ASSERT_TRUE(victim->IsContainsBuff(BuffState::hacking));
  EXPECT_EQ(victim->buffList.size(), 1u);
  EXPECT_TRUE(victim->airBeamObjList.empty());
  ASSERT_EQ(hacker->airBeamObjList.size(), 2u);
  for (auto& b : hacker->airBeamObjList) EXPECT_EQ(b->masterUnit.get(), hacker);

  EXPECT_FALSE(immune->IsContainsBuff(BuffState::hacking));
  ASSERT_EQ(scene->shownMessages.size(), before + 2);  // the victim's "hacked" and the immune one's
  EXPECT_EQ(scene->shownMessages.back().msg, TemplateManager::instance().GetText(320003));
  EXPECT_EQ(scene->shownMessages.back().unit.get(), immune);
  EXPECT_EQ(scene->shownMessages.back().color, kIgnoreColor);

  ASSERT_EQ(hacker->linkTargetList.size(), 1u);
  // A plain pointer outlives the list entry, so the link can be checked for being switched off
  // once the list is empty.
  engine::SceneObject* link = hacker->linkTargetList[0].link.get();
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->activeSelf());
  EXPECT_LT(Dist(link->transform().position(), hacker->transform().position()), 1e-4f);
  EXPECT_GT(engine::Vector3::Dot(link->transform().forward(), {1, 0, 0}), 0.999f) << "looks at the victim";

  // The taken-over beams now burn their former owner.
  const int64_t hp = victim->curHP;
  Step(kSecond * 2);
  EXPECT_LT(victim->curHP, hp);

  // This brings the total to 190 frames, just past the 180 of the three seconds.
  Step(kSecond + 10);
  EXPECT_TRUE(hacker->linkTargetList.empty());
  EXPECT_FALSE(link->activeSelf());
}

TEST_F(BattleUnitTest, MissilesLeaveOneTenthOfARealSecondApartFannedBehindTheBackpack) {
  Unit* u = MakeFighter({0, 0, 0});
  Unit* target = MakeFighter({0, 0, 30});
  GivePassive(u, {{PassiveSkillType::addMissile, 2}});
  ASSERT_EQ(u->missileCnt, 3);
  ASSERT_NE(u->socket_back, nullptr);
  engine::Time::setTimeScale(0.f);  // released in real time; the missiles themselves stand still
  u->ReleaseMissile();
  // Stopping 3 frames in puts the checks midway between departures: launches due at frames 6, 12
  // and 18 are looked for at frames 9, 15 and 21.
  Step(3);
  EXPECT_TRUE(ActiveIn("Prefabs/MissileObj").empty());
  for (size_t n = 1; n <= 3; ++n) {
    Step(6);
    ASSERT_EQ(ActiveIn("Prefabs/MissileObj").size(), n);
  }
  // No frame passes after this, so the missiles still stand where they were launched when their
  // positions are read.
  engine::Time::setTimeScale(1.f);
  auto missiles = ActiveIn("Prefabs/MissileObj");
  const engine::Vector3 back = u->socket_back->transform().position();
  // Launch angles in order: straight at 270, then 10 degrees to one side, then 20 to the other.
  const float fan[3] = {270.f, 260.f, 290.f};
  for (size_t i = 0; i < 3; ++i) {
    MissileObj* m = missiles[i]->GetComponent<MissileObj>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->masterUnit.get(), u);
    EXPECT_EQ(m->targetUnit.get(), i == 0 ? target : nullptr) << "one target for the first of three";
    EXPECT_EQ(m->damageValue, u->GetMissileDmg());
    EXPECT_LT(Dist(missiles[i]->transform().position(), back), 1e-3f);
    // A point one unit away at the given angle, less the start, gives the direction. The limit of
    // 0.9999 allows under one degree, far less than the 10 between neighbours.
    engine::Vector3 want = Unit::GetDegreesDistVector3(back, fan[i], 1.f) - back;
    EXPECT_GT(engine::Vector3::Dot(missiles[i]->transform().forward(), want.normalized()), 0.9999f) << i;
  }
}

TEST_F(BattleUnitTest, MinesAreLaidOneTenthOfAGameSecondApartBehindTheMech) {
  Unit* u = MakeFighter({0, 0, 0}, TeamID::soloTeam, 90.f);
  GivePassive(u, {{PassiveSkillType::addMine, 1}});
  ASSERT_EQ(u->mineCnt, 2);
  engine::Time::setTimeScale(0.f);
  // Frozen game time holds the mines back for all 30 frames, unlike the missiles. Afterwards 7
  // frames bring the first and 13 the second, one frame more than 0.1 s and 0.2 s need.
  u->ReleaseMine();
  Step(30);
  EXPECT_TRUE(ActiveIn("Prefabs/MineObj").empty()) << "laid in game time";
  engine::Time::setTimeScale(1.f);
  Step(7);
  ASSERT_EQ(ActiveIn("Prefabs/MineObj").size(), 1u);
  Step(6);
  auto mines = ActiveIn("Prefabs/MineObj");
  ASSERT_EQ(mines.size(), 2u);
  for (engine::SceneObject* o : mines) {
    MineObj* m = o->GetComponent<MineObj>();
    EXPECT_EQ(m->masterUnit.get(), u);
    EXPECT_EQ(m->damageValue, u->GetMineDmg());
    EXPECT_TRUE(m->isAlive);
    EXPECT_LT(o->transform().position().x, u->transform().position().x - 0.5f) << "behind a mech facing +x";
  }
}

TEST_F(BattleUnitTest, AirBeamsTakeTheFormationSlotsFromOne) {
  Unit* u = MakeFighter({0, 0, 0}, TeamID::soloTeam, 30.f);
  GivePassive(u, {{PassiveSkillType::addAirbeam, 2}});
  ASSERT_EQ(u->airBeamCnt, 3);
  u->ReleaseAirBeamControl();
  ASSERT_EQ(u->airBeamObjList.size(), 3u);
  // Slots count from 1 and list entries from 0, so beam k is at index k - 1; its place must match
  // the formation offset of the same slot.
  for (int k = 1; k <= 3; ++k) {
    AirBeamObj* b = u->airBeamObjList[static_cast<size_t>(k - 1)].get();
    EXPECT_EQ(b->posIndex, k);
    EXPECT_EQ(b->masterUnit.get(), u);
    EXPECT_TRUE(b->isAlive);
    EXPECT_LT(FlatDist(b->transform().position(), Unit::GetOffsetMoveVector3(&u->transform(), k)), 1e-3f);
  }
}

TEST_F(BattleUnitTest, EachTapSkillDoesItsAction) {
  struct Case {
    ActiveSkillType type;
    float power;
    std::function<void(Unit* self, Unit* enemy)> check;
  };
  // For the timed buffs the power is the duration in seconds, except repair, which lasts 10 s even
  // when given 99. The checks run 10 frames after the skill, so time holds the full duration and
  // not what is left.
  const Case cases[] = {
      {ActiveSkillType::dash, 7.f, [](Unit* s, Unit*) { EXPECT_FLOAT_EQ(s->GetBuffObject(BuffState::boost)->time, 7.f); }},
      {ActiveSkillType::protect, 3.3f, [](Unit* s, Unit*) { EXPECT_FLOAT_EQ(s->GetBuffObject(BuffState::protect)->time, 3.3f); }},
      {ActiveSkillType::repair, 99.f, [](Unit* s, Unit*) { EXPECT_FLOAT_EQ(s->GetBuffObject(BuffState::repair)->time, 10.f); }},
      {ActiveSkillType::powerUp, 5.f, [](Unit* s, Unit*) { EXPECT_FLOAT_EQ(s->GetBuffObject(BuffState::powerUp)->time, 5.f); }},
      {ActiveSkillType::infiAmmo, 6.f, [](Unit* s, Unit*) { EXPECT_FLOAT_EQ(s->GetBuffObject(BuffState::infiAmmo)->time, 6.f); }},
      {ActiveSkillType::emp, 1.f, [](Unit*, Unit* e) { EXPECT_TRUE(e->IsContainsBuff(BuffState::emp)); }},
      {ActiveSkillType::hacking, 1.f, [](Unit* s, Unit* e) {
         EXPECT_TRUE(e->IsContainsBuff(BuffState::hacking));
         EXPECT_EQ(s->linkTargetList.size(), 1u);
       }},
      {ActiveSkillType::missile, 1.f, [](Unit*, Unit*) { EXPECT_EQ(InUse("Prefabs/MissileObj"), 1); }},
      {ActiveSkillType::setMine, 1.f, [](Unit*, Unit*) { EXPECT_EQ(InUse("Prefabs/MineObj"), 1); }},
      {ActiveSkillType::airBeam, 1.f, [](Unit* s, Unit*) { EXPECT_EQ(s->airBeamObjList.size(), 1u); }},
      {ActiveSkillType::avoid, 2.9f, [](Unit* s, Unit*) {
         EXPECT_EQ(s->currentMovType, MovingType::avoid);
         EXPECT_EQ(s->avoidTime, 3) << "two waypoints";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Unit* self = MakeFighter({0, 0, 0});
    Unit* enemy = MakeFighter({6, 0, 0});
    ASSERT_TRUE(self->UseActiveSkill(c.type, c.power));
    Step(10);  // missiles and mines leave after 0.1 s
    c.check(self, enemy);
    // The cases count pooled objects and links exactly, so each one clears away its fighters and
    // switches off the pool before the next starts.
    world->Destroy(self->gameObject());
    world->Destroy(enemy->gameObject());
    ObjectPoolManager::instance()->EnableAllType(false);
    Step();
  }
  Unit* u = MakeFighter({0, 0, 0});
  for (ActiveSkillType hold : {ActiveSkillType::gunshot, ActiveSkillType::swing, ActiveSkillType::guard})
    EXPECT_FALSE(u->UseActiveSkill(hold, 1.f)) << "hold skills act through the upper-body action";
}

TEST_F(BattleUnitTest, AiSkillRechargeUsesTheForcedOrTheCatalogueTime) {
  Unit* u = MakeFighter({0, 0, 0}, TeamID::soloTeam, 0.f, true);
  GiveActive(u, {{ActiveSkillType::guard, 1}, {ActiveSkillType::missile, 1}});
  u->StartRoutine(u->UseSkillActionAndRecharge_AI(ActiveSkillType::guard, 3.f));
  // A negative time selects the catalogue's. Both skills are unready before a single frame has
  // passed, since the first part of the routine runs inside StartRoutine.
  u->StartRoutine(u->UseSkillActionAndRecharge_AI(ActiveSkillType::missile, -1.f));
  EXPECT_FALSE(u->IsReadyUseActiveSkill(ActiveSkillType::guard));
  EXPECT_FALSE(u->IsReadyUseActiveSkill(ActiveSkillType::missile));
  Step(kSecond * 3 + 5);
  EXPECT_TRUE(u->IsReadyUseActiveSkill(ActiveSkillType::guard));
  EXPECT_FALSE(u->IsReadyUseActiveSkill(ActiveSkillType::missile));
  // 185 + 540 = 725 frames, just over the 720 of 12 s.
  Step(kSecond * 9);
  EXPECT_TRUE(u->IsReadyUseActiveSkill(ActiveSkillType::missile)) << "12 s from the catalogue";
}
