/*
 * Maps active skill types to icon names and turns a skill's experience into levels. AddExp and
 * NormalizeLevel both pass through CarryLevels, which updates level and exp together, and then
 * apply the level cap under different conditions.
 */
#include "data/skill_info.h"

#include <algorithm>
#include <cstdint>

std::string SkillInfo::GetSkillIconImageName(ActiveSkillType type) {
  switch (type) {
    case ActiveSkillType::gunshot:
      return "skill_shot";
    case ActiveSkillType::swing:
      return "skill_melee";
    case ActiveSkillType::guard:
      return "skill_guard";
    case ActiveSkillType::avoid:
      return "skill_avoid";
    case ActiveSkillType::dash:
      return "skill_dash";
    case ActiveSkillType::emp:
      return "skill_emp";
    case ActiveSkillType::hacking:
      return "skill_hacking";
    case ActiveSkillType::missile:
      return "skill_missile";
    case ActiveSkillType::protect:
      return "skill_protect";
    case ActiveSkillType::repair:
      return "skill_repair";
    case ActiveSkillType::setMine:
      return "skill_setMine";
    case ActiveSkillType::airBeam:
      return "skill_airBeam";
    case ActiveSkillType::powerUp:
      return "skill_powUp";
    case ActiveSkillType::infiAmmo:
      return "skill_infi";
    default:
      return {};
  }
}

namespace {

// Moves whole hundreds of experience into levels; returns the number of levels added.
int64_t CarryLevels(int& level, int64_t exp, int& expOut) {
  // Experience of 250 gives 2 levels and leaves 50. Negative experience gives no levels and is
  // kept as it is.
  int64_t levels = exp >= SkillInfo::kExpPerLevel ? exp / SkillInfo::kExpPerLevel : 0;
  int64_t newLevel = std::clamp<int64_t>(static_cast<int64_t>(level) + levels, INT32_MIN, INT32_MAX);
  level = static_cast<int>(newLevel);
  expOut = static_cast<int>(std::clamp<int64_t>(exp - levels * SkillInfo::kExpPerLevel, INT32_MIN, INT32_MAX));
  return levels;
}

}  // namespace

void SkillInfo::AddExp(int gain, int maxLevel) {
  // The unlock comes before the carry, so a gain of 250 on an unlearned skill with no experience
  // ends at level 3 with 50 left.
  if (gain > 0 && level == 0) level = 1;
  // The sum is widened to 64 bits first, because two large ints could overflow.
  CarryLevels(level, static_cast<int64_t>(exp) + gain, exp);
  // A type without a catalogue entry (maxLevel -1) is left uncapped rather than made negative.
  if (maxLevel > 0 && level >= maxLevel) {
    level = maxLevel;
    exp = 0;
  }
}

void SkillInfo::NormalizeLevel(int maxLevel) {
  // The experience is passed by value as well as by reference, so writing the remainder cannot
  // disturb the calculation.
  if (CarryLevels(level, exp, exp) > 0 && maxLevel > 0 && level >= maxLevel) {
    level = maxLevel;
    exp = 0;
  }
}
