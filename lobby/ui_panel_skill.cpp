/*
 * Fills the skill cards from the game data and keeps the main unit's equipped list in step with
 * them. ReloadAllSkillInfoList gives each card its skill, ReloadEquipState copies the saved choice
 * into the cards, and ReloadEquipActiveSkillSlot goes the other way, rebuilding the saved list and
 * the short-cut icons from the cards. The card lists are collected once and shared by these
 * methods. Equip methods do nothing while the lobby has no main unit with save data.
 */
#include "lobby/ui_panel_skill.h"

#include <algorithm>

#include "battle/ui_skill_icon.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "lobby/lobby_text.h"
#include "lobby/ui_active_skill.h"
#include "lobby/ui_passive_skill.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(UIPanelSkill) {
  t.Field("lobbyScene", &UIPanelSkill::lobbyScene)
      .Field("skillTogle", &UIPanelSkill::skillTogle)
      .Field("skillPanel", &UIPanelSkill::skillPanel)
      .Field("skillSlot", &UIPanelSkill::skillSlot)
      .Field("localStringList", &UIPanelSkill::localStringList)
      .Field("activeAniEffect", &UIPanelSkill::activeAniEffect)
      .Field("passiveAniEffect", &UIPanelSkill::passiveAniEffect)
      .Field("activeSkillRect", &UIPanelSkill::activeSkillRect)
      .Field("passiveSkillRect", &UIPanelSkill::passiveSkillRect);
  t.Method("ReloadAllSkillInfoList", &UIPanelSkill::ReloadAllSkillInfoList);
  t.Method("ResetFirstToggle", &UIPanelSkill::ResetFirstToggle);
  t.Method("SelectSkillTypeToggle", &UIPanelSkill::SelectSkillTypeToggle);
  t.Method("GoToCurrentEquipSkill", &UIPanelSkill::GoToCurrentEquipSkill);
}

namespace {
void Play(const engine::Ref<engine::UIPlayEffect>& e) {
  if (engine::UIPlayEffect* p = e.get()) p->Play();
}
// The object that holds the cards: the scroll rect's content, or the scroll rect's own object when
// it has no content. Null only without a scroll rect.
engine::SceneObject* ContentOf(const engine::Ref<engine::ScrollRect>& rect) {
  engine::ScrollRect* s = rect.get();
  if (!s) return nullptr;
  if (engine::RectTransform* c = s->content.get()) return c->gameObject();
  return s->gameObject();
}
}  // namespace

void UIPanelSkill::Awake() {
  CollectCards();
  ChangeLocalString();
  ReloadAllSkillInfoList();
}

void UIPanelSkill::CollectCards() {
  // Reloading also calls this, so the cards are there even if a reload comes before Awake. Cards
  // added to the scene later are not picked up.
  if (m_collected) return;
  m_collected = true;
  uiActiveSkillList.clear();
  uiPassiveSkillList.clear();
  if (engine::SceneObject* content = ContentOf(activeSkillRect)) {
    for (UIActiveSkill* card : content->GetComponentsInChildren<UIActiveSkill>(true)) {
      card->uiPanelSkill = this;
      uiActiveSkillList.emplace_back(card);
    }
  }
  if (engine::SceneObject* content = ContentOf(passiveSkillRect)) {
    for (UIPassiveSkill* card : content->GetComponentsInChildren<UIPassiveSkill>(true))
      uiPassiveSkillList.emplace_back(card);
  }
}

void UIPanelSkill::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  if (!localStringList.empty()) lobby_text::Set(localStringList[0].get(), texts.GetText(80, "액티브 스킬"));
  if (localStringList.size() > 1) lobby_text::Set(localStringList[1].get(), texts.GetText(81, "패시브 스킬"));
  // The cards get their new texts through a reload, as a passive card rewrites its texts in
  // UpdateSkillInfo. It is skipped while the panel is not visible.
  if (gameObject()->activeInHierarchy()) ReloadAllSkillInfoList();
}

void UIPanelSkill::ReloadAllSkillInfoList() {
  CollectCards();
  GameData& data = GameDataManager::instance().gameData;
  const auto& active = data.GetActiveSkillList();
  const auto& passive = data.GetPassiveSkillList();
  activeSkillCount = 0;
  for (size_t i = 0; i < uiActiveSkillList.size(); ++i) {
    UIActiveSkill* card = uiActiveSkillList[i].get();
    if (!card) continue;
    // Cards and skills are paired by position. A card past the end of the list or facing a null
    // entry is hidden, and skills beyond the last card are not shown.
    const bool shown = i < active.size() && active[i];
    lobby_text::Show(card->gameObject(), shown);
    if (!shown) continue;
    card->UpdateSkillInfo(active[i]);
    // GoToCurrentEquipSkill divides by this count, so it has to match the cards visible in the
    // list.
    ++activeSkillCount;
  }
  for (size_t i = 0; i < uiPassiveSkillList.size(); ++i) {
    UIPassiveSkill* card = uiPassiveSkillList[i].get();
    if (!card) continue;
    const bool shown = i < passive.size() && passive[i];
    lobby_text::Show(card->gameObject(), shown);
    if (shown) card->UpdateSkillInfo(passive[i]);
  }
}

// Looked up on each call, so a change of the main unit is followed. Null when the lobby, the unit
// or its save data is missing.
UnitSaveData* UIPanelSkill::MainSaveData() const {
  LobbyScene* lobby = lobbyScene.get();
  Unit* unit = lobby ? lobby->mainUnit.get() : nullptr;
  return unit ? unit->unitSaveData.get() : nullptr;
}

int UIPanelSkill::GetShortCutSkillCount() const {
  const UnitSaveData* save = MainSaveData();
  return save ? static_cast<int>(save->equipActiveSkillList.size()) : 0;
}

void UIPanelSkill::ReloadEquipState() {
  const UnitSaveData* save = MainSaveData();
  if (!save) return;
  const auto& equipped = save->equipActiveSkillList;
  for (const auto& ref : uiActiveSkillList) {
    UIActiveSkill* card = ref.get();
    // A locked card stays locked even if the saved list names its skill.
    if (!card || card->equipState == SkillEquipState::locked) continue;
    const auto type = static_cast<ActiveSkillType>(card->skillType());
    const bool on = std::find(equipped.begin(), equipped.end(), type) != equipped.end();
    // The basic attack keeps the state it has, whether or not the list holds it, but its display
    // is still refreshed below.
    if (!card->isBasicAttack()) card->equipState = on ? SkillEquipState::equiped : SkillEquipState::useable;
    card->UpdateEquipState();
  }
}

void UIPanelSkill::ReloadEquipActiveSkillSlot() {
  UnitSaveData* save = MainSaveData();
  if (!save) return;
  auto& list = save->equipActiveSkillList;
  // The unit's own list is rewritten in place, in card order, so the cards must already carry the
  // right states when this runs.
  list.clear();
  for (const auto& ref : uiActiveSkillList) {
    UIActiveSkill* card = ref.get();
    if (!card || !card->gameObject()->activeSelf()) continue;
    if (card->equipState != SkillEquipState::equiped) continue;
    // Equipped cards after the fifth are left out of the list.
    if (static_cast<int>(list.size()) >= kMaxEquipSkills) break;
    // The slot index is the size before the push, so it equals the skill's position in the list.
    card->SetEquipSlotIndex(static_cast<int>(list.size()));
    list.push_back(static_cast<ActiveSkillType>(card->skillType()));
  }
  for (size_t i = 0; i < skillSlot.size(); ++i) {
    UISkillShortCut* slot = skillSlot[i].get();
    if (!slot) continue;
    // Entry 0, the first equipped card, has no icon, so slot i shows entry i + 1. With three
    // entries, slots 0 and 1 show entries 1 and 2 and the others are hidden.
    const bool shown = list.size() > i + 1;
    lobby_text::Show(slot->gameObject(), shown);
    if (shown) slot->SetSkillShortCut(list[i + 1]);
  }
}

void UIPanelSkill::SelectSkillTypeToggle(int index) {
  if (index < 0 || index >= static_cast<int>(skillTogle.size())) return;
  engine::Toggle* toggle = skillTogle[static_cast<size_t>(index)].get();
  // A call for a toggle that is off is ignored, so the tab losing the selection neither clicks nor
  // switches the panels.
  if (!toggle || !toggle->isOn) return;
  SoundManager::instance()->PlayEffect("se_click_01");
  const bool active = index == 0;
  if (!skillPanel.empty()) lobby_text::Show(skillPanel[0].get(), active);
  if (skillPanel.size() > 1) lobby_text::Show(skillPanel[1].get(), !active);
  if (active) {
    Play(activeAniEffect);
    for (const auto& card : uiActiveSkillList)
      if (UIActiveSkill* c = card.get()) c->PlayAniEffect();
  } else {
    Play(passiveAniEffect);
  }
}

void UIPanelSkill::ResetFirstToggle() {
  // This must come before the slots are rebuilt: the other way round, the saved list would be
  // cleared and refilled from outdated card states.
  ReloadEquipState();
  ReloadEquipActiveSkillSlot();
  engine::Toggle* first = skillTogle.empty() ? nullptr : skillTogle[0].get();
  // With the active tab already on there is nothing to switch, so its animations are started here.
  if (first && first->isOn) {
    Play(activeAniEffect);
    for (const auto& card : uiActiveSkillList)
      if (UIActiveSkill* c = card.get()) c->PlayAniEffect();
  } else if (first) {
    first->SetIsOn(true);
  }
  if (engine::ScrollRect* rect = activeSkillRect.get()) rect->setHorizontalNormalizedPosition(0.f);
}

void UIPanelSkill::GoToCurrentEquipSkill(int index) {
  SoundManager::instance()->PlayEffect("se_click_02");
  int shown = 0;
  int equipped = 0;
  float target = 0.f;
  // Counts the visible cards before the index-th equipped one. If there are fewer equipped cards,
  // the target stays 0 and the list goes to its start.
  for (const auto& ref : uiActiveSkillList) {
    UIActiveSkill* card = ref.get();
    if (!card || !card->gameObject()->activeSelf()) continue;
    if (card->equipState == SkillEquipState::equiped) {
      // The position runs from 0 at the first card to 1 at the last: with 9 cards shown, one that
      // has 4 before it gives 4 / 8 = 0.5.
      if (equipped == index) {
        // With one card or none there is nothing to scroll: the start.
        if (activeSkillCount > 1) target = static_cast<float>(shown) / static_cast<float>(activeSkillCount - 1);
        break;
      }
      ++equipped;
    }
    ++shown;
  }
  if (engine::ScrollRect* rect = activeSkillRect.get()) rect->setHorizontalNormalizedPosition(target);
}
