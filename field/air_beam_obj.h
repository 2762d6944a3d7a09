#pragma once
// A small drone from the pool "Prefabs/AirBeamObj": it keeps its formation slot behind its owner,
// and twice a second burns the nearest enemy with its beam while it has a clear line to it, for
// twenty ticks (about ten seconds).
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class NavMeshAgent;
}
class Unit;

class AirBeamObj : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // Starts a drone that the caller has placed at the owner's slot `pos` and activated.
  void SetMasterUnit(Unit* unit, int pos);

  engine::Ref<Unit> masterUnit;
  engine::Ref<Unit> targetUnit;
  int life = 20;
  int posIndex = 0;
  engine::Ref<engine::SceneObject> beam;
  bool isAlive = false;
  bool isAttackAble = false;

 private:
  engine::Routine ShowGenEffect();
  engine::Routine AttackTicks();
  void ShowBeam(bool show);

  engine::Ref<engine::NavMeshAgent> m_agent;
};
