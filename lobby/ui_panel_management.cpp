/*
 * Builds a fixed pool of inventory cells on waking, then binds them again to the sorted inventory
 * at each reload. Selection is kept in the cells themselves, while the mode flag and the toggle
 * are kept in step by the methods that change them. A group sale runs from AllItemSellAction,
 * which gathers the selected items, through a confirming pop-up to SellItemsProcess; the two share
 * selectinvenList. The cells hold item pointers, so the inventory grid is reloaded after the sold
 * items are removed.
 */
#include "lobby/ui_panel_management.h"

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/object_template.h"
#include "engine/type_registry.h"
#include "engine/ui_layout_group.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/lobby_scene.h"
#include "lobby/hangar_rules.h"
#include "lobby/ui_inven_slot.h"
#include "lobby/ui_item_info.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"

// Stops at the first cell that cannot be created or lacks its component, so invenSlotList may hold
// fewer than kSlotCount entries. The loops elsewhere therefore go by the list's own size.
void UIPanelManagement::Awake() {
  if (invenItemList && invenItemList->content) {
    engine::Transform* content = &invenItemList->content->transform();
    for (int i = 0; i < kSlotCount; ++i) {
      engine::SceneObject* o = engine::Instantiate(kSlotResource, content);
      UIInvenSlot* slot = o ? o->GetComponent<UIInvenSlot>() : nullptr;
      if (!slot) break;
      slot->uiPanelManagement = this;
      o->transform().setLocalScale(engine::Vector3::one());
      slot->SetEmptySlot();
      invenSlotList.emplace_back(slot);
    }
    // The content's grid places the cells; laid out now so the scroll range is known at once.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*invenItemList->content);
  }
  ChangeLocalString();
}

// Cell i shows item i after sorting. With 130 items and 100 cells, items 100 to 129 get no cell;
// with 40 items, cells 40 to 99 stay empty.
void UIPanelManagement::ReloadInvenSlotList() {
  GameData& data = GameDataManager::instance().gameData;
  data.SortInvenItemList();
  const std::vector<InvenDataPtr>& items = data.GetInvenItemList();
  for (size_t i = 0; i < invenSlotList.size(); ++i) {
    UIInvenSlot* slot = invenSlotList[i].get();
    if (!slot) continue;
    // Emptied before binding, so a cell past the end of a shortened inventory does not keep its
    // former item.
    slot->SetEmptySlot();
    if (i < items.size()) slot->SetSimpleInvenSlot(items[i], this);
    slot->PlayAniEffect();
  }
  if (invenItemList) invenItemList->setVerticalNormalizedPosition(1.f);
}

void UIPanelManagement::ResetUILayout() {
  // Changed without its event, so the mode flag and the selection are reset by hand below.
  if (allSelectToggle) allSelectToggle->SetIsOnWithoutNotify(false);
  if (uiItemInfo) uiItemInfo->gameObject()->SetActive(false);
  isMultiSelectMode = false;
  SelectAllInvenSlot(false);
  ResetCurrentInvenSlot();
  if (invenItemList) invenItemList->setVerticalNormalizedPosition(1.f);
}

void UIPanelManagement::PlayAllAniEffect() {
  for (auto& s : invenSlotList)
    if (s) s->PlayAniEffect();
}

void UIPanelManagement::SelectAllInvenSlot(bool select) {
  for (auto& s : invenSlotList)
    if (s) s->SetSelectState(select);
}

void UIPanelManagement::ShowItemInfo(const InvenDataPtr& item) {
  if (!uiItemInfo) return;
  uiItemInfo->gameObject()->SetActive(true);
  uiItemInfo->SetInvenData(item, PartsType::none);
  uiItemInfo->ShowAniEffect();
}

void UIPanelManagement::ResetCurrentInvenSlot() {
  if (currentInvenSlot) currentInvenSlot->SetSelectState(false);
  currentInvenSlot.reset();
}

// A missing toggle counts as off. Leaving the mode drops the selection, while entering it keeps
// what is already selected.
void UIPanelManagement::AllSelectMode(engine::Toggle* toggle) {
  SoundManager::instance()->PlayEffect("se_click_02");
  isMultiSelectMode = toggle && toggle->isOn;
  if (!isMultiSelectMode) SelectAllInvenSlot(false);
}

// Flips between two states: mode on with all cells selected, and mode off with none selected.
void UIPanelManagement::AllSelectAction() {
  const bool leave = isMultiSelectMode;
  if (allSelectToggle) allSelectToggle->SetIsOn(!leave);  // its change event sets the mode
  // Set again so that the mode is right even when there is no toggle or its value did not change.
  isMultiSelectMode = !leave;
  SelectAllInvenSlot(!leave);
  if (uiItemInfo) uiItemInfo->gameObject()->SetActive(false);
}

// Rebuilds the list and the total on each press, so a cancelled sale leaves nothing over for the
// next one. Items selling for 300 and 500 give a total of 800.
void UIPanelManagement::AllItemSellAction() {
  SoundManager::instance()->PlayEffect("se_click_00");
  sumItemPrice = 0;
  selectinvenList.clear();
  for (auto& s : invenSlotList) {
    // Selecting all also marks the empty cells, and those have no item to sell.
    if (!s || !s->invenData || !s->isSelect) continue;
    selectinvenList.push_back(s->invenData);
    sumItemPrice += s->invenData->GetSellPrice();
  }
  if (sumItemPrice <= 0 || selectinvenList.empty()) return;
  const hangar::SaleRefusal refusal = hangar::CheckSale(GameDataManager::instance().gameData, selectinvenList);
  if (refusal != hangar::SaleRefusal::none) {
    ShowMessage(hangar::RefusalTextIndex(refusal));
    return;
  }
  UIPopUpManager* popUps = hangar::PopUps(lobbyScene.get());
  UIPopUpBase* pop = popUps ? popUps->ShowPopUpEvent(PopUpActionType::sellItem, TemplateManager::instance().GetText(29, "매각하시겠습니까?")) : nullptr;
  if (!pop) return;
  if (pop->rewardText) pop->rewardText->setText(std::to_string(sumItemPrice));
  // The pop-up's listener holds a reference that is tested on the click, so a confirmation does
  // nothing once the panel is gone.
  engine::Ref<UIPanelManagement> self(this);
  if (pop->okBtn)
    pop->okBtn->onClick.AddListener([self] {
      if (self) self->SellItemsProcess();
    });
}

// The list is emptied on both the refused and the paid path, so a second confirmation ends at the
// first check instead of paying twice.
void UIPanelManagement::SellItemsProcess() {
  if (selectinvenList.empty()) return;
  GameData& data = GameDataManager::instance().gameData;
  // Checked again at the moment of payment; the price is what the chosen items fetch now.
  const hangar::SaleRefusal refusal = hangar::CheckSale(data, selectinvenList);
  if (refusal != hangar::SaleRefusal::none) {
    selectinvenList.clear();
    ShowMessage(hangar::RefusalTextIndex(refusal));
    return;
  }
  SoundManager::instance()->PlayEffect("se_upgrade");
  int64_t sum = 0;
  for (const InvenDataPtr& item : selectinvenList) {
    // The price is read before the item leaves the inventory. The sum is 64 bits wide, and that
    // full value is what is paid out.
    sum += item->GetSellPrice();
    data.RemoveInvenItemData(item);
  }
  selectinvenList.clear();
  sumItemPrice = static_cast<int>(sum);
  hangar::AddCoin(lobbyScene.get(), sum);
  // Saved after both the removal and the payment, so the two changes go into the same save.
  hangar::SaveNow("a sale of several items");
  // Forces AllSelectAction into its leaving branch: the toggle goes off, the selection is cleared
  // and the item info is hidden. The reload after it then drops the sold items from the cells.
  isMultiSelectMode = true;
  AllSelectAction();
  ReloadInvenSlotList();
}

void UIPanelManagement::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  const int indices[] = {77, 78, 79};
  for (size_t i = 0; i < localStringList.size() && i < 3; ++i)
    if (localStringList[i]) localStringList[i]->setText(texts.GetText(indices[i], "관리"));
  if (titleText) titleText->setText(texts.GetText(64, "관리"));
  if (uiItemInfo) uiItemInfo->ChangeLocalString();
}

void UIPanelManagement::ShowMessage(int textIndex) {
  if (UIPopUpManager* popUps = hangar::PopUps(lobbyScene.get()))
    popUps->ShowPopUpEvent(PopUpActionType::Btn1, TemplateManager::instance().GetText(textIndex, "매각할 수 없습니다."));
}

// SellItemsProcess is not in this table; it is reached through the listener that AllItemSellAction
// adds to the pop-up.
ENGINE_REGISTER_COMPONENT(UIPanelManagement) {
  t.Field("allSelectToggle", &UIPanelManagement::allSelectToggle);
  t.Field("lobbyScene", &UIPanelManagement::lobbyScene);
  t.Field("localStringList", &UIPanelManagement::localStringList);
  t.Field("titleText", &UIPanelManagement::titleText);
  t.Field("uiItemInfo", &UIPanelManagement::uiItemInfo);
  t.Field("invenItemList", &UIPanelManagement::invenItemList);
  t.Method("ReloadInvenSlotList", &UIPanelManagement::ReloadInvenSlotList);
  t.Method("ResetUILayout", &UIPanelManagement::ResetUILayout);
  t.Method("PlayAllAniEffect", &UIPanelManagement::PlayAllAniEffect);
  t.Method("AllSelectMode", &UIPanelManagement::AllSelectMode);
  t.Method("AllSelectAction", &UIPanelManagement::AllSelectAction);
  t.Method("AllItemSellAction", &UIPanelManagement::AllItemSellAction);
  t.Method("ChangeLocalString", &UIPanelManagement::ChangeLocalString);
}
