/*
 * Fills an inventory cell from an item and handles the cell's click. SetSimpleInvenSlot stores the
 * item and its panel, and the selection methods test what was stored, so a cell reacts only after
 * it has been filled. A click either toggles this cell or moves the panel's single selection here,
 * and in both modes the panel then shows the item's info.
 */
#include "lobby/ui_inven_slot.h"

#include "core/sound_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/ui_panel_management.h"

namespace {
constexpr const char* kIconAtlas = "AtlasSprite/BattleUI";
void Show(const engine::Ref<engine::SceneObject>& o, bool show) {
  if (o) o->SetActive(show);
}
}  // namespace

void UIInvenSlot::SetSimpleInvenSlot(const InvenDataPtr& item, UIPanelManagement* panel) {
  invenData = item;
  uiPanelManagement = panel;
  if (!item) {
    SetEmptySlot();
    return;
  }
  if (itemIcon) {
    itemIcon->SetSprite(kIconAtlas, item->iconFileName);
    itemIcon->setEnabled(true);
  }
  Show(equipObj, item->GetEquipState());
  Show(newGetObj, item->isNewGetItem);
}

void UIInvenSlot::SetEmptySlot() {
  invenData.reset();
  isSelect = false;
  if (itemIcon) {
    itemIcon->ClearSprite();
    itemIcon->setEnabled(false);
  }
  Show(selectionImage, false);
  Show(equipObj, false);
  Show(newGetObj, false);
}

void UIInvenSlot::SetSelectState(bool select) {
  if (!invenData) return;
  // A fitted item can never be chosen for a sale.
  isSelect = invenData->GetEquipState() ? false : select;
  // The frame follows isSelect, not the argument, so a request to select a fitted item leaves it
  // hidden.
  Show(selectionImage, isSelect);
}

void UIInvenSlot::SelectInvenSlot() {
  if (!invenData || !uiPanelManagement) return;
  SoundManager::instance()->PlayEffect("se_click_01");
  PlayAniEffect();
  UIPanelManagement& panel = *uiPanelManagement;
  if (panel.isMultiSelectMode) {
    SetSelectState(!isSelect);
  } else {
    // The old cell is cleared before this one is set. When both are the same cell, this order
    // leaves it selected.
    if (panel.currentInvenSlot) panel.currentInvenSlot->SetSelectState(false);
    panel.currentInvenSlot = this;
    SetSelectState(true);
  }
  panel.ShowItemInfo(invenData);
}

void UIInvenSlot::PlayAniEffect() {
  if (aniEffect) aniEffect->Play();
}

ENGINE_REGISTER_COMPONENT(UIInvenSlot) {
  t.Field("uiPanelManagement", &UIInvenSlot::uiPanelManagement);
  t.Field("aniEffect", &UIInvenSlot::aniEffect);
  t.Field("itemIcon", &UIInvenSlot::itemIcon);
  t.Field("selectionImage", &UIInvenSlot::selectionImage);
  t.Field("equipObj", &UIInvenSlot::equipObj);
  t.Field("newGetObj", &UIInvenSlot::newGetObj);
  t.Field("isSelect", &UIInvenSlot::isSelect);
  t.Method("SelectInvenSlot", &UIInvenSlot::SelectInvenSlot);
  t.Method("PlayAniEffect", &UIInvenSlot::PlayAniEffect);
}
