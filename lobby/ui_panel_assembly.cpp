/*
 * Runs the editing of the turntable mech's slots. SelectPartsAction gathers the candidates for one
 * kind of part into partsInvenList, highlights the part and opens the item info view, which steps
 * through that same list. When an item is fitted or taken off, the view calls back into
 * CheckDualShotInvenSlot and then ResetEquipSlot. The unit is looked up through the lobby on each
 * call, and the methods that read the saved mech return early when there is no unit or it has no
 * save data.
 */
#include "lobby/ui_panel_assembly.h"

#include <algorithm>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_equip_slot.h"
#include "lobby/ui_item_info.h"
#include "lobby/ui_param_info.h"
#include "units/unit.h"
#include "units/weapons.h"

std::vector<UIEquipSlot*> UIPanelAssembly::Slots() const {
  std::vector<UIEquipSlot*> out;
  // Unset slots are left out, so callers can use the pointers without testing them. The list is
  // built anew on each call and does not own the slots.
  for (const auto& s : {slot_head, slot_body, slot_arms, slot_leg, slot_backpack, slot_weapon, slot_subWeapon, slot_sword})
    if (s) out.push_back(s.get());
  return out;
}

void UIPanelAssembly::ReloadEquipSlot() {
  Unit* unit = hangar::MainUnit(lobbyScene.get());
  if (!unit || !unit->unitSaveData) return;
  // Every item loses its mark for this set first, and the slots filled below mark the saved ones
  // again. Without this step an item that is no longer part of the saved mech would keep its mark.
  for (const InvenDataPtr& item : GameDataManager::instance().gameData.GetInvenItemList())
    if (item) item->SetEquipItemState(unit->customMechSlot, 0);
  UnitSaveData& save = *unit->unitSaveData;
  save.CheckNullEquipInvenData();
  if (slot_head) slot_head->SetInvenData(save.inven_head);
  if (slot_body) slot_body->SetInvenData(save.inven_body);
  if (slot_arms) slot_arms->SetInvenData(save.inven_arms);
  if (slot_leg) slot_leg->SetInvenData(save.inven_leg);
  if (slot_backpack) slot_backpack->SetInvenData(save.inven_backpack);
  if (slot_weapon) slot_weapon->SetInvenData(save.inven_weapon);
  if (slot_subWeapon) slot_subWeapon->SetInvenData(save.inven_subWeapon);
  if (slot_sword) slot_sword->SetInvenData(save.inven_sword);
}

void UIPanelAssembly::ResetEquipSlot() {
  for (auto& b : equipSlotList)
    if (b) b->setInteractable(true);
  for (UIEquipSlot* s : Slots())
    if (s->thisButton) s->thisButton->setInteractable(true);
  Unit* unit = hangar::MainUnit(lobbyScene.get());
  if (unit) unit->AllPartsSelectAction(false);
  if (uiParamInfo) uiParamInfo->UpdateParamInfo(unit);
  if (uiItemInfo) uiItemInfo->gameObject()->SetActive(false);
  currentSlot.reset();
}

void UIPanelAssembly::SelectPartsAction(const InvenDataPtr& curInvenData, PartsType equipPartsType) {
  Unit* unit = hangar::MainUnit(lobbyScene.get());
  if (!unit || !unit->unitSaveData) return;
  const UnitSaveData& save = *unit->unitSaveData;
  const std::vector<InvenDataPtr>& inven = GameDataManager::instance().gameData.GetInvenItemList();
  partsInvenList.clear();
  for (const InvenDataPtr& item : inven)
    if (item && item->partsType == equipPartsType) partsInvenList.push_back(item);
  // With the dual-shot skill and a main gun capable of it, the sub slot also offers dual-shot
  // items of other kinds. The fitted main gun is excluded, so one item cannot fill both slots.
  if (equipPartsType == PartsType::weapon_sub && unit->IsContainsPassiveSkill(PassiveSkillType::dualShot) &&
      save.inven_weapon && save.inven_weapon->isDualShotAble) {
    for (const InvenDataPtr& item : inven)
      if (item && item->isDualShotAble && item != save.inven_weapon) partsInvenList.push_back(item);
  }
  // The same rule from the other side: the gun now in the sub slot is not offered as the main gun.
  if (equipPartsType == PartsType::weapon_main && save.inven_subWeapon)
    std::erase(partsInvenList, save.inven_subWeapon);
  // The part is highlighted even if no candidate exists; only the info view is then left unopened.
  unit->PartsSelectAction(equipPartsType, true);
  if (partsInvenList.empty() || !uiItemInfo) return;
  // An empty slot passes no item, so the view opens on the first candidate. An item that is not
  // among the candidates is still shown, with its position taken as 0.
  InvenDataPtr shown = curInvenData ? curInvenData : partsInvenList.front();
  auto at = std::find(partsInvenList.begin(), partsInvenList.end(), shown);
  // Set before SetInvenData, whose redraw prints this index as the position in the list.
  uiItemInfo->currentIndex = at == partsInvenList.end() ? 0 : static_cast<int>(at - partsInvenList.begin());
  uiItemInfo->gameObject()->SetActive(true);
  uiItemInfo->SetInvenData(shown, equipPartsType);
  uiItemInfo->ShowAniEffect();
}

// Saving is left to the caller: EquipAction saves right after this call.
void UIPanelAssembly::CheckDualShotInvenSlot() {
  Unit* unit = hangar::MainUnit(lobbyScene.get());
  if (!unit || !unit->unitSaveData) return;
  UnitSaveData& save = *unit->unitSaveData;
  if (!save.inven_weapon || !save.inven_subWeapon) return;
  // Only a main gun without dual shot paired with a sub gun that has it goes on from here. A sub
  // gun that is not dual-shot able stays on with any main gun.
  if (save.inven_weapon->isDualShotAble || !save.inven_subWeapon->isDualShotAble) return;
  // The mark has to go while inven_subWeapon still points to the item, since the next line drops
  // that reference.
  save.inven_subWeapon->SetEquipItemState(unit->customMechSlot, 0);
  save.inven_subWeapon.reset();
  if (unit->_weapon_sub) engine::Destroy(unit->_weapon_sub->gameObject());
  unit->_weapon_sub.reset();
  // Recomputed only now, when neither the save data nor the unit holds the sub gun any more.
  unit->ResetParamData();
  if (slot_subWeapon) slot_subWeapon->SetInvenData(nullptr);
}

void UIPanelAssembly::UpdtatUnitParamInfo() {
  // An item can be marked for more than one set, so an upgrade may change units other than the one
  // on the turntable.
  for (Unit* u : hangar::SetUnits(lobbyScene.get())) u->ResetParamData();
  if (uiParamInfo) uiParamInfo->UpdateParamInfo(hangar::MainUnit(lobbyScene.get()));
}

void UIPanelAssembly::AllSelectPartsAction(bool isSelect) {
  if (Unit* unit = hangar::MainUnit(lobbyScene.get())) unit->AllPartsSelectAction(isSelect);
}

void UIPanelAssembly::ChangeLocalString() {
  for (UIEquipSlot* s : Slots()) s->ChangeLocalString();
  if (titleText) titleText->setText(TemplateManager::instance().GetText(61, "조립"));
  if (highlightLabel) highlightLabel->setText(TemplateManager::instance().GetText(7412, "전체 부위 강조"));
  if (uiParamInfo) uiParamInfo->ChangeLocalString();
  if (uiItemInfo) uiItemInfo->ChangeLocalString();
}

ENGINE_REGISTER_COMPONENT(UIPanelAssembly) {
  t.Field("lobbyScene", &UIPanelAssembly::lobbyScene);
  t.Field("equipSlotList", &UIPanelAssembly::equipSlotList);
  t.Field("slot_head", &UIPanelAssembly::slot_head);
  t.Field("slot_body", &UIPanelAssembly::slot_body);
  t.Field("slot_arms", &UIPanelAssembly::slot_arms);
  t.Field("slot_leg", &UIPanelAssembly::slot_leg);
  t.Field("slot_backpack", &UIPanelAssembly::slot_backpack);
  t.Field("slot_sword", &UIPanelAssembly::slot_sword);
  t.Field("slot_weapon", &UIPanelAssembly::slot_weapon);
  t.Field("slot_subWeapon", &UIPanelAssembly::slot_subWeapon);
  t.Field("uiItemInfo", &UIPanelAssembly::uiItemInfo);
  t.Field("uiParamInfo", &UIPanelAssembly::uiParamInfo);
  t.Field("titleText", &UIPanelAssembly::titleText);
  t.Field("highlightLabel", &UIPanelAssembly::highlightLabel);
  t.Method("ReloadEquipSlot", &UIPanelAssembly::ReloadEquipSlot);
  t.Method("ResetEquipSlot", &UIPanelAssembly::ResetEquipSlot);
  t.Method("AllSelectPartsAction", &UIPanelAssembly::AllSelectPartsAction);
  t.Method("ChangeLocalString", &UIPanelAssembly::ChangeLocalString);
}
