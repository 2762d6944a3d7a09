#pragma once
// The part the energy orbs and the effect items share: a pickup lies on the ground (a falling
// body) until a unit claims it, then flies straight at that unit, turning towards it.
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class Rigidbody;
}
class Unit;

// A pickup switched on: it lies where it falls, with no speed of its own.
void ResetPickupBody(engine::Rigidbody* body);
// Takes a unit's claim: flies straight instead of falling on the way.
void StartPickupFlight(engine::Ref<Unit>& followUnit, Unit& unit, engine::Rigidbody* body);

enum class PickupFlight {
  lying,    // nobody claims it
  dropped,  // its unit fell: it drops where it is and may be claimed again
  lost,     // fell off the map
  flying,
  reached,  // close enough to be collected by followUnit
};
// One frame of it, with speed in units per second (also how fast it turns).
PickupFlight FlyPickup(engine::Component& pickup, engine::Ref<Unit>& followUnit, engine::Rigidbody* body, float speed);
