#include "sim_pilot.h"

#include "battle/battle_scene.h"
#include "engine/navigation.h"
#include "units/unit.h"

namespace sim {

void PlayerPilot::Steer(BattleScene& battle, Unit& me, float dt) {
  m_untilReplan -= dt;
  if (m_untilReplan > 0.f || me.currentMovType == MovingType::avoid) return;
  engine::NavMeshAgent* agent = me.agent.get();
  if (!agent || !agent->enabled()) return;
  m_untilReplan = kReplanSeconds;

  const engine::Vector3 at = me.transform().position();
  Unit* nearest = nullptr;
  float nearestD2 = 0.f;
  int threats = 0;  // awake opponents within the threat range
  engine::Vector3 threatCentre;
  for (const auto& ref : battle.enemyUnitList) {
    Unit* u = ref.get();
    if (!u || !u->isAlive || u == &me || Unit::CheckSameTeam(u, &me)) continue;
    const float d2 = (u->transform().position() - at).sqrMagnitude();
    if (!nearest || d2 < nearestD2) {
      nearest = u;
      nearestD2 = d2;
    }
    if (d2 < kThreatRange * kThreatRange && u->ai_state != AI_state::ready) {
      ++threats;
      threatCentre = threatCentre + u->transform().position();
    }
  }
  const float hp = me.maxHP > 0 ? static_cast<float>(me.curHP) / static_cast<float>(me.maxHP) : 0.f;
  // Low, or one against a crowd: back off, away from where the threat is.
  if (threats > 0 && (hp < kRetreatHp || threats >= kCrowd)) {
    engine::Vector3 away = at - threatCentre * (1.f / static_cast<float>(threats));
    away.y = 0.f;
    if (away.sqrMagnitude() < 1e-4f) away = engine::Vector3(1.f, 0.f, 0.f);
    agent->SetDestination(at + away.normalized() * 25.f);
    return;
  }
  const engine::SceneObject* orb = nullptr;
  float orbD2 = kOrbReach * kOrbReach;
  for (const auto& ref : battle.orbsList) {
    const engine::SceneObject* o = ref.get();
    if (!o || !o->activeInHierarchy()) continue;
    const float d2 = (o->transform().position() - at).sqrMagnitude();
    if (d2 < orbD2) {
      orb = o;
      orbD2 = d2;
    }
  }
  // An orb on the way: much nearer than the fight. Otherwise close in on the opponent; within the
  // AI's shooting distance the AI fights and the pilot holds the ground.
  if (orb && (!nearest || orbD2 * 4.f < nearestD2)) {
    agent->SetDestination(orb->transform().position());
  } else if (nearest && nearestD2 > 12.f * 12.f) {
    agent->SetDestination(nearest->transform().position());
  } else if (orb) {
    agent->SetDestination(orb->transform().position());
  }
}

}  // namespace sim
