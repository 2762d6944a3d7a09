#pragma once
// A message pop-up: the message, up to three buttons (cancel, confirm, second confirm) and, for
// the sell question, a reward line with the price. Its buttons' template calls close it; callers
// add their own action to okBtn's click, which runs after the closing.
#include <vector>

#include "engine/ref.h"
#include "engine/ui.h"

class UIPopUpManager;

class UIPopUpBase : public engine::Component {
 public:
  engine::Ref<engine::Text> mainMessage;
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Button> closeBtn;
  engine::Ref<engine::Button> okBtn;
  engine::Ref<engine::Button> ok2Btn;
  engine::Ref<engine::Image> rewardImage;
  engine::Ref<engine::Text> rewardText;
  // Button labels: [0] cancel, [1] confirm, [2] second confirm (empty where the pop-up has none).
  std::vector<engine::Ref<engine::Text>> localStringText;

  void OkEvent();
  void Ok2Event();
  void CancelEvent();

  // The default labels go in as it is created, so a caller's relabelling afterwards stays.
  void Awake() override;
};
