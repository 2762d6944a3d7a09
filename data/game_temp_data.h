#pragma once
// Data that lives only while the application runs: the skill catalogue, the opponents fetched from
// the arena server and the mode of the next battle. Never saved.
#include <string>
#include <vector>

#include "data/active_skill.h"
#include "data/arena_user_detail_info.h"
#include "data/battle_type.h"
#include "data/passive_skill.h"

class GameTempData {
 public:
  // Builds the catalogue: one entry per active type 1..14 and passive type 1..17, at level 0.
  GameTempData();

  int GetArenaUserListCount() const { return static_cast<int>(enemyList.size()); }
  // None for an index outside the list.
  ArenaUserDetailInfoPtr GetArenaUserDetailInfo(int index) const;
  // The first opponent with that exact user name, or none.
  ArenaUserDetailInfoPtr GetArenaUserDetailInfo(const std::string& nickname) const;

  // Catalogue look-ups. Max level -1 and power or recharge 0 for a type not in the catalogue;
  // power 0 for a level outside 1..maxLevel.
  int GetActiveSkillMaxLevel(int skillIndex) const;
  int GetPassiveSkillMaxLevel(int skillIndex) const;
  float GetActiveSkillPower(int skillIndex, int level) const;
  float GetPassiveSkillPower(int skillIndex, int level) const;
  float GetActiveSkillRechargeTime(int skillIndex) const;

  int ranking_all = 0;
  BattleType nextBattleType = BattleType::ranking;
  std::vector<ActiveSkill> all_activeSkillList;
  std::vector<PassiveSkill> all_passiveSkillList;
  std::vector<ArenaUserDetailInfoPtr> enemyList;
  ArenaUserDetailInfoPtr targetUnitInfo;

 private:
  const ActiveSkill* FindActive(int skillIndex) const;
  const PassiveSkill* FindPassive(int skillIndex) const;
};
