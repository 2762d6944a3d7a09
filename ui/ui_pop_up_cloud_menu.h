/*
 * Declares a component that holds only references to its manager, labels and buttons, and fills
 * the labels at Start.
 */
#pragma once
// The signed-in cloud account's menu: upload, download, sign out, password reset, close.
#include "engine/ref.h"
#include "engine/ui.h"

// A forward declaration is enough, since the header only holds a Ref; the source file includes the
// full class to call it.
class UIPopUpManager;

class UIPopUpCloudMenu : public engine::Component {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  engine::Ref<engine::Text> saveText, loadText, logOutText, resetText, closeText;
  engine::Ref<engine::Button> resetButton, logOutButton;

  void CloudSaveProcess();
  void CheckCloudLoad();
  void CloudLoadProcess();
  void ResetAccountProcess();
  void ResetAccount();
  void LogOutProcess();
  void EmailLogOut();
  void CancelEvent();
  void ChangeLocalString();

  void Start() override { ChangeLocalString(); }
};
