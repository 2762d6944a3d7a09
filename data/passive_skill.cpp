/*
 * Turns a skill type into its level limit, its table of powers and its display text, all taken
 * from one constant table. The constructor takes what it needs from the matching row, so later
 * power lookups use only the object's own table and level, while the text lookup goes back to the
 * row. A type without a row gives an empty result, not an error.
 */
#include "data/passive_skill.h"

#include <array>

#include "data/template_manager.h"

namespace {

// Power at level L is base + step * (L - 1), in single precision.
struct PassiveSkillRow {
  PassiveSkillType type;
  int maxLevel;
  float base;
  float step;
  int explainText;
};

// At its top level of 10, ignoreEMP has 20 - 9 = 11; addSpeed at level 20 has 0.25 + 0.25 * 19 =
// 5.
constexpr std::array<PassiveSkillRow, kPassiveSkillCount> kRows{{
    {PassiveSkillType::dualShot, 20, 1.f, 1.f, 30},
    {PassiveSkillType::ignoreEMP, 10, 20.f, -1.f, 5},  // a higher level leaves less of the effect
    {PassiveSkillType::ignoreHacking, 10, 20.f, -1.f, 5},
    {PassiveSkillType::ignoreMissile, 10, 20.f, -1.f, 5},
    {PassiveSkillType::autoRepair, 50, 4.f, 2.f, 34},
    {PassiveSkillType::ampBullet, 50, 1.f, 1.f, 42},
    {PassiveSkillType::ampPlasma, 50, 1.f, 1.f, 43},
    {PassiveSkillType::ampExplosion, 50, 1.f, 1.f, 44},
    {PassiveSkillType::subBullet, 50, 1.f, 1.f, 45},
    {PassiveSkillType::subPlasma, 50, 1.f, 1.f, 46},
    {PassiveSkillType::subExplosion, 50, 1.f, 1.f, 47},
    {PassiveSkillType::addSpeed, 20, 0.25f, 0.25f, 48},
    {PassiveSkillType::addMagazine, 50, 10.f, 10.f, 49},
    {PassiveSkillType::addMissile, 8, 2.f, 1.f, 36},
    {PassiveSkillType::addMine, 8, 2.f, 1.f, 37},
    {PassiveSkillType::addAirbeam, 4, 2.f, 1.f, 38},
    {PassiveSkillType::addDuration, 100, 100.f, 100.f, 39},
}};

const PassiveSkillRow* FindRow(PassiveSkillType type) {
  for (const auto& row : kRows) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

// The level stays 0 here, so the power reads as 0 until a caller sets one.
PassiveSkill::PassiveSkill(PassiveSkillType type) : skillIndex(type) {
  const PassiveSkillRow* row = FindRow(type);
  if (!row) return;
  maxLevel = row->maxLevel;
  skillPower = MakeSkillPowerTable(maxLevel, row->base, row->step);
}

float PassiveSkill::GetSkillPower() const { return SkillPowerAtLevel(skillPower, level); }

std::string PassiveSkill::GetSkillPowerExplain(PassiveSkillType type) {
  const PassiveSkillRow* row = FindRow(type);
  if (!row) return {};
  return TemplateManager::instance().GetText(row->explainText);
}
