// The arena players' mechs driven by the AI, in the test map.
#include <cmath>
#include <utility>
#include <vector>

#include "engine/navigation.h"
#include "engine/random.h"
#include "support/battle_fixture.h"
#include "units/parts.h"
#include "units/weapons.h"

using namespace engine;

namespace {

// Replaces the unit's equipped skills. The save's type list and the SkillInfo list are filled in
// the same order, so a skill has the same index in both. ResetParamData runs last, so tests set
// their hit points after this call, not before.
void GiveActive(Unit* u, const std::vector<std::pair<ActiveSkillType, int>>& skills) {
  std::vector<SkillInfoPtr> infos;
  u->unitSaveData->equipActiveSkillList.clear();
  for (auto [type, level] : skills) {
    u->unitSaveData->equipActiveSkillList.push_back(type);
    infos.push_back(std::make_shared<SkillInfo>(static_cast<int>(type), level, 0));
  }
  u->SetActiveSkillList(infos);
  u->ResetParamData();
}

}  // namespace

TEST_F(BattleTest, TwoAIMechsFindChaseAndDestroyEachOther) {
  // A fixed seed makes the wandering, and with it the fight, repeat from run to run.
  Random::InitState(7);
  Unit* blue = Spawn({-10.f, 0.f, 25.f}, 90.f, TeamID::blueTeam);
  Unit* red = Spawn({10.f, 0.f, 25.f}, 270.f, TeamID::redTeam);
  for (Unit* u : {blue, red}) {
    u->ResetParamData();
    u->curHP = u->maxHP = 400;
    u->SetActivateAIControl(true);
    ASSERT_EQ(u->ai_state, AI_state::seachingTarget);
  }
  const Vector3 start = blue->transform().position();
  Step();
  EXPECT_EQ(blue->targetUnit.get(), red);
  EXPECT_EQ(red->targetUnit.get(), blue);

  float walked = 0.f;
  int frames = 0;
  // The limit is 7200 frames, or two minutes, and ends the loop even if neither mech falls. walked
  // keeps the greatest distance from the start, not the length of the path.
  for (; frames < 60 * 120 && blue->isAlive && red->isAlive; ++frames) {
    // The fixture arms have no shot events: fire for them six times a second while they aim.
    if (frames % 10 == 0)
      for (Unit* u : {blue, red})
        if (u->currentAniType == AniType::gunshot) u->GunShotImpact(1);
    Step();
    walked = std::max(walked, Vector3::Distance(start, blue->transform().position()));
  }
  EXPECT_GT(walked, 3.f) << "the mechs wander while they fight";
  EXPECT_TRUE(!blue->isAlive || !red->isAlive) << "no one destroyed after " << frames << " frames";
  // If both fell in the same frame this picks blue, which is a wreck as well.
  Unit* wreck = blue->isAlive ? red : blue;
  EXPECT_EQ(wreck->ai_state, AI_state::destroy);
  EXPECT_EQ(wreck->curHP, 0);
}

TEST_F(BattleTest, AIDecisionFollowsThePriorityOfItsRules) {
  struct Case {
    const char* what;
    Vector3 targetPos;
    std::vector<std::pair<ActiveSkillType, int>> skills;
    float hpRatio;
    AniType ani;          // the pose taken
    BuffState buff;       // the buff given, when expectBuff
    bool expectBuff;
  };
  using T = ActiveSkillType;
  // The first two rows straddle the sword's reach in squared distance: 3 x 3 + 1 x 1 = 10 still
  // swings, while 9 + 1.5 = 10.5 shoots. The other rows stand at 144 without the swing skill, so
  // hit points decide: 0.5 repairs, 0.52 is above the repair limit and gets protect, 0.9 needs
  // neither.
  const std::vector<Case> cases = {
      {"sword at d2 10", {3.f, 0.f, 1.f}, {{T::swing, 1}}, 1.f, AniType::swing, BuffState::protect, false},
      {"guns at d2 10.5", {3.f, 0.f, 1.2247449f}, {{T::swing, 1}}, 1.f, AniType::gunshot, BuffState::protect, false},
      {"repair at exactly half", {12.f, 0.f, 0.f}, {{T::repair, 1}, {T::protect, 1}}, 0.5f, AniType::forceIdle, BuffState::repair, true},
      {"protect just above half", {12.f, 0.f, 0.f}, {{T::repair, 1}, {T::protect, 1}}, 0.52f, AniType::forceIdle, BuffState::protect, true},
      {"nothing to heal: guns", {12.f, 0.f, 0.f}, {{T::repair, 1}, {T::protect, 1}}, 0.9f, AniType::gunshot, BuffState::protect, false},
  };
  for (const Case& c : cases) {
    Unit* ai = Spawn({0.f, 0.f, 30.f}, 0.f, TeamID::redTeam);
    Unit* enemy = Spawn(Vector3(0.f, 0.f, 30.f) + c.targetPos, 0.f, TeamID::blueTeam, false);
    GiveActive(ai, c.skills);
    ai->maxHP = 1000;
    // Rounded because 0.52f lies slightly below 0.52: the product is 519.99998, which a plain cast
    // would cut to 519.
    ai->curHP = static_cast<int64_t>(std::lround(1000.0 * c.hpRatio));
    // The state is set and the decision called by hand, so one decision is judged without a frame
    // of walking, shooting or recharging before it.
    ai->ai_state = AI_state::seachingTarget;
    ai->AIDecisionStep();
    EXPECT_EQ(ai->targetUnit.get(), enemy) << c.what;
    EXPECT_EQ(ai->currentAniType, c.ani) << c.what;
    if (c.expectBuff) {
      EXPECT_TRUE(ai->IsContainsBuff(c.buff)) << c.what;
      ActiveSkill* used = ai->GetEquipActiveSkill(c.buff == BuffState::repair ? T::repair : T::protect);
      ASSERT_NE(used, nullptr);
      EXPECT_FALSE(used->isUseAble) << c.what << ": recharging";
    } else {
      EXPECT_TRUE(ai->buffList.empty()) << c.what;
    }
    // Destroyed objects leave the world as the frame runs; without the step the next row's mech
    // could pick the old enemy as its target.
    Destroy(ai->gameObject());
    Destroy(enemy->gameObject());
    Step();
  }
}

TEST_F(BattleTest, AIMechUsesItsSkillsWaitsOutTheirRechargeAndReloads) {
  Random::InitState(3);
  Unit* ai = Spawn({0.f, 0.f, 30.f}, 0.f, TeamID::redTeam);
  Unit* enemy = Spawn({0.f, 0.f, 40.f}, 180.f, TeamID::blueTeam, false);
  GiveActive(ai, {{ActiveSkillType::repair, 1}, {ActiveSkillType::protect, 1}});
  enemy->curHP = enemy->maxHP = 1000000;  // outlasts the AI's fire
  // A fifth of the maximum is below both skills' limits, so the first decision takes repair and
  // the second, with repair recharging, takes protect.
  ai->curHP = ai->maxHP / 5;
  ai->SetActivateAIControl(true);
  Step();
  EXPECT_EQ(ai->targetUnit.get(), enemy);
  EXPECT_TRUE(ai->IsContainsBuff(BuffState::repair));
  Step();
  EXPECT_TRUE(ai->IsContainsBuff(BuffState::protect)) << "still below 0.7 after the first repair";
  ActiveSkill* repair = ai->GetEquipActiveSkill(ActiveSkillType::repair);
  ASSERT_NE(repair, nullptr);
  EXPECT_FALSE(repair->isUseAble);

  // Out of skills it fires; an empty magazine refills three seconds after the first try.
  ai->ammoCount = 0;
  Step();
  EXPECT_EQ(ai->currentAniType, AniType::gunshot);
  EXPECT_TRUE(ai->isReloadWait);
  int frames = 0;
  for (; frames < 400 && ai->isReloadWait; ++frames) {
    EXPECT_LE(ai->ammoCount, 0);
    Step();
  }
  // Three seconds are 180 frames. The magazine may be up to two rounds short, which leaves room
  // for shots fired once it is full again.
  EXPECT_NEAR(frames, 180, 2);
  EXPECT_GE(ai->ammoCount, ai->GetMagazineCapacity() - 2);

  ai->curHP = ai->maxHP;  // so that it is not used again the moment it is back
  // The reload wait of about 3 s counts towards the recharge too, so 12 s more complete the 15 s.
  StepSeconds(12.f);      // repair recharges in 15 s of real time
  EXPECT_TRUE(repair->isUseAble);

  // Parking stops the agent and refills the magazine at once.
  ai->ammoCount = 3;
  ai->SetActivateAIControl(false);
  EXPECT_EQ(ai->ai_state, AI_state::ready);
  EXPECT_EQ(ai->ammoCount, ai->GetMagazineCapacity());
  EXPECT_TRUE(ai->agent->isStopped());
}

// Activation needs an enabled agent: without one ai_state remains ready instead of moving to
// seachingTarget.
TEST_F(BattleTest, AIWithoutAnEnabledAgentStaysParked) {
  Unit* ai = Spawn({0.f, 0.f, 30.f}, 0.f, TeamID::redTeam);
  ai->agent->setEnabled(false);
  ai->SetActivateAIControl(true);
  EXPECT_EQ(ai->ai_state, AI_state::ready);
}

TEST_F(BattleTest, BodiesMoreThan160DegreesApartFaceEachOther) {
  Unit* a = Spawn({0.f, 0.f, 30.f});
  Unit* b = Spawn({0.f, 0.f, 36.f});
  struct Case {
    float a, b;
    bool opposite;
  };
  // Only the bodies turn, so the check follows their yaw and not the unit's. 90 and 250 are
  // exactly 160 apart, which does not count, while 161 does.
  for (const Case& c : {Case{0.f, 180.f, true}, Case{10.f, 350.f, true}, Case{90.f, 250.f, false}, Case{0.f, 161.f, true}}) {
    a->_body->transform().setEulerAngles({0.f, c.a, 0.f});
    b->_body->transform().setEulerAngles({0.f, c.b, 0.f});
    EXPECT_EQ(a->IsOppositeTargetAttackAngle(b), c.opposite) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(a->IsOppositeTargetAttackAngle(nullptr));
}

TEST_F(BattleTest, HackedAIRechargesEverySkillAndReloadsWhenItNextFires) {
  Unit* ai = Spawn({0.f, 0.f, 30.f}, 0.f, TeamID::redTeam);
  Unit* enemy = Spawn({0.f, 0.f, 40.f}, 180.f, TeamID::blueTeam, false);
  GiveActive(ai, {{ActiveSkillType::protect, 1}, {ActiveSkillType::repair, 1}});
  ai->SetActivateAIControl(true);
  ai->agent->Stop();  // keeps it in sight of its enemy
  enemy->curHP = enemy->maxHP = 1000000;  // outlasts the AI's fire
  // Hacking empties the magazine and sets every skill recharging, but starts no reload:
  // isReloadWait turns true only once the AI tries to fire.
  ai->DrawBuffState(BuffState::hacking, 3.f);
  EXPECT_EQ(ai->ammoCount, 0);
  for (const ActiveSkill& s : ai->equipActiveSkillList) EXPECT_FALSE(s.isUseAble);
  EXPECT_FALSE(ai->isReloadWait);
  ai->curHP = ai->maxHP / 4;  // would repair, but the skills recharge
  Step();
  EXPECT_EQ(ai->targetUnit.get(), enemy);
  EXPECT_EQ(ai->currentAniType, AniType::gunshot);
  EXPECT_TRUE(ai->isReloadWait);
  EXPECT_FALSE(ai->IsContainsBuff(BuffState::repair));
  StepSeconds(14.5f);
  EXPECT_FALSE(ai->IsContainsBuff(BuffState::repair)) << "catalogue recharge of 15 s";
  StepSeconds(1.f);
  EXPECT_TRUE(ai->IsContainsBuff(BuffState::repair)) << "used again as soon as it recharged";
}
