#pragma once
// The assembly menu: the eight equip slots of the mech on the turntable, the item info view of
// the slot being edited and the mech's parameter view.
#include <vector>

#include "data/inven_data.h"
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
class UIEquipSlot;
class UIItemInfo;
class UIParamInfo;
namespace engine {
class Button;
class Text;
}

class UIPanelAssembly : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  std::vector<engine::Ref<engine::Button>> equipSlotList;
  std::vector<InvenDataPtr> partsInvenList;  // the candidates of the slot being edited
  engine::Ref<UIEquipSlot> slot_head, slot_body, slot_arms, slot_leg, slot_backpack, slot_sword, slot_weapon,
      slot_subWeapon;
  engine::Ref<UIEquipSlot> currentSlot;
  engine::Ref<UIItemInfo> uiItemInfo;
  engine::Ref<UIParamInfo> uiParamInfo;
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> highlightLabel;  // the highlight-all toggle's label

  // Rebuilds the turntable set's equip values from its saved mech and shows its items.
  void ReloadEquipSlot();
  // Back to idle: no slot edited, no highlight, the info view hidden.
  void ResetEquipSlot();
  void SelectPartsAction(const InvenDataPtr& curInvenData, PartsType equipPartsType);
  // A sub gun that only a dual-shot main gun may carry comes off when the main gun cannot.
  void CheckDualShotInvenSlot();
  void UpdtatUnitParamInfo();
  void AllSelectPartsAction(bool isSelect);
  void ChangeLocalString();

  // The options panel relabels only the parameter view after a language change; the slots, the
  // title and the info view follow each time the menu opens.
  void OnEnable() override { ChangeLocalString(); }

 private:
  std::vector<UIEquipSlot*> Slots() const;
};
