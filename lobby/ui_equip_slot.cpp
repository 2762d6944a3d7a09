/*
 * One equipment slot of the assembly panel: SetInvenData stores the item and shows its icon, and a
 * press hands that item and the slot's part type to the panel and makes this the panel's current
 * slot.
 */
#include "lobby/ui_equip_slot.h"

#include "core/sound_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/ui_panel_assembly.h"
#include "units/unit.h"

namespace {
constexpr const char* kIconAtlas = "AtlasSprite/BattleUI";
// The slot names follow PartsType: head (1) .. weapon_sword (8).
constexpr int kTextSlotNameFirst = 7400;
}  // namespace

void UIEquipSlot::Awake() {
  if (!thisButton) thisButton = GetComponent<engine::Button>();
}

void UIEquipSlot::SetInvenData(const InvenDataPtr& item) {
  invenData = item;
  // An empty slot still stores what it was given, but hides the icon and marks nothing as
  // equipped.
  if (!item || item->partsType == PartsType::none) {
    if (iconImage) iconImage->setEnabled(false);
    return;
  }
  // The item is marked for the main unit's mech slot, with 2 for the weapon_sub slot and 1 for the
  // others. With no panel or unit the mark is skipped and the icon still set.
  if (Unit* unit = uiPanelAssembly ? hangar::MainUnit(uiPanelAssembly->lobbyScene.get()) : nullptr)
    item->SetEquipItemState(unit->customMechSlot, equipPartsType == PartsType::weapon_sub ? 2 : 1);
  if (iconImage) {
    iconImage->SetSprite(kIconAtlas, item->iconFileName);
    iconImage->setEnabled(true);
  }
}

void UIEquipSlot::SelectEquipSlot() {
  if (!uiPanelAssembly) return;
  UIPanelAssembly& panel = *uiPanelAssembly;
  panel.ResetEquipSlot();
  panel.SelectPartsAction(invenData, equipPartsType);
  // Set only after SelectPartsAction returns, so during that call currentSlot does not yet name
  // this slot through this line.
  panel.currentSlot = this;
  if (thisButton) thisButton->setInteractable(false);
  SoundManager::instance()->PlayEffect("se_click_01");
}

void UIEquipSlot::ChangeLocalString() {
  const int type = static_cast<int>(equipPartsType);
  // Type 1 reads text 7400 and type 8 reads 7407; a type outside that range leaves the label
  // unchanged.
  if (slotName && type >= 1 && type <= 8) slotName->setText(TemplateManager::instance().GetText(kTextSlotNameFirst + type - 1, "슬롯"));
}

ENGINE_REGISTER_COMPONENT(UIEquipSlot) {
  t.Field("uiPanelAssembly", &UIEquipSlot::uiPanelAssembly);
  t.Field("iconImage", &UIEquipSlot::iconImage);
  t.Field("thisButton", &UIEquipSlot::thisButton);
  t.Field("slotName", &UIEquipSlot::slotName);
  t.Field("equipPartsType", &UIEquipSlot::equipPartsType);
  t.Method("SelectEquipSlot", &UIEquipSlot::SelectEquipSlot);
}
