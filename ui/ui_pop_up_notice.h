#pragma once
// A notice with one button; opener fills both texts.
#include "engine/ref.h"
#include "engine/ui.h"

class UIPopUpManager;

class UIPopUpNotice : public engine::Component {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Text> mainNotice;
  engine::Ref<engine::Text> btnText;

  void CloseAction();
};
