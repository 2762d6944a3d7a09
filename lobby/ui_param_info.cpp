/*
 * Fills the parameter rows from a unit's own, added and level parameters. UpdateParamInfo first
 * works out value and bonus for the whole table, then writes them out. Labels, values and bonuses
 * are separate lists tied together only by the row index.
 */
#include "lobby/ui_param_info.h"

#include <algorithm>
#include <string>

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "units/unit.h"

namespace {

// A list may be shorter than kRows: a row past its end gives null, just as an empty reference
// does, and is skipped. The row must not be negative.
engine::Text* Row(const std::vector<engine::Ref<engine::Text>>& list, int row) {
  return row < static_cast<int>(list.size()) ? list[static_cast<size_t>(row)].get() : nullptr;
}

std::string Bonus(int value) { return "(+ " + std::to_string(value) + ")"; }

}  // namespace

void UIParamInfo::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  // Text ids follow the row order, from 10 for row 0 to 26 for row 16, so moving a row means
  // moving its text too.
  for (int row = 0; row < kRows; ++row)
    if (engine::Text* t = Row(localText, row)) t->setText(texts.GetText(10 + row, "능력치 이름"));
}

void UIParamInfo::UpdateParamInfo(Unit* unit) {
  if (!unit) return;
  const ParamData& p = unit->paramData;
  const ParamData& a = unit->addParamData;
  const ParamData& l = unit->levelParamData;
  struct RowValue {
    int value;
    std::string bonus;
  };
  // The value already contains the bonus: 100 own, 20 added and 5 from the level show 125 with "(+
  // 20)". A negative addition lowers the value, while the limit at 0 leaves its bonus blank.
  const RowValue rows[kRows] = {
      {p.durability + a.durability + l.durability, Bonus(std::max(a.durability, 0))},
      {p.weight + a.weight, ""},
      {static_cast<int>(unit->GetMoveSpeed()), Bonus(std::max(a.moveSpeed, 0))},
      {p.magazineCapacity + a.magazineCapacity + l.magazineCapacity, Bonus(std::max(a.magazineCapacity, 0))},
      {p.bulletAtt + a.bulletAtt + l.bulletAtt, Bonus(std::max(a.bulletAtt, 0))},
      {p.explosionAtt + a.explosionAtt + l.explosionAtt, Bonus(std::max(a.explosionAtt, 0))},
      {p.plasmaAtt + a.plasmaAtt + l.plasmaAtt, Bonus(std::max(a.plasmaAtt, 0))},
      {p.bulletDef + a.bulletDef, ""},
      {p.explosionDef + a.explosionDef, ""},
      {p.plasmaDef + a.plasmaDef, ""},
      {p.missileDmg + a.missileDmg, ""},
      {p.airBeamDmg + a.airBeamDmg, ""},
      {p.mineDmg + a.mineDmg, ""},
      {p.meleeDmg + a.meleeDmg, Bonus(a.meleeDmg)},  // not limited at 0, as the sword's own bonus
      {p.empPow + a.empPow, ""},
      {p.hackingPow + a.hackingPow, ""},
      {p.repairPow + a.repairPow, ""},
  };
  for (int row = 0; row < kRows; ++row) {
    engine::Text* value = Row(paramValue, row);
    if (!value) continue;
    value->setText(std::to_string(rows[row].value));
    // Compares with the exact text Bonus makes for 0, so the two must change together. The empty
    // text also clears the bonus of the mech shown before.
    if (engine::Text* bonus = Row(addParamValue, row)) bonus->setText(rows[row].bonus == "(+ 0)" ? "" : rows[row].bonus);
  }
}

ENGINE_REGISTER_COMPONENT(UIParamInfo) {
  t.Field("lobbyScene", &UIParamInfo::lobbyScene);
  t.Field("localText", &UIParamInfo::localText);
  t.Field("paramValue", &UIParamInfo::paramValue);
  t.Field("addParamValue", &UIParamInfo::addParamValue);
  t.Method("ChangeLocalString", &UIParamInfo::ChangeLocalString);
}
