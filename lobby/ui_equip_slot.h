#pragma once
// One of the assembly panel's eight slots: the icon of the item fitted there; a click opens the
// slot's candidates.
#include "data/inven_data.h"
#include "engine/object.h"
#include "engine/ref.h"

class UIPanelAssembly;
namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

class UIEquipSlot : public engine::Component {
 public:
  engine::Ref<UIPanelAssembly> uiPanelAssembly;
  engine::Ref<engine::Image> iconImage;
  engine::Ref<engine::Button> thisButton;  // taken from the object when it wakes
  engine::Ref<engine::Text> slotName;      // the slot's kind, under the icon
  PartsType equipPartsType = PartsType::none;
  InvenDataPtr invenData;

  // Shows the item and marks it fitted to the turntable's set (2 in the sub-weapon slot).
  void SetInvenData(const InvenDataPtr& item);
  // The slot's click: ignored when no panel is behind the slot.
  void SelectEquipSlot();
  // The slot's kind in the current language.
  void ChangeLocalString();

  void Awake() override;
};
