#pragma once
// The item info view: one item's name, level, parameters, upgrade cost and sell price, with the
// upgrade button and a function button that equips it (assembly view) or sells it (management
// view). The assembly view also steps through the slot's candidates and shows what fitting the
// shown item would change.
#include <string>
#include <vector>

#include "data/inven_data.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "lobby/item_info_type.h"

class LobbyScene;
class UIPanelAssembly;
class UIPanelManagement;
namespace engine {
class Button;
class Text;
class UIPlayEffect;
struct PointerEventData;
}  // namespace engine

class UIItemInfo : public engine::Component {
 public:
  int currentIndex = 0;
  InvenDataPtr invenData;
  ItemInfoType infoType = ItemInfoType::assembly;
  PartsType equipPartsType = PartsType::none;
  engine::Ref<LobbyScene> lobbyScene;
  engine::Ref<UIPanelAssembly> uiPanelAssembly;
  engine::Ref<UIPanelManagement> uiPanelManagement;  // the list a sale reloads
  engine::Ref<engine::Text> itemLevel, invenCount, itemName, funcName1, funcName2, itemExplain, itemPrice;
  engine::Ref<engine::Text> equipChange;  // assembly view: the change fitting the item would make
  std::vector<engine::Ref<engine::Text>> localStringList;  // [0] equipped marker, [1] upgrade button
  engine::Ref<engine::Button> btn_upgrade, btn_func;
  engine::Ref<engine::SceneObject> equiped;
  std::vector<engine::Ref<engine::Button>> ArrowButtons;  // previous, next
  engine::Ref<engine::UIPlayEffect> aniEffect;
  std::vector<engine::Ref<engine::SceneObject>> setItem;  // one marker per mech set
  bool isReleaseEquip = false;

  void SetInvenData(const InvenDataPtr& item, PartsType equipType);
  void UpdateItemInfo();
  void ChangeItemAction(bool isLeft);
  void UpgradeAction();
  void EquipAction();
  void SellAction();
  void SellItemProcess();
  void ShowAniEffect();
  void ChangeLocalString();
  // Turns the part preview by a drag across it.
  void DragPreview(const engine::PointerEventData& e);

  // One line per parameter the item has: "<name> +<value>", then "(+<bonus>)" when its level
  // gives a bonus.
  static std::string GetItemParamInfoString(const InvenData* item);
  // The parameter changes of putting `item` where `current` is (none: an empty slot); a line per
  // parameter that changes, or the "no change" text.
  static std::string GetEquipChangeString(const InvenData* item, const InvenData* current);

  void OnDisable() override;

 private:
  // The lobby it was given, else its panel's.
  LobbyScene* Lobby() const;
  // Opens a one-button message on the lobby's pop-up stack.
  void ShowMessage(const std::string& message);
};
