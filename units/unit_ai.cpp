// The arena players' mechs when the AI drives them: switching the AI on and off, wandering, and the
// per-frame choice of one action among the equipped skills, falling back to the guns.
#include <cmath>

#include "battle/battle_scene.h"
#include "core/sound_manager.h"
#include "engine/animation.h"
#include "engine/navigation.h"
#include "engine/random.h"
#include "units/parts.h"
#include "units/unit.h"

namespace {

constexpr float kWanderRadius = 35.f;
// A plain distance, handed to the target search as it is, whereas the range checks in
// AIDecisionStep compare squared distances.
constexpr float kSightRange = 60.f;
constexpr float kReloadDelay = 3.f;

// A draw of 1 in n, made only once the rest of a rule holds.
bool OneIn(int n) { return engine::Random::Range(0, n) == 0; }

}  // namespace

// Parking sets the state to ready, which makes UpdateAIControl skip both wandering and decisions.
// Waking needs an enabled navigation agent: without one the state stays as it was, although pose
// culling has already been lifted.
void Unit::SetActivateAIControl(bool isActive) {
  if (!isActive) {
    ai_state = AI_state::ready;
    ammoCount = GetMagazineCapacity();  // a parked mech comes back with a full magazine
    if (agent) agent->Stop();
    SetMoveSpeed(0.f);
    SetAnimation(AniType::forceIdle);
    return;
  }
  SetPoseCulled(false);  // whatever switches the AI on, the pose is read again
  engine::NavMeshAgent* a = agent.get();
  if (!a || !a->enabled()) return;
  a->Resume();
  a->SetDestination(GetRandomVector(transform().position(), kWanderRadius));
  ai_state = AI_state::seachingTarget;
}

void Unit::SetPoseCulled(bool culled) {
  // Repeated calls with the same value stop here, so the walk over the child animators happens
  // only on a real change.
  if (poseCulled == culled) return;
  poseCulled = culled;
  gameObject()->ForEachComponentInChildren<engine::Animator>([culled](engine::Animator* a) { a->setCullCurves(culled); },
                                                             true);
}

// Leaves the agent, magazine and animation untouched. A woken mech carries on to whatever
// destination its agent still has, and UpdateAIControl picks a new one once that is reached.
void Unit::SetActivateAIControl_simple(bool isActive) {
  if (isActive) SetPoseCulled(false);
  ai_state = isActive ? AI_state::seachingTarget : AI_state::ready;
}

void Unit::UpdateAIControl() {
  // A dash owns the whole step: no wandering, target choice or leg speed update happens until the
  // movement type changes.
  if (currentMovType == MovingType::avoid) {
    AvoidMoveAction();
    return;
  }
  if (ai_state == AI_state::seachingTarget) {
    if (engine::NavMeshAgent* a = agent.get(); a && a->remainingDistance() < 1.f)
      a->SetDestination(GetRandomVector(transform().position(), kWanderRadius));
    BattleScene* scene = battleScene.get();
    // Until the scene is ready the mech only wanders.
    if (scene && scene->isReadyForBattle) AIDecisionStep();
  }
  // The legs follow the agent's pace.
  if (engine::NavMeshAgent* a = agent.get(); a && a->speed > 0.f) SetMoveSpeed(a->velocity().magnitude() / a->speed);
}

// The rules are tried in order of priority and the first that holds returns, so one call starts at
// most one action. Moving a rule changes which skill wins when several are possible.
void Unit::AIDecisionStep() {
  Unit* target = GetBestNearTargetOne(this, &transform(), kSightRange);
  targetUnit = target;
  if (!target) {
    UnitAttackAngleStop();
    return;
  }
  const engine::Vector3 targetPos = target->transform().position();
  if (_body) _body->transform().LookAt(targetPos);
  // Squared, so the limits below are squared too: d2 <= 30 holds up to about 5.5 units, and d2 <=
  // 10 up to about 3.2.
  const float d2 = (targetPos - transform().position()).sqrMagnitude();
  // With maxHP at 0 the ratio is 0, which counts as badly damaged in the repair, avoid and protect
  // rules.
  const float hpRatio = maxHP > 0 ? static_cast<float>(curHP) / static_cast<float>(maxHP) : 0.f;

  // Null both when the skill is not equipped and when it is still recharging, so either case falls
  // through to the next rule.
  auto usable = [this](ActiveSkillType t) -> ActiveSkill* {
    ActiveSkill* s = GetEquipActiveSkill(t);
    return s && s->isUseAble ? s : nullptr;
  };
  auto power = [](const ActiveSkill* s) { return std::trunc(s->GetSkillPower()); };
  auto sound = [this](const char* name) { SoundManager::instance()->PlaySpaceEffectSount(name, &transform()); };
  // The negative time selects the catalogue recharge time.
  auto recharge = [this](ActiveSkillType t) { StartRoutine(UseSkillActionAndRecharge_AI(t, -1.f)); };
  using T = ActiveSkillType;

  if (usable(T::guard) && IsEquipShield() && d2 >= 15.f && IsOppositeTargetAttackAngle(target)) {
    SetAnimation(AniType::guard);  // recharges when the shield breaks
    return;
  }
  if (usable(T::swing) && d2 <= 10.f) {
    SetAnimation(AniType::swing);
    return;
  }
  if (usable(T::repair) && hpRatio <= 0.5f) {
    sound("se_repair");
    DrawBuffState(BuffState::repair, 10.f);
    recharge(T::repair);
    return;
  }
  if (ActiveSkill* s = usable(T::avoid); s && hpRatio <= 0.5f) {
    SearchNewAvoidPosList(static_cast<int>(power(s)));
    recharge(T::avoid);
    return;
  }
  // The draw comes last and is repeated on each eligible call, so the dash starts after ten such
  // calls on average. A failed draw lets the later rules run in the same call.
  if (ActiveSkill* s = d2 >= 20.f ? usable(T::dash) : nullptr; s && OneIn(10)) {
    DrawBuffState(BuffState::boost, power(s));
    recharge(T::dash);
    return;
  }
  if (d2 <= 30.f && usable(T::emp) && OneIn(20)) {
    sound("se_emp");
    ReleaseEMP();
    recharge(T::emp);
    return;
  }
  if (d2 <= 30.f && usable(T::hacking) && OneIn(20)) {
    sound("se_emp");
    ReleaseHackingWave();
    recharge(T::hacking);
    return;
  }
  // At a ratio of 0.6 repair and avoid do not compete; at 0.4 they come first, and protect gets
  // its turn only when neither is usable.
  if (ActiveSkill* s = usable(T::protect); s && hpRatio <= 0.7f) {
    sound("se_protect");
    DrawBuffState(BuffState::protect, power(s));
    recharge(T::protect);
    return;
  }
  if (d2 <= 30.f && usable(T::missile) && OneIn(20)) {
    StartRoutine(ReleaseMissileDelay());
    recharge(T::missile);
    return;
  }
  if (d2 <= 20.f && usable(T::setMine) && OneIn(20)) {
    sound("se_swing");
    StartRoutine(ReleaseMineDelay());
    recharge(T::setMine);
    return;
  }
  if (d2 <= 30.f && usable(T::airBeam) && OneIn(20)) {
    sound("se_swing");
    ReleaseAirBeamControl();
    recharge(T::airBeam);
    return;
  }
  if (ActiveSkill* s = d2 <= 20.f ? usable(T::powerUp) : nullptr; s && OneIn(20)) {
    sound("se_protect");
    DrawBuffState(BuffState::powerUp, power(s));
    recharge(T::powerUp);
    return;
  }
  if (ActiveSkill* s = d2 <= 20.f ? usable(T::infiAmmo) : nullptr; s && OneIn(20)) {
    sound("se_protect");
    DrawBuffState(BuffState::infiAmmo, power(s));
    recharge(T::infiAmmo);
    return;
  }

  SetAnimation(AniType::gunshot);
  if (_body) _body->transform().LookAt(targetPos);
  // This point is reached again on later calls while the magazine is empty; the flag keeps each of
  // them from starting another reload.
  if (ammoCount <= 0 && !isReloadWait) {
    isReloadWait = true;
    StartRoutine(ReloadMagazine_AI(kReloadDelay));
  }
}

engine::Routine Unit::ReloadMagazine_AI(float delayTime) {
  co_await engine::WaitForSecondsRealtime(delayTime);
  isReloadWait = false;
  // Capacity is read after the wait, so the refill uses the value valid at that moment.
  ammoCount = GetMagazineCapacity();
}

bool Unit::IsOppositeTargetAttackAngle(Unit* target) {
  if (!_body || !target || !target->_body) return false;
  const float a = std::fabs(_body->transform().eulerAngles().y);
  const float b = std::fabs(target->_body->transform().eulerAngles().y);
  return std::fabs(a - b) > 160.f;
}
