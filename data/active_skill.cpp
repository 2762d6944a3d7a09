/*
 * Keeps the balance figures of the active skills in one constant table and builds catalogue
 * entries from it. The constructor looks up the row for a type and expands its base and step into
 * a per-level power table, which GetSkillPower reads at the entry's own level. The explanation
 * text comes straight from the row, so it needs no ActiveSkill object.
 */
#include "data/active_skill.h"

#include <array>

#include "data/template_manager.h"

namespace {

// Power at level L is base + step * (L - 1), in single precision.
struct ActiveSkillRow {
  ActiveSkillType type;
  int maxLevel;
  float rechargeTime;
  float base;
  float step;
  int explainText;
  const char* explainDesc;
};

// Missile, for example, has power 40 at level 1 and 40 + 4 * 19 = 116 at its top level 20.
constexpr std::array<ActiveSkillRow, kActiveSkillCount> kRows{{
    {ActiveSkillType::gunshot, 20, 0.f, 0.f, 1.f, 30, "추가공격력"},
    {ActiveSkillType::swing, 20, 0.f, 0.f, 4.f, 31, "추가근접공격력"},
    {ActiveSkillType::guard, 20, 0.f, 300.f, 100.f, 32, "방어한도"},
    {ActiveSkillType::avoid, 10, 12.f, 3.f, 1.f, 40, "회피기동횟수"},
    {ActiveSkillType::dash, 10, 12.f, 3.f, 1.f, 33, "지속시간"},
    {ActiveSkillType::emp, 40, 18.f, 20.f, 0.25f, 35, "효과범위"},
    {ActiveSkillType::hacking, 40, 12.f, 20.f, 0.25f, 35, "효과범위"},
    {ActiveSkillType::missile, 20, 12.f, 40.f, 4.f, 57, "미사일"},
    {ActiveSkillType::protect, 20, 15.f, 3.f, 0.3f, 33, "지속시간"},
    {ActiveSkillType::repair, 40, 15.f, 40.f, 10.f, 34, "수리"},
    {ActiveSkillType::setMine, 20, 15.f, 80.f, 8.f, 59, "지뢰"},
    {ActiveSkillType::airBeam, 20, 15.f, 4.f, 1.f, 58, "에어빔"},
    {ActiveSkillType::powerUp, 20, 15.f, 5.f, 0.3f, 33, "지속시간"},
    {ActiveSkillType::infiAmmo, 10, 15.f, 5.f, 0.5f, 33, "지속시간"},
}};

const ActiveSkillRow* FindRow(ActiveSkillType type) {
  // Matching is by type, so the order of the rows does not matter.
  for (const auto& row : kRows) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

ActiveSkill::ActiveSkill(ActiveSkillType type) : skillIndex(type) {
  const ActiveSkillRow* row = FindRow(type);
  // An unlisted type keeps its skillIndex, but max level stays 0 and the power table empty.
  if (!row) return;
  maxLevel = row->maxLevel;
  rechargeTime = row->rechargeTime;
  skillPower = MakeSkillPowerTable(maxLevel, row->base, row->step);
}

float ActiveSkill::GetSkillPower() const { return SkillPowerAtLevel(skillPower, level); }

std::string ActiveSkill::GetSkillPowerExplain(ActiveSkillType type) {
  const ActiveSkillRow* row = FindRow(type);
  if (!row) return {};
  return TemplateManager::instance().GetText(row->explainText, row->explainDesc);
}
