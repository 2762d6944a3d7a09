/*
 * Builds the skill catalogue once in the constructor and serves look-ups on it and on the list of
 * opponents. The public skill queries go through FindActive or FindPassive, which search by type
 * number, and replace a missing entry with a neutral value, so callers need no null check.
 */
#include "data/game_temp_data.h"

GameTempData::GameTempData() {
  // Type numbers start at 1, and max is the exclusive end.
  for (int t = 1; t < static_cast<int>(ActiveSkillType::max); ++t) {
    all_activeSkillList.emplace_back(static_cast<ActiveSkillType>(t));
  }
  for (int t = 1; t < static_cast<int>(PassiveSkillType::max); ++t) {
    all_passiveSkillList.emplace_back(static_cast<PassiveSkillType>(t));
  }
}

ArenaUserDetailInfoPtr GameTempData::GetArenaUserDetailInfo(int index) const {
  if (index < 0 || index >= GetArenaUserListCount()) return nullptr;
  return enemyList[static_cast<size_t>(index)];
}

ArenaUserDetailInfoPtr GameTempData::GetArenaUserDetailInfo(const std::string& nickname) const {
  for (const ArenaUserDetailInfoPtr& info : enemyList) {
    // Null entries are skipped; the comparison is case-sensitive.
    if (info && info->simpleInfo.userName == nickname) return info;
  }
  return nullptr;
}

const ActiveSkill* GameTempData::FindActive(int skillIndex) const {
  for (const ActiveSkill& s : all_activeSkillList) {
    // The pointer refers into the vector, so it is valid only until the catalogue list is changed.
    if (static_cast<int>(s.skillIndex) == skillIndex) return &s;
  }
  return nullptr;
}

const PassiveSkill* GameTempData::FindPassive(int skillIndex) const {
  for (const PassiveSkill& s : all_passiveSkillList) {
    if (static_cast<int>(s.skillIndex) == skillIndex) return &s;
  }
  return nullptr;
}

int GameTempData::GetActiveSkillMaxLevel(int skillIndex) const {
  const ActiveSkill* s = FindActive(skillIndex);
  return s ? s->maxLevel : -1;
}

int GameTempData::GetPassiveSkillMaxLevel(int skillIndex) const {
  const PassiveSkill* s = FindPassive(skillIndex);
  return s ? s->maxLevel : -1;
}

float GameTempData::GetActiveSkillPower(int skillIndex, int level) const {
  const ActiveSkill* s = FindActive(skillIndex);
  // The level belongs to the caller, not to the catalogue entry, which stays at 0. Missile at
  // level 3 gives 40 + 4 * 2 = 48.
  return s ? SkillPowerAtLevel(s->skillPower, level) : 0.f;
}

float GameTempData::GetPassiveSkillPower(int skillIndex, int level) const {
  const PassiveSkill* s = FindPassive(skillIndex);
  return s ? SkillPowerAtLevel(s->skillPower, level) : 0.f;
}

float GameTempData::GetActiveSkillRechargeTime(int skillIndex) const {
  const ActiveSkill* s = FindActive(skillIndex);
  return s ? s->rechargeTime : 0.f;
}
