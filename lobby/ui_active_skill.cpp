/*
 * Fills one skill card from a game data entry and lets the player equip or release that skill.
 * UpdateSkillInfo comes first: it stores the entry, redraws the card and settles whether it is
 * locked. UpdateEquipState then draws the equip marks from equipState, and EquipAction flips that
 * state and has the panel reload its slots. The basic attack stands apart, fixed as equipped.
 */
#include "lobby/ui_active_skill.h"

#include "core/sound_manager.h"
#include "data/active_skill.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_text.h"
#include "lobby/ui_panel_skill.h"

namespace {
constexpr const char* kSkillAtlas = "AtlasSprite/BattleUI";
}

ENGINE_REGISTER_COMPONENT(UIActiveSkill) {
  t.Field("uiPanelSkill", &UIActiveSkill::uiPanelSkill)
      .Field("skillIcon", &UIActiveSkill::skillIcon)
      .Field("expGuage", &UIActiveSkill::expGuage)
      .Field("lvText", &UIActiveSkill::lvText)
      .Field("expValue", &UIActiveSkill::expValue)
      .Field("skillName", &UIActiveSkill::skillName)
      .Field("rechargeTime", &UIActiveSkill::rechargeTime)
      .Field("skillExplain", &UIActiveSkill::skillExplain)
      .Field("equipBonus", &UIActiveSkill::equipBonus)
      .Field("equipText", &UIActiveSkill::equipText)
      .Field("releaseText", &UIActiveSkill::releaseText)
      .Field("equipSlotIndex", &UIActiveSkill::equipSlotIndex)
      .Field("lockText", &UIActiveSkill::lockText)
      .Field("button", &UIActiveSkill::button)
      .Field("selectObj", &UIActiveSkill::selectObj)
      .Field("lockObj", &UIActiveSkill::lockObj);
  t.Method("EquipAction", &UIActiveSkill::EquipAction);
}

void UIActiveSkill::Start() {
  if (!aniEffect) aniEffect = GetComponent<engine::UIPlayEffect>();
}

// Leaves an ordinary unlocked card at useable without touching its equip marks or button; for
// those, equipState has to be set as wanted and UpdateEquipState called afterwards. A null entry
// leaves the card as it was.
void UIActiveSkill::UpdateSkillInfo(const SkillInfoPtr& info) {
  if (!info) return;
  currentSkillInfo = info;
  const GameTempData& temp = GameDataManager::instance().gameTempData;
  // Has to run before anything is drawn, since it can change the level and experience that the
  // labels, the gauge and the lock below are read from.
  info->NormalizeLevel(temp.GetActiveSkillMaxLevel(info->skillIndex));

  if (engine::Image* icon = skillIcon.get())
    icon->SetSprite(kSkillAtlas, SkillInfo::GetSkillIconImageName(static_cast<ActiveSkillType>(info->skillIndex)));
  lobby_text::Set(lvText.get(), lobby_text::Level(info->level));
  lobby_text::Set(expValue.get(), lobby_text::Exp(info->exp));
  // The gauge takes a fraction of the 100 points shown in the label, so 50 points fill it to 0.5.
  if (engine::Image* gauge = expGuage.get()) gauge->setFillAmount(static_cast<float>(info->exp) / 100.f);
  ChangeLocalString();
  lobby_text::Show(lockObj.get(), info->level <= 0);

  equipState = info->level <= 0 ? SkillEquipState::locked : SkillEquipState::useable;
  if (equipState == SkillEquipState::locked) {
    // The lock covers the card: no equip marks under it.
    lobby_text::Show(selectObj.get(), false);
    if (equipText) lobby_text::Show(equipText->gameObject(), false);
    if (releaseText) lobby_text::Show(releaseText->gameObject(), false);
  }
  // Comes after the lock case so that the basic attack ends up equipped whatever its level, with
  // its button off.
  if (isBasicAttack()) {
    equipState = SkillEquipState::equiped;
    if (engine::Button* b = button.get()) b->setInteractable(false);
    lobby_text::Show(selectObj.get(), true);
    if (equipText) lobby_text::Show(equipText->gameObject(), true);
    if (releaseText) lobby_text::Show(releaseText->gameObject(), false);
  }
}

// Also usable alone after a language change, as it reads everything from the stored entry. Without
// an entry the type falls back to 0 and the level to 0, which empties the bonus text.
void UIActiveSkill::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  const int type = skillType();
  const GameTempData& temp = GameDataManager::instance().gameTempData;
  const float recharge = temp.GetActiveSkillRechargeTime(type);
  // A skill with no recharge time gets an empty label instead of a zero.
  lobby_text::Set(rechargeTime.get(),
                  recharge <= 0.f ? std::string() : lobby_text::Format(texts.GetText(5, "재충전"), lobby_text::Number(recharge)));
  // Names and explanations sit in two parallel ranges of text ids: type 3 reads 310003 and 311003.
  lobby_text::Set(skillName.get(), texts.GetText(310000 + type, "skill name"));
  lobby_text::SetWrapped(skillExplain.get(), texts.GetText(311000 + type, "skill explain"));
  const int level = currentSkillInfo ? currentSkillInfo->level : 0;
  lobby_text::Set(equipBonus.get(),
                  level <= 0 ? std::string()
                             : lobby_text::Format(ActiveSkill::GetSkillPowerExplain(static_cast<ActiveSkillType>(type)),
                                                  lobby_text::Number(temp.GetActiveSkillPower(type, level))));
  lobby_text::Set(equipText.get(), isBasicAttack() ? texts.GetText(41, "기본 장착") : texts.GetText(6, "장착"));
  lobby_text::Set(releaseText.get(), texts.GetText(7, "해제"));
  lobby_text::Set(lockText.get(), texts.GetText(8, "잠겨있음"));
}

void UIActiveSkill::UpdateEquipState() {
  // Locked cards and the basic attack keep the marks UpdateSkillInfo gave them; going on would
  // hide the lock or turn the basic attack's button back on.
  if (isBasicAttack() || equipState == SkillEquipState::locked) return;
  const bool equipped = equipState == SkillEquipState::equiped;
  lobby_text::Show(selectObj.get(), equipped);
  lobby_text::Show(lockObj.get(), false);
  if (equipText) lobby_text::Show(equipText->gameObject(), !equipped);
  if (releaseText) lobby_text::Show(releaseText->gameObject(), equipped);
  if (engine::Button* b = button.get()) b->setInteractable(true);
}

void UIActiveSkill::EquipAction() {
  // The basic attack is always equipped; its button is off, and a call from elsewhere is ignored.
  if (equipState == SkillEquipState::locked || isBasicAttack()) return;
  UIPanelSkill* panel = uiPanelSkill.get();
  // The limit applies to equipping only: at a count of 4 one more skill goes through, at 5 the
  // press is refused without a sound. Releasing skips this test, so a full set can still be
  // changed.
  if (equipState == SkillEquipState::useable && panel && panel->GetShortCutSkillCount() > 4) return;
  SoundManager::instance()->PlayEffect("se_upgrade");
  equipState = equipState == SkillEquipState::useable ? SkillEquipState::equiped : SkillEquipState::useable;
  UpdateEquipState();
  // Told last, when the card's new state and marks are already in place.
  if (panel) panel->ReloadEquipActiveSkillSlot();
}

void UIActiveSkill::SetEquipSlotIndex(int index) { lobby_text::Set(equipSlotIndex.get(), std::to_string(index)); }

void UIActiveSkill::PlayAniEffect() {
  // Start does the same lookup; repeating it here covers a call that arrives before Start has run.
  if (!aniEffect) aniEffect = GetComponent<engine::UIPlayEffect>();
  if (engine::UIPlayEffect* e = aniEffect.get()) e->Play();
}
