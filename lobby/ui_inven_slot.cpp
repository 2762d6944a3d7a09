#include "lobby/ui_inven_slot.h"

#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_text.h"

namespace {
constexpr const char* kIconAtlas = "AtlasSprite/BattleUI";
}

ENGINE_REGISTER_COMPONENT(UIInvenSlot) {
  t.Field("aniEffect", &UIInvenSlot::aniEffect)
      .Field("itemIcon", &UIInvenSlot::itemIcon)
      .Field("selectionImage", &UIInvenSlot::selectionImage)
      .Field("equipObj", &UIInvenSlot::equipObj)
      .Field("newGetObj", &UIInvenSlot::newGetObj);
  t.Method("SelectInvenSlot", &UIInvenSlot::SelectInvenSlot);
}

void UIInvenSlot::SetSimpleInvenSlot(const InvenDataPtr& item, UIPanelManagement* panel) {
  invenData = item;
  uiPanelManagement = panel;
  if (!item) {
    SetEmptySlot();
    return;
  }
  if (engine::Image* icon = itemIcon.get()) icon->SetSprite(kIconAtlas, item->iconFileName);
  lobby_text::Show(equipObj.get(), item->GetEquipState());
  lobby_text::Show(newGetObj.get(), item->isNewGetItem);
}

void UIInvenSlot::SetEmptySlot() {
  invenData.reset();
  isSelect = false;
  if (engine::Image* icon = itemIcon.get()) icon->ClearSprite();
  lobby_text::Show(selectionImage.get(), false);
  lobby_text::Show(equipObj.get(), false);
  lobby_text::Show(newGetObj.get(), false);
}

void UIInvenSlot::SelectInvenSlot() {
  // The management panel owns what a tap does; a cell without one (a reward card's) ignores it.
  if (!invenData || !uiPanelManagement) return;
  PlayAniEffect();
}

void UIInvenSlot::PlayAniEffect() {
  if (engine::UIPlayEffect* e = aniEffect.get()) e->Play();
}
