#pragma once
// Gives a pooled one-shot effect a fixed life: after lifeTime seconds it goes back under the pool
// manager and switches off (or is destroyed). Endless effects are switched off by their user.
#include "engine/object.h"
#include "engine/routine.h"

class ParticleLife : public engine::Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

  float lifeTime = 1.f;
  bool isEndless = false;
  bool isDestroy = false;

 private:
  engine::Routine LifeCount();
  engine::RoutineHandle m_life;
};
