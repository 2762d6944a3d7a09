/*
 * Fills one skill row from an active or a passive skill record: it switches the icon, looks the
 * name up by skill index and writes level and experience as text and gauge. Both update methods
 * write to the same widgets, so a row can change kind between calls. Widgets that are not set are
 * skipped, and a null record leaves the row as it was.
 */
#include "lobby/ui_skill_simple_info.h"

#include <fmt/format.h>

#include "data/active_skill.h"
#include "data/passive_skill.h"
#include "data/skill_info.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"

namespace {
constexpr const char* kIconAtlas = "AtlasSprite/BattleUI";
// Added to the skill's enum value to give the name's text index: active value 3 reads text 310003,
// so renumbering the enum shifts the names.
constexpr int kActiveNameBase = 310000;
constexpr int kPassiveNameBase = 320000;
}  // namespace

void UISkillSimpleInfo::ShowIcon(int index) {
  for (size_t i = 0; i < skillIcon.size(); ++i)
    if (engine::Image* icon = skillIcon[i].get()) icon->gameObject()->SetActive(static_cast<int>(i) == index);
}

void UISkillSimpleInfo::ShowLevel(int level, int exp) {
  if (expValue) expValue->setText(fmt::format("Lv {:02}. {}/{}", level, exp, SkillInfo::kExpPerLevel));
  // The casts keep the fraction; integer division would give 0 until the level is full.
  if (expGauge) expGauge->setFillAmount(static_cast<float>(exp) / static_cast<float>(SkillInfo::kExpPerLevel));
}

void UISkillSimpleInfo::UpdateActiveSkillInfo(const ActiveSkill* info) {
  if (!info) return;
  isActiveSkill = true;
  ShowIcon(0);
  if (!skillIcon.empty() && skillIcon[0]) skillIcon[0]->SetSprite(kIconAtlas, SkillInfo::GetSkillIconImageName(info->skillIndex));
  const int index = static_cast<int>(info->skillIndex);
  if (skillName) skillName->setText(TemplateManager::instance().GetText(kActiveNameBase + index));
  ShowLevel(info->level, info->curExp);
}

void UISkillSimpleInfo::UpdatePassiveSkillInfo(const PassiveSkill* info) {
  if (!info) return;
  isActiveSkill = false;
  ShowIcon(1);
  const int index = static_cast<int>(info->skillIndex);
  if (skillName) skillName->setText(TemplateManager::instance().GetText(kPassiveNameBase + index));
  ShowLevel(info->level, info->curExp);
}

ENGINE_REGISTER_COMPONENT(UISkillSimpleInfo) {
  t.Field("isActiveSkill", &UISkillSimpleInfo::isActiveSkill)
      .Field("skillIcon", &UISkillSimpleInfo::skillIcon)
      .Field("expGauge", &UISkillSimpleInfo::expGauge)
      .Field("skillName", &UISkillSimpleInfo::skillName)
      .Field("expValue", &UISkillSimpleInfo::expValue);
}
