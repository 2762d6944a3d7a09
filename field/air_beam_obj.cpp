/*
 * Flies a pooled drone that shadows its owner and burns enemies. SetMasterUnit arms it and starts
 * two routines; from then on Update moves, aims and draws the beam each frame, while AttackTicks
 * picks targets and deals damage. The two work through shared fields: a tick writes targetUnit,
 * Update tests the line to it and sets isAttackAble, and a later tick reads that flag before
 * hurting anything. Clearing isAlive ends both.
 */
#include "field/air_beam_obj.h"

#include <algorithm>

#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/navigation.h"
#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(AirBeamObj) { t.Field("beam", &AirBeamObj::beam); }

void AirBeamObj::Awake() { m_agent = GetComponent<engine::NavMeshAgent>(); }

void AirBeamObj::OnEnable() {
  // Pooled objects come back with old state, so owner, target and flag are cleared; Update stays
  // idle until SetMasterUnit sets isAlive.
  isAlive = false;
  masterUnit.reset();
  targetUnit.reset();
  isAttackAble = false;
  if (engine::NavMeshAgent* a = m_agent.get()) a->setEnabled(false);
  ShowBeam(false);
}

void AirBeamObj::OnDisable() {
  if (engine::NavMeshAgent* a = m_agent.get()) a->setEnabled(false);
}

void AirBeamObj::ShowBeam(bool show) {
  if (engine::SceneObject* b = beam.get(); b && b->activeSelf() != show) b->SetActive(show);
}

void AirBeamObj::SetMasterUnit(Unit* unit, int pos) {
  // A null unit leaves the owner cleared by OnEnable, and AttackTicks then ends the drone at its
  // first tick.
  if (unit) masterUnit = unit;
  if (engine::NavMeshAgent* a = m_agent.get()) a->setEnabled(true);
  life = 20;
  posIndex = pos;
  isAlive = true;
  StartRoutine(ShowGenEffect());
  StartRoutine(AttackTicks());
}

engine::Routine AirBeamObj::ShowGenEffect() {
  co_await engine::WaitForSeconds(0.1f);
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/GenEffect", true))
    fx->transform().setPosition(transform().position());
}

void AirBeamObj::Update() {
  isAttackAble = false;
  if (!isAlive) return;  // idle in the pool's hands, or ending
  engine::NavMeshAgent* agent = m_agent.get();
  const bool agentOn = agent && agent->enabled();
  const engine::Vector3 pos = transform().position();
  Unit* target = targetUnit.get();
  engine::NavMeshHit hit;
  // Raycast reports a blocked path, so the negation lets this branch run only with a clear line.
  if (target && target->isAlive && !engine::NavMesh::Raycast(pos, target->transform().position(), &hit, 1)) {
    const engine::Vector3 aim = target->transform().position();
    transform().LookAt(aim);
    if (engine::SceneObject* b = beam.get()) {
      ShowBeam(true);
      engine::Transform& bt = b->transform();
      bt.setPosition(pos);
      bt.LookAt(aim);
      // The beam's model is one unit long along its facing.
      engine::Vector3 s = bt.localScale();
      // A target 7 units away gives a z scale of 7; the floor keeps the scale above zero when both
      // positions coincide.
      bt.setLocalScale({s.x, s.y, std::max(0.01f, engine::Vector3::Distance(pos, aim))});
    }
    if (agentOn) agent->Stop();
    isAttackAble = true;
  } else if (Unit* master = masterUnit.get(); master && master->isAlive &&
                                             (master->transform().position() - pos).sqrMagnitude() > 1.f) {
    if (agentOn) {
      // Undoes the Stop of the firing branch. The distance test is squared: 1.5 units from the
      // owner gives 2.25, which is over 1, so the drone moves; at 0.8 it stays put.
      agent->Resume();
      agent->SetDestination(Unit::GetOffsetMoveVector3(&master->transform(), posIndex));
    }
  }
  ShowBeam(isAttackAble);
}

engine::Routine AirBeamObj::AttackTicks() {
  while (isAlive) {
    co_await engine::WaitForSeconds(0.5f);
    if (!isAlive) break;  // killed from outside (an EMP)
    Unit* master = masterUnit.get();
    if (master) {
      targetUnit = Unit::GetBestNearTargetOne(master, &transform(), 12.f);
      Unit* target = targetUnit.get();
      // isAttackAble is what the last frame saw of the previous target.
      if (target && target->isAlive && isAttackAble && !Unit::CheckSameTeam(master, target)) {
        target->SetDamage(master->GetAirBeamDmg(), DamageType::plasma, &transform(), master);
        SoundManager::instance()->PlaySpaceEffectSount("se_spark", &transform());
      }
    }
    // Ticks without a target use up life too, so the drone's time is limited even when it never
    // fires.
    life -= 1;
    if (life <= 0 || !master || !master->isAlive) break;
  }
  // Ended by its ticks, its owner or an EMP: leave the owner and go back to the pool.
  isAlive = false;
  ShowBeam(false);
  // Drops this drone's entry from the owner's list, along with entries whose drone no longer
  // exists.
  if (Unit* master = masterUnit.get())
    std::erase_if(master->airBeamObjList, [this](const engine::Ref<AirBeamObj>& b) { return !b || b.get() == this; });
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/GenEffect", true))
    fx->transform().setPosition(transform().position());
  co_await engine::WaitForSeconds(0.1f);
  gameObject()->SetActive(false);
}
