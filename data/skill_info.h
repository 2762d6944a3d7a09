#pragma once
// One learned-skill entry of the player, kept in the game data for every active and passive skill.
#include <memory>
#include <string>

#include "data/skill_types.h"

class SkillInfo {
 public:
  // Every level costs this much experience.
  static constexpr int kExpPerLevel = 100;

  SkillInfo() = default;
  SkillInfo(int skillIndex, int level, int exp) : skillIndex(skillIndex), level(level), exp(exp) {}

  // Sprite name in the battle interface atlas; empty outside gunshot..infiAmmo.
  static std::string GetSkillIconImageName(ActiveSkillType type);

  // Grants experience: a skill at level 0 is unlocked first, every 100 experience is a level,
  // and a skill that reaches maxLevel stays there with 0 experience.
  void AddExp(int gain, int maxLevel);
  // Turns stored experience into levels without granting any; the cap applies only when a level
  // was added. The skill panel does this whenever it shows an entry.
  void NormalizeLevel(int maxLevel);

  bool operator==(const SkillInfo&) const = default;

  int skillIndex = 0;  // an ActiveSkillType or PassiveSkillType value, by the list it is in
  int level = 0;       // 0 = not learned
  int exp = 0;         // towards the next level
};

// Entries are shared: the arena snapshot holds the same entries as the player's lists.
using SkillInfoPtr = std::shared_ptr<SkillInfo>;
