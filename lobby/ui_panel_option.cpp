#include "lobby/ui_panel_option.h"

#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

void UIPanelOption::Awake() {}
void UIPanelOption::ShowOptionPop() { gameObject()->SetActive(true); }
void UIPanelOption::CloseAction() { gameObject()->SetActive(false); }
void UIPanelOption::SoundVolumeControl(int index) { (void)index; }
void UIPanelOption::SelectLocalString(engine::Dropdown* dropdown) { (void)dropdown; }
void UIPanelOption::CloudSaveProcess() {}
void UIPanelOption::ShowAchievement() {}
void UIPanelOption::GoToTitleScene() {}
void UIPanelOption::TitleMove() {}
void UIPanelOption::ChangeLocalString() {}
void UIPanelOption::ResetParam() {}

ENGINE_REGISTER_COMPONENT(UIPanelOption) {
  t.Field("lobbyScene", &UIPanelOption::lobbyScene);
  t.Field("ver", &UIPanelOption::ver);
  t.Field("bgmVolume", &UIPanelOption::bgmVolume);
  t.Field("seVolume", &UIPanelOption::seVolume);
  t.Field("localControl", &UIPanelOption::localControl);
  t.Field("localStringList", &UIPanelOption::localStringList);
  t.Field("volumeLabels", &UIPanelOption::volumeLabels);
  t.Field("titleText", &UIPanelOption::titleText);
  t.Method("ShowOptionPop", &UIPanelOption::ShowOptionPop);
  t.Method("CloseAction", &UIPanelOption::CloseAction);
  t.Method("SoundVolumeControl", &UIPanelOption::SoundVolumeControl);
  t.Method("SelectLocalString", &UIPanelOption::SelectLocalString);
  t.Method("CloudSaveProcess", &UIPanelOption::CloudSaveProcess);
  t.Method("ShowAchievement", &UIPanelOption::ShowAchievement);
  t.Method("GoToTitleScene", &UIPanelOption::GoToTitleScene);
  t.Method("TitleMove", &UIPanelOption::TitleMove);
}
