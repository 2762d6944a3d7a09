#pragma once
// What units find on the "Item" layer. Pickups and boxes add these to their component's bases, so
// a unit reaches them without knowing every kind of field object.
#include <cstdint>

class Unit;

// Something a unit near it can claim: it then flies to that unit (energy orbs, effect items) or
// chases it (an enemy's mine). A unit within 7 units offers itself twice a second; the item keeps
// its rule for taking the offer:
//  - energy orb: taken when it follows nobody;
//  - mine: taken when armed, following nobody, and the unit is neither its owner nor on the
//    owner's team (Unit::CheckSameTeam(unit, owner) false);
//  - effect item: taken when it follows nobody, or when the unit is strictly nearer than the one
//    it follows.
class UnitCatchable {
 public:
  virtual ~UnitCatchable() = default;
  virtual void OfferCatch(Unit& unit) = 0;
};

// Something on the field that shots and sword strikes break (the field item box).
class ItemDamageable {
 public:
  virtual ~ItemDamageable() = default;
  virtual void SetDamage(int64_t dmg) = 0;
};
