#include "lobby/ui_item_info.h"

#include <fmt/format.h>

#include "data/template_manager.h"

std::string UIItemInfo::GetItemParamInfoString(const InvenDataPtr& item) {
  if (!item) return {};
  struct Line {
    int32_t ParamData::*field;
    int text;
  };
  static constexpr Line kLines[] = {
      {&ParamData::durability, 10},   {&ParamData::weight, 11},       {&ParamData::moveSpeed, 12},
      {&ParamData::magazineCapacity, 13}, {&ParamData::bulletAtt, 14}, {&ParamData::explosionAtt, 15},
      {&ParamData::plasmaAtt, 16},    {&ParamData::meleeDmg, 23},     {&ParamData::bulletDef, 17},
      {&ParamData::explosionDef, 18}, {&ParamData::plasmaDef, 19}};
  const TemplateManager& texts = TemplateManager::instance();
  std::string out;
  for (const Line& l : kLines) {
    const int base = item->paramData.*l.field;
    if (base <= 0) continue;
    const int bonus = item->addParamData.*l.field;
    out += fmt::format("{} +{}", texts.GetText(l.text, "param"), base + bonus);
    if (bonus > 0) out += fmt::format("(+{})", bonus);
    out += "\n";
  }
  return out;
}
