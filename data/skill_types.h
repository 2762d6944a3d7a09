#pragma once
// The skills a pilot can learn. The numbers are stored in save files and arena records.
#include <cstdint>

enum class ActiveSkillType : int32_t {
  none = 0,
  gunshot = 1,
  swing = 2,
  guard = 3,
  avoid = 4,
  dash = 5,
  emp = 6,
  hacking = 7,
  missile = 8,
  protect = 9,
  repair = 10,
  setMine = 11,
  airBeam = 12,
  powerUp = 13,
  infiAmmo = 14,
  max = 15,
};

enum class PassiveSkillType : int32_t {
  none = 0,
  dualShot = 1,
  ignoreEMP = 2,
  ignoreHacking = 3,
  ignoreMissile = 4,
  autoRepair = 5,
  ampBullet = 6,
  ampPlasma = 7,
  ampExplosion = 8,
  subBullet = 9,
  subPlasma = 10,
  subExplosion = 11,
  addSpeed = 12,
  addMagazine = 13,
  addMissile = 14,
  addMine = 15,
  addAirbeam = 16,
  addDuration = 17,
  max = 18,
};

// Learnable types run from 1 to max - 1.
inline constexpr int kActiveSkillCount = static_cast<int>(ActiveSkillType::max) - 1;
inline constexpr int kPassiveSkillCount = static_cast<int>(PassiveSkillType::max) - 1;
