#pragma once
// The management menu: the whole inventory in a grid of 100 cells, sorted by item id, with the
// item info view of the chosen item; items are upgraded and sold one at a time, or chosen in the
// multi-select mode and sold together.
#include <vector>

#include "data/inven_data.h"
#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
class UIInvenSlot;
class UIItemInfo;
namespace engine {
class ScrollRect;
class Text;
class Toggle;
}  // namespace engine

class UIPanelManagement : public engine::Component {
 public:
  static constexpr int kSlotCount = 100;
  static constexpr const char* kSlotResource = "UI/InvenSlot";

  engine::Ref<engine::Toggle> allSelectToggle;
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  std::vector<engine::Ref<engine::Text>> localStringList;  // toggle, select all, sell selected
  engine::Ref<engine::Text> titleText;
  engine::Ref<UIItemInfo> uiItemInfo;
  engine::Ref<UIInvenSlot> currentInvenSlot;
  engine::Ref<engine::ScrollRect> invenItemList;
  std::vector<engine::Ref<UIInvenSlot>> invenSlotList;
  std::vector<InvenDataPtr> selectinvenList;
  int sumItemPrice = 0;
  bool isMultiSelectMode = false;

  void ReloadInvenSlotList();
  void ResetUILayout();
  void PlayAllAniEffect();
  void SelectAllInvenSlot(bool select);
  void ShowItemInfo(const InvenDataPtr& item);
  void ResetCurrentInvenSlot();
  void AllSelectMode(engine::Toggle* toggle);
  void AllSelectAction();
  void AllItemSellAction();
  void SellItemsProcess();
  void ChangeLocalString();

  void Awake() override;
  void Start() override { ChangeLocalString(); }

 private:
  void ShowMessage(int textIndex);
};
