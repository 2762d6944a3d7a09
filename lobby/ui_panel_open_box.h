#pragma once
// The supply-box menu: the box opens and four reward cards are revealed one after the other.
// The box is taken and its four rewards are drawn and saved in the same frame, before the reveal,
// so a crash or any other save during the sequence can never keep one without the other.
#include <array>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
class Button;
class Text;
class UIPlayEffect;
}  // namespace engine
class LobbyScene;
class OpenBoxObj;
class UIRewardObj;

class UIPanelOpenBox : public engine::Component {
 public:
  static constexpr int kRewardCount = 4;

  engine::Ref<LobbyScene> lobbyScene;
  engine::Ref<engine::Button> closeBtn;
  engine::Ref<engine::Button> reOpenBtn;
  engine::Ref<OpenBoxObj> openBoxObj;
  std::vector<engine::Ref<UIRewardObj>> rewardObjList;  // the four cards
  engine::Ref<engine::Text> openBoxCount;
  std::vector<engine::Ref<engine::Text>> localStringList;  // re-open and close labels
  std::vector<engine::Ref<engine::UIPlayEffect>> aniEffList;
  std::vector<int> avoidDupSkill_act;  // skill types the current box has rewarded
  std::vector<int> avoidDupSkill_pas;
  bool isAbleLearnActiveSkill = true;
  bool isAbleLearnPassiveSkill = true;

  void ShowOpenBoxAni();
  void ReOpenBoxAction();
  void ResetUILayout();
  // The close button: back to the lobby's main menu.
  void ReturnMainMenu();
  void RewardOpenBoxProcess(UIRewardObj& card);
  void RewardCoinProcess(UIRewardObj& card);
  void ChangeLocalString();
  engine::Routine ShowButtonAni();
  // Whether the reveal is running (the buttons are hidden meanwhile).
  bool isShowingRewards() const { return m_showing; }

  void Start() override;
  // Leaving the menu stops the reveal; the box and its rewards were saved when it opened.
  void OnDisable() override { m_showing = false; }

 private:
  // The current box's four rewards, written into the game data and saved together.
  void DrawBoxRewards();
  void ShowButtons(bool show);
  bool m_showing = false;
};
