#pragma once
// A timed state of a mech, and one hacking beam.
#include "engine/object.h"
#include "engine/ref.h"
#include "units/unit_types.h"

class Unit;

struct Buff {
  Buff() = default;
  Buff(BuffState _buff, float _time) : buffState(_buff), time(_time) {}
  BuffState buffState = BuffState::protect;
  float time = 0.f;
  engine::Ref<engine::SceneObject> buffObject;
};

struct LinkTarget {
  engine::Ref<Unit> target;
  engine::Ref<engine::SceneObject> link;
};
