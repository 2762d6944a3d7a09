#pragma once
// The lobby's options: music and effect volumes, the language, the version, the cloud save and
// the way back to the title.
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui.h"

class LobbyScene;

class UIPanelOption : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  engine::Ref<engine::Text> ver;
  engine::Ref<engine::Slider> bgmVolume;
  engine::Ref<engine::Slider> seVolume;
  engine::Ref<engine::Dropdown> localControl;  // Korean, English, Japanese, Chinese
  std::vector<engine::Ref<engine::Text>> localStringList;  // 5 labels
  std::vector<engine::Ref<engine::Text>> volumeLabels;     // music, effects
  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::UIPlayEffect> aniEffect;  // taken when it wakes
  bool isUpdateIgnore = false;  // the controls are being set by code

  void ShowOptionPop();
  void CloseAction();
  // 0 music, 1 effects.
  void SoundVolumeControl(int index);
  void SelectLocalString(engine::Dropdown* dropdown);
  void CloudSaveProcess();
  void ShowAchievement();
  void GoToTitleScene();
  void TitleMove();
  void ChangeLocalString();

  void Awake() override;

 private:
  void ResetParam();
};
