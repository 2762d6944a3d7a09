#pragma once
// Kinds of parts and weapons. The numbers are stored in save files and arena records.
#include <cstdint>

// The slot an item fits.
enum class PartsType : int32_t {
  none = 0,
  head = 1,
  body = 2,
  arms = 3,  // two models, one per arm
  leg = 4,
  backpack = 5,
  weapon_main = 6,
  weapon_sub = 7,
  weapon_sword = 8,  // melee weapon or shield
};
inline constexpr int kPartsTypeMax = 8;

// Armour parts are head to backpack.
constexpr bool IsArmourPart(PartsType t) { return t >= PartsType::head && t <= PartsType::backpack; }
constexpr bool IsGun(PartsType t) { return t == PartsType::weapon_main || t == PartsType::weapon_sub; }

// The side of a part model.
enum class SideType : int32_t { none = 0, left = 1, right = 2, quadLeg = 3 };

// The kind of a weapon model.
enum class WeaponType : int32_t { none = 0, riple = 1, sabel = 2, shield = 3 };

// What a gun fires.
enum class ShotType : int32_t { valcan = 0, plasma = 1, shotgun = 2, rocket = 3, airBeam = 4 };

// How a mech carries its guns.
enum class EquipWeaponType : int32_t {
  soloShot = 0,  // one main gun firing valcan or plasma
  dualShot = 1,  // a main gun and a sub gun
  longShot = 2,  // one main gun firing shotgun, rocket or airBeam
};
