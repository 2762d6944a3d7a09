// TEMPORARY. Stand-ins for the unit's movement, targeting and damage operations, so that skills,
// missiles, mines and air beams can be built and tested before that work lands; its own
// definitions replace this whole file. Each follows the game's rules only as far as the skills'
// tests need: damage through protect, power-up and defence, healing, team and target choice,
// formation slots and the evasive dash's waypoints.
#include <algorithm>
#include <cmath>

#include "battle/battle_scene.h"
#include "engine/layers.h"
#include "engine/navigation.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "units/parts.h"
#include "units/unit.h"

void Unit::SetBattleScene(BattleScene* scene) {
  if (engine::NavMeshAgent* a = agent.get()) a->setEnabled(true);
  // Stored before the per-second routine starts, so the routine finds the scene from its first
  // step.
  battleScene = scene;
  StartRoutine(OneSecendUpdate());
}

void Unit::SetDamage(int64_t dmg, DamageType dType, engine::Transform*, Unit* suspectUnit) {
  if (!isAlive || !battleScene || isFarDistUnit) return;
  // Protect returns before the repair counter and lastDamageUnit are touched, so an absorbed hit
  // leaves no trace.
  if (IsContainsBuff(BuffState::protect)) return;
  recharge_repair = check_repair;
  if (suspectUnit) lastDamageUnit = suspectUnit;
  float d = static_cast<float>(dmg);
  if (suspectUnit && suspectUnit->isAlive && suspectUnit->IsContainsBuff(BuffState::powerUp)) d = std::ceil(d * 1.5f);
  float def = static_cast<float>(GetDefPoint(dType));
  // With 100 defence the rate is 100 / 200 * 0.8 = 0.4, so a hit of 50 costs 30; with 0 defence
  // the hit lands in full.
  float rate = def / (def + 100.f) * 100.f * 0.008f;
  d = d * (1.f - rate);
  curHP -= static_cast<int64_t>(d);
  if (curHP <= 0) {
    curHP = 0;
    if (suspectUnit) {
      // The destroyer gains half of the victim's energy, fraction dropped: 7 points give 3.
      suspectUnit->energyPoint += static_cast<int>(static_cast<float>(energyPoint) * 0.5f);
      suspectUnit->temp_destroyCount += 1;
    }
    AllRemoveBuffList();
    isAlive = false;
  }
}

void Unit::SetRepairHP(int healPow) {
  curHP += healPow;
  if (curHP > maxHP) curHP = maxHP;
}

void Unit::SetMoveSpeed(float moveSpeed) {
  if (!isAlive) return;
  // UpdateAIControl passes a fraction of the agent's top speed, so half pace or more counts as
  // boosting.
  isBoostMove = moveSpeed >= 0.5f;
}

void Unit::SearchNewAvoidPosList(int avoidCount) {
  avoidPosList.clear();
  engine::Vector3 p = transform().position();
  for (int n = 0; n < avoidCount; ++n) {
    engine::Vector3 c = p;
    engine::NavMeshHit hit;
    engine::Vector3 r = p + engine::Random::insideUnitSphere() * 30.f;
    // Each waypoint is sought around the one before it. When no navmesh point is found, c keeps
    // the previous position, so the list still gets avoidCount entries.
    if (engine::NavMesh::SamplePosition({r.x, 0.f, r.z}, 30.f, 1, &hit)) c = hit.position;
    avoidPosList.push_back(c);
    p = c;
  }
  if (avoidPosList.empty()) return;
  // Counted before the first waypoint is taken off: 3 waypoints give 4.5, cut to 4.
  avoidTime = static_cast<int>(static_cast<float>(avoidPosList.size()) * 1.5f);
  lastAvoidPos = avoidPosList.front();
  avoidPosList.pop_front();
  // Reached with at least one waypoint, so an avoidCount of 0 doesn't start a dash.
  // GetBestNearTargetList passes over units in this state.
  currentMovType = MovingType::avoid;
}

bool Unit::CheckSameTeam(const Unit* a, const Unit* b) {
  // Two solo units are opponents although their teamID is equal, and a null unit is on nobody's
  // team.
  if (!a || !b || a->teamID == TeamID::soloTeam) return false;
  return b->teamID != TeamID::soloTeam && b->teamID == a->teamID;
}

std::vector<engine::Ref<Unit>> Unit::GetBestNearTargetList(Unit* unit, engine::Transform* form, float checkDist) {
  std::vector<Unit*> found;
  if (form) {
    const engine::Vector3 from = form->position();
    for (engine::Collider* c : engine::Physics::OverlapSphere(from, checkDist, engine::Layers::Mask("Unit"))) {
      Unit* u = c->gameObject()->GetComponent<Unit>();
      if (!u || !u->isAlive || u == unit || CheckSameTeam(unit, u) || u->currentMovType == MovingType::avoid) continue;
      engine::NavMeshHit hit;
      // A hit means that the straight line over the navmesh is blocked, so units behind obstacles
      // are left out.
      if (engine::NavMesh::Raycast(from, u->transform().position(), &hit, 1)) continue;
      found.push_back(u);
    }
    // Nearest first, which is what GetBestNearTargetOne relies on when it takes the front.
    std::sort(found.begin(), found.end(), [&](Unit* a, Unit* b) {
      return (a->transform().position() - from).sqrMagnitude() < (b->transform().position() - from).sqrMagnitude();
    });
  }
  return {found.begin(), found.end()};
}

Unit* Unit::GetBestNearTargetOne(Unit* unit, engine::Transform* form, float checkDist) {
  std::vector<engine::Ref<Unit>> list = GetBestNearTargetList(unit, form, checkDist);
  return list.empty() ? nullptr : list.front().get();
}

engine::Vector3 Unit::GetOffsetMoveVector3(engine::Transform* oriForm, int offsetIndex) {
  if (!oriForm) return engine::Vector3::zero();
  const engine::Vector3 pos = oriForm->position();
  if (offsetIndex <= 0) return pos;
  static const float kNear[4] = {160.f, 200.f, 240.f, 120.f};
  static const float kFar[5] = {180.f, 165.f, 195.f, 220.f, 140.f};
  float angle, dist;
  if (offsetIndex <= 4) {
    angle = kNear[offsetIndex - 1];
    dist = 2.f;
  } else {
    // From slot 5 on, each five slots form a row one unit further out: slots 5 to 9 lie at
    // distance 4, slots 10 to 14 at 5, with the angle taken from the remainder.
    angle = kFar[offsetIndex % 5];
    dist = static_cast<float>(offsetIndex / 5 + 3);
  }
  // Taking off the yaw makes the formation turn with its leader: at yaw 0, slot 5 has 180 + 90 =
  // 270 degrees.
  return GetDegreesDistVector3(pos, angle - oriForm->eulerAngles().y + 90.f, dist);
}
