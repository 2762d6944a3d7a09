/*
 * Shows one item and carries out the upgrade, equip and sell buttons on it. SetInvenData stores
 * the item and redraws through UpdateItemInfo, which also decides from infoType and the fitted
 * state what the function button says and whether it can be pressed. The isReleaseEquip flag set
 * there is what EquipAction later reads to choose between fitting and taking off. Each action
 * changes the data, saves, and then refreshes the panel around it. A sale first asks in a pop-up,
 * whose OK listener calls SellItemProcess.
 */
#include "lobby/ui_item_info.h"

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/lobby_scene.h"
#include "lobby/hangar_rules.h"
#include "lobby/ui_equip_slot.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_management.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

namespace {

void SetText(const engine::Ref<engine::Text>& t, const std::string& s) {
  if (t) t->setText(s);
}
void Show(const engine::Ref<engine::SceneObject>& o, bool show) {
  if (o) o->SetActive(show);
}
void ShowText(const engine::Ref<engine::Text>& t, bool show) {
  if (t) t->gameObject()->SetActive(show);
}

// The item stats in the order the item view lists them, with their label texts.
struct StatRow {
  int label;
  // A pointer to member, so one row reads the same stat from an item's base values and from its
  // bonus values.
  int32_t ParamData::*field;
};
// The labels are text numbers and do not follow the list order: melee damage uses 23 between 16
// and 17.
constexpr StatRow kItemStats[] = {
    {10, &ParamData::durability},   {11, &ParamData::weight},       {12, &ParamData::moveSpeed},
    {13, &ParamData::magazineCapacity}, {14, &ParamData::bulletAtt}, {15, &ParamData::explosionAtt},
    {16, &ParamData::plasmaAtt},    {23, &ParamData::meleeDmg},     {17, &ParamData::bulletDef},
    {18, &ParamData::explosionDef}, {19, &ParamData::plasmaDef},
};

constexpr int kTextEquipChange = 7410;
constexpr int kTextNoChange = 7411;

}  // namespace

std::string UIItemInfo::GetItemParamInfoString(const InvenData* item) {
  if (!item) return {};
  const TemplateManager& texts = TemplateManager::instance();
  std::string out;
  for (const StatRow& s : kItemStats) {
    const int base = item->paramData.*s.field;
    // The base alone decides whether a line appears: base 0 with bonus 5 prints nothing.
    if (base <= 0) continue;
    const int bonus = item->addParamData.*s.field;
    // The first number already includes the bonus. Base 100 with bonus 15 gives "+115" and then
    // "(+15)".
    out += hangar::FormatText("{0} +{1}", {texts.GetText(s.label, "능력치"), std::to_string(base + bonus)});
    if (bonus > 0) out += hangar::FormatText("(+{0})", {std::to_string(bonus)});
    out += "\n";
  }
  return out;
}

std::string UIItemInfo::GetEquipChangeString(const InvenData* item, const InvenData* current) {
  if (!item) return {};
  const TemplateManager& texts = TemplateManager::instance();
  std::string out = texts.GetText(kTextEquipChange, "장착 시 변화");
  bool any = false;
  for (const StatRow& s : kItemStats) {
    // A missing item counts as 0 for each stat, so against an empty slot the change is the item's
    // full value. Replacing 120 by 100 gives -20: the number brings its own minus sign, and only a
    // gain needs the "+" added below.
    auto total = [&s](const InvenData* i) { return i ? i->paramData.*s.field + i->addParamData.*s.field : 0; };
    const int delta = total(item) - total(current);
    if (delta == 0) continue;
    any = true;
    out += "\n" + texts.GetText(s.label, "능력치") + " " + (delta > 0 ? "+" : "") + std::to_string(delta);
  }
  if (!any) out += "\n" + texts.GetText(kTextNoChange, "변화 없음");
  return out;
}

void UIItemInfo::SetInvenData(const InvenDataPtr& item, PartsType equipType) {
  // Both fields are stored before UpdateItemInfo because it draws from them. A null item starts no
  // preview, and the redraw then returns without touching the texts.
  invenData = item;
  equipPartsType = equipType;
  if (item) hangar::ShowPartsPreview(Lobby(), item);
  UpdateItemInfo();
}

void UIItemInfo::UpdateItemInfo() {
  if (!invenData) return;
  const InvenData& item = *invenData;
  const TemplateManager& texts = TemplateManager::instance();
  const bool assembly = infoType == ItemInfoType::assembly;
  SetText(itemLevel, hangar::FormatText("Lv. {0}", {std::to_string(item.level)}));
  SetText(itemName, item.name);
  SetText(itemExplain, GetItemParamInfoString(&item));
  SetText(itemPrice, hangar::FormatText("{0}: {1}\n{2}: {3}", {texts.GetText(27, "업그레이드 비용"),
                                                                std::to_string(item.GetUpgradeCost()),
                                                                texts.GetText(28, "매각 가격"),
                                                                std::to_string(item.GetSellPrice())}));
  // Set markers belong to the management view. With equipMechSlot holding 0, 1, 0 only the second
  // marker shows, and a marker beyond the end of that list stays hidden.
  for (size_t i = 0; i < setItem.size(); ++i)
    Show(setItem[i], !assembly && i < item.equipMechSlot.size() && item.equipMechSlot[i] > 0);
  Show(equiped, assembly && item.isEquipItem);

  const std::vector<InvenDataPtr>* candidates = uiPanelAssembly ? &uiPanelAssembly->partsInvenList : nullptr;
  if (assembly && equipPartsType > PartsType::none && candidates) {
    // currentIndex counts from zero, so index 2 of 5 candidates reads "3 / 5". The arrows are
    // switched off for a single candidate, where a step would land on the same item.
    SetText(invenCount, hangar::FormatText("{0} / {1}", {std::to_string(currentIndex + 1), std::to_string(candidates->size())}));
    for (auto& arrow : ArrowButtons)
      if (arrow) arrow->setInteractable(candidates->size() > 1);
  } else {
    SetText(invenCount, "");
  }

  // Each redraw starts from the plain "equip or sell" state, so a release flag left by the item
  // shown before cannot turn the next EquipAction into a removal.
  ShowText(funcName1, true);
  ShowText(funcName2, false);
  isReleaseEquip = false;
  if (!assembly) {
    // The function button sells in this view, so a fitted item switches it off before SellAction
    // can be reached.
    if (btn_func) btn_func->setInteractable(!item.GetEquipState());
  } else {
    if (btn_func) btn_func->setInteractable(!item.isEquipItem);
    // Only these two slots may be left empty: their fitted item's button takes it off.
    if ((equipPartsType == PartsType::backpack || equipPartsType == PartsType::weapon_sub) && item.isEquipItem) {
      isReleaseEquip = true;
      ShowText(funcName1, false);
      ShowText(funcName2, true);
      // The button was switched off above because the item is fitted. Here a press has something
      // to do, so it is switched on again.
      if (btn_func) btn_func->setInteractable(true);
    }
  }
  if (equipChange) {
    // The slot being edited holds the item that would be replaced. Without a slot there is nothing
    // to compare with, and the text is hidden.
    const UIEquipSlot* slot = uiPanelAssembly ? uiPanelAssembly->currentSlot.get() : nullptr;
    const bool show = assembly && !item.isEquipItem && slot;
    equipChange->gameObject()->SetActive(show);
    if (show) equipChange->setText(GetEquipChangeString(&item, slot->invenData.get()));
  }
  ChangeLocalString();
}

void UIItemInfo::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  if (localStringList.size() > 0) SetText(localStringList[0], texts.GetText(74, "장착 중인 아이템"));
  if (localStringList.size() > 1) SetText(localStringList[1], texts.GetText(75, "업그레이드"));
  SetText(funcName1, infoType == ItemInfoType::assembly ? texts.GetText(6, "장착") : texts.GetText(76, "매각"));
  SetText(funcName2, texts.GetText(7, "해제"));
}

void UIItemInfo::ChangeItemAction(bool isLeft) {
  if (!uiPanelAssembly) return;
  const std::vector<InvenDataPtr>& list = uiPanelAssembly->partsInvenList;
  if (list.empty()) return;
  SoundManager::instance()->PlayEffect("se_click_01");
  const int count = static_cast<int>(list.size());
  // Wraps at both ends: with 5 candidates, left from 0 goes to 4 and right from 4 goes to 0.
  currentIndex = isLeft ? (currentIndex <= 0 ? count - 1 : currentIndex - 1) : (currentIndex + 1 >= count ? 0 : currentIndex + 1);
  SetInvenData(list[static_cast<size_t>(currentIndex)], equipPartsType);
}

void UIItemInfo::UpgradeAction() {
  if (!invenData) return;
  const TemplateManager& texts = TemplateManager::instance();
  if (invenData->level >= InvenData::kMaxLevel) {
    SoundManager::instance()->PlayEffect("se_click_00");
    // The number handed to the text is one below the level limit tested above.
    ShowMessage(hangar::FormatText(texts.GetText(54, "최대 업그레이드 횟수"), {std::to_string(InvenData::kMaxLevel - 1)}));
    return;
  }
  // Read once, before the level rises, so the amount tested and the amount paid are the same.
  const int cost = invenData->GetUpgradeCost();
  GameData& data = GameDataManager::instance().gameData;
  if (data.GetCoinValue() < cost) {
    // Nothing is paid and nothing changes.
    SoundManager::instance()->PlayEffect("se_click_00");
    ShowMessage(texts.GetText(50, "코인이 부족합니다."));
    return;
  }
  hangar::AddCoin(Lobby(), -static_cast<int64_t>(cost));
  invenData->UpgradeProcess(1);
  // Coins and level have both changed by now, so one save holds the payment together with what it
  // bought.
  hangar::SaveNow("an upgrade");
  UpdateItemInfo();
  if (uiPanelAssembly) uiPanelAssembly->UpdtatUnitParamInfo();
  hangar::RefreshStatusGraph(Lobby());
  SoundManager::instance()->PlayEffect("se_upgrade");
}

void UIItemInfo::EquipAction() {
  Unit* unit = hangar::MainUnit(Lobby());
  // Everything is checked before the first change, so the action either has all it needs or does
  // nothing.
  if (!invenData || !unit || !unit->unitSaveData || !uiPanelAssembly) return;
  SoundManager::instance()->PlayEffect("se_equip");
  UIPanelAssembly& panel = *uiPanelAssembly;
  if (isReleaseEquip) {
    // The value 0 takes away the item's mark for the turntable's set only; its marks for other
    // sets are not addressed here.
    invenData->SetEquipItemState(unit->customMechSlot, 0);
    unit->ReleaseEquipItem(equipPartsType);
    if (panel.currentSlot) panel.currentSlot->SetInvenData(nullptr);
  } else {
    unit->ChangeMechAssemblyParts(invenData, equipPartsType);
    if (panel.currentSlot) panel.currentSlot->SetInvenData(invenData);
  }
  // Runs after the swap so that it judges the new pair of guns. Fitting a main gun without dual
  // shot may also take off the sub gun, and the save below then includes that.
  panel.CheckDualShotInvenSlot();
  hangar::SaveNow(isReleaseEquip ? "taking off an item" : "fitting an item");
  // Comes after the last use of currentSlot, because it clears that reference. It also hides this
  // view.
  panel.ResetEquipSlot();
  hangar::RefreshStatusGraph(Lobby());
}

void UIItemInfo::SellAction() {
  if (!invenData) return;
  SoundManager::instance()->PlayEffect("se_click_00");
  // Checked before the question is asked, so the player is not offered a sale that would be
  // refused.
  const hangar::SaleRefusal refusal = hangar::CheckSale(GameDataManager::instance().gameData, {invenData});
  if (refusal != hangar::SaleRefusal::none) {
    ShowMessage(TemplateManager::instance().GetText(hangar::RefusalTextIndex(refusal), "매각할 수 없습니다."));
    return;
  }
  UIPopUpManager* popUps = hangar::PopUps(Lobby());
  if (!popUps) return;
  UIPopUpBase* pop = popUps->ShowPopUpEvent(PopUpActionType::sellItem, TemplateManager::instance().GetText(29, "매각하시겠습니까?"));
  if (!pop) return;
  if (pop->rewardText) pop->rewardText->setText(std::to_string(invenData->GetSellPrice()));
  // The pop-up can be answered after this view is gone or has moved on to another item. The
  // listener therefore keeps a reference it can test and the item itself to compare, and OK sells
  // only if the view still shows the item the question was about.
  engine::Ref<UIItemInfo> self(this);
  InvenDataPtr item = invenData;
  if (pop->okBtn)
    pop->okBtn->onClick.AddListener([self, item] {
      if (self && self->invenData == item) self->SellItemProcess();
    });
}

void UIItemInfo::SellItemProcess() {
  if (!invenData) return;
  GameData& data = GameDataManager::instance().gameData;
  // Checked again at the moment of payment: an item sold or fitted meanwhile is paid for never.
  const hangar::SaleRefusal refusal = hangar::CheckSale(data, {invenData});
  if (refusal != hangar::SaleRefusal::none) {
    ShowMessage(TemplateManager::instance().GetText(hangar::RefusalTextIndex(refusal), "매각할 수 없습니다."));
    return;
  }
  const InvenDataPtr sold = invenData;
  // The price is added and the item removed before the save, so the saved data holds both halves
  // of the sale.
  hangar::AddCoin(Lobby(), sold->GetSellPrice());
  data.RemoveInvenItemData(sold);
  hangar::SaveNow("a sale");
  // With the item dropped, a second call returns at its first line and pays nothing.
  invenData.reset();
  if (uiPanelManagement) uiPanelManagement->ReloadInvenSlotList();
  gameObject()->SetActive(false);
  SoundManager::instance()->PlayEffect("se_upgrade");
}

void UIItemInfo::ShowAniEffect() {
  if (aniEffect) aniEffect->Play();
}

// Only the horizontal part of the drag is passed on, so a vertical drag does not turn the part.
void UIItemInfo::DragPreview(const engine::PointerEventData& e) { hangar::TurnPartsPreview(Lobby(), e.delta.x); }

// Ends the preview that SetInvenData started, so code that hides this view does not have to do it.
void UIItemInfo::OnDisable() { hangar::HidePartsPreview(Lobby()); }

LobbyScene* UIItemInfo::Lobby() const {
  if (lobbyScene) return lobbyScene.get();
  if (uiPanelAssembly) return uiPanelAssembly->lobbyScene.get();
  if (uiPanelManagement) return uiPanelManagement->lobbyScene.get();
  return nullptr;
}

void UIItemInfo::ShowMessage(const std::string& message) {
  if (UIPopUpManager* popUps = hangar::PopUps(Lobby())) popUps->ShowPopUpEvent(PopUpActionType::Btn1, message);
}

// SellItemProcess is left out of the methods below: it is reached from the OK listener that
// SellAction adds, after the question has been answered.
ENGINE_REGISTER_COMPONENT(UIItemInfo) {
  t.Field("infoType", &UIItemInfo::infoType);
  t.Field("lobbyScene", &UIItemInfo::lobbyScene);
  t.Field("uiPanelAssembly", &UIItemInfo::uiPanelAssembly);
  t.Field("uiPanelManagement", &UIItemInfo::uiPanelManagement);
  t.Field("itemLevel", &UIItemInfo::itemLevel);
  t.Field("invenCount", &UIItemInfo::invenCount);
  t.Field("itemName", &UIItemInfo::itemName);
  t.Field("funcName1", &UIItemInfo::funcName1);
  t.Field("funcName2", &UIItemInfo::funcName2);
  t.Field("itemExplain", &UIItemInfo::itemExplain);
  t.Field("itemPrice", &UIItemInfo::itemPrice);
  t.Field("equipChange", &UIItemInfo::equipChange);
  t.Field("localStringList", &UIItemInfo::localStringList);
  t.Field("btn_upgrade", &UIItemInfo::btn_upgrade);
  t.Field("btn_func", &UIItemInfo::btn_func);
  t.Field("equiped", &UIItemInfo::equiped);
  t.Field("ArrowButtons", &UIItemInfo::ArrowButtons);
  t.Field("aniEffect", &UIItemInfo::aniEffect);
  t.Field("setItem", &UIItemInfo::setItem);
  t.Method("ChangeItemAction", &UIItemInfo::ChangeItemAction);
  t.Method("UpgradeAction", &UIItemInfo::UpgradeAction);
  t.Method("EquipAction", &UIItemInfo::EquipAction);
  t.Method("SellAction", &UIItemInfo::SellAction);
  t.Method("ShowAniEffect", &UIItemInfo::ShowAniEffect);
  t.Method("DragPreview", &UIItemInfo::DragPreview);
}
