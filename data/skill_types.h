#pragma once
// The skills a pilot can learn. The numbers are stored in save files and arena records.
#include <cstddef>
#include <cstdint>
#include <vector>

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

// A skill's power by level: entry L - 1 is base + step * (L - 1), in single precision.
inline std::vector<float> MakeSkillPowerTable(int maxLevel, float base, float step) {
  std::vector<float> table(maxLevel > 0 ? static_cast<size_t>(maxLevel) : 0);
  for (size_t i = 0; i < table.size(); ++i) table[i] = step * static_cast<float>(i) + base;
  return table;
}

// 0 at level 0 or above the table.
inline float SkillPowerAtLevel(const std::vector<float>& table, int level) {
  if (level <= 0 || level > static_cast<int>(table.size())) return 0.f;
  return table[static_cast<size_t>(level - 1)];
}
