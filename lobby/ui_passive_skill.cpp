/*
 * Shows one passive skill on its card. UpdateSkillInfo keeps the entry and writes the numbers, and
 * ChangeLocalString writes the texts from the kept entry, so it can also run alone when the
 * language changes.
 */
#include "lobby/ui_passive_skill.h"

#include "data/game_data_manager.h"
#include "data/passive_skill.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_text.h"

ENGINE_REGISTER_COMPONENT(UIPassiveSkill) {
  t.Field("expGuage", &UIPassiveSkill::expGuage)
      .Field("lvText", &UIPassiveSkill::lvText)
      .Field("expValue", &UIPassiveSkill::expValue)
      .Field("skillName", &UIPassiveSkill::skillName)
      .Field("skillExplain", &UIPassiveSkill::skillExplain)
      .Field("equipBonus", &UIPassiveSkill::equipBonus)
      .Field("lockObj", &UIPassiveSkill::lockObj);
}

void UIPassiveSkill::UpdateSkillInfo(const SkillInfoPtr& info) {
  if (!info) return;
  // Kept before ChangeLocalString runs, which reads it.
  currentSkillInfo = info;
  // Works on the shared entry itself, not a copy, and comes first because level and experience are
  // read from it below.
  info->NormalizeLevel(GameDataManager::instance().gameTempData.GetPassiveSkillMaxLevel(info->skillIndex));
  lobby_text::Set(lvText.get(), lobby_text::Level(info->level, true));
  lobby_text::Set(expValue.get(), lobby_text::Exp(info->exp));
  // A full gauge is 100 experience, so 35 gives 0.35.
  if (engine::Image* gauge = expGuage.get()) gauge->setFillAmount(static_cast<float>(info->exp) / 100.f);
  ChangeLocalString();
  lobby_text::Show(lockObj.get(), info->level <= 0);
}

void UIPassiveSkill::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  const int type = currentSkillInfo ? currentSkillInfo->skillIndex : 0;
  const int level = currentSkillInfo ? currentSkillInfo->level : 0;
  // Ids are a base plus the skill index: index 4 reads 320004 and 321004.
  lobby_text::Set(skillName.get(), texts.GetText(320000 + type, "passive skill name"));
  lobby_text::SetWrapped(skillExplain.get(), texts.GetText(321000 + type, "passive skill explain"));
  const float power = GameDataManager::instance().gameTempData.GetPassiveSkillPower(type, level);
  // Blank up to level 0, the same limit at which the lock is shown.
  lobby_text::Set(equipBonus.get(),
                  level <= 0 ? std::string()
                             : lobby_text::Format(PassiveSkill::GetSkillPowerExplain(static_cast<PassiveSkillType>(type)),
                                                  lobby_text::Number(power)));
}
