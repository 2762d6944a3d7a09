#pragma once
// The lobby's user strip: the player's flag, nickname, level, experience and coins. A coin change
// is counted up or down to the new total a step per frame, the step shrinking with the distance.
#include <cstdint>

#include "engine/ref.h"
#include "engine/ui.h"

class LobbyScene;

class UIPanelUserInfo : public engine::Component {
 public:
  engine::Ref<engine::Image> nationFlag;
  engine::Ref<engine::Text> nickName, levelText, expText;
  engine::Ref<engine::Image> expBar;
  engine::Ref<engine::Text> goldText;
  engine::Ref<engine::Text> levelCaption;  // "Lv." in front of the level
  engine::Ref<LobbyScene> lobbyScene;
  int64_t currentCoin = 0;     // the value to reach
  int64_t currentCoin_ex = 0;  // the value shown
  bool isUpdate = false;

  // Flag and nickname of the player's arena account.
  void UpdateMyArenaInfo();
  // Every coin change in the lobby goes through here: the game data changes at once, the strip
  // counts towards it.
  void AddCoin(int addCoin);
  // One frame of the counter.
  void StepCoinCounter();

  void ChangeLocalString();

  void Start() override;
  void Update() override {
    if (isUpdate) StepCoinCounter();
  }
};
