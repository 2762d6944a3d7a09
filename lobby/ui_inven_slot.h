#pragma once
// One cell of the inventory grid ("UI/InvenSlot"): the item's icon, its equipped and "new" marks
// and the selection frame. Reward cards show items in the same cell without a panel behind it.
#include "data/inven_data.h"
#include "engine/object.h"
#include "engine/ref.h"

class UIPanelManagement;
namespace engine {
class Image;
class UIPlayEffect;
}  // namespace engine

class UIInvenSlot : public engine::Component {
 public:
  engine::Ref<UIPanelManagement> uiPanelManagement;
  engine::Ref<engine::UIPlayEffect> aniEffect;
  engine::Ref<engine::Image> itemIcon;
  engine::Ref<engine::SceneObject> selectionImage;
  engine::Ref<engine::SceneObject> equipObj;
  engine::Ref<engine::SceneObject> newGetObj;
  InvenDataPtr invenData;
  bool isSelect = false;

  void SetSimpleInvenSlot(const InvenDataPtr& item, UIPanelManagement* panel);
  void SetEmptySlot();
  void SetSelectState(bool select);
  // The cell's click: ignored on an empty cell and on a cell with no panel behind it.
  void SelectInvenSlot();
  void PlayAniEffect();
};
