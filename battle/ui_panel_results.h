#pragma once
// The result panel: the battle's score, rank, kills and combo, the rewards, and the experience
// counted into the level bar before the retry and lobby buttons appear.
#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"

class BattleScene;
class Unit;
class UIShowingEffect;
namespace engine {
class Image;
class Text;
class UIPlayEffect;
}  // namespace engine

class UIPanelResults : public engine::Component {
 public:
  engine::Ref<BattleScene> battleScene;
  std::vector<engine::Ref<engine::Text>> localStringList;  // [0] retry label, [1] lobby label
  engine::Ref<engine::UIPlayEffect> aniEffect;
  engine::Ref<engine::Text> score, rank, killCount, maxCombo, coin, exp, levelValue, addBonusValue, curExpValue,
      maxExpValue, boxCount, changeText;
  engine::Ref<UIShowingEffect> boxCountObj, levelEffObj, buttonGroup;
  engine::Ref<engine::Image> expGuage;
  int64_t bonusExp = 0;
  int64_t curExp = 0;
  int64_t maxExp = 0;
  int64_t addBoxCount = 0;

  void Show();
  void RetryAction();
  void GoToLobbyScene();

  void OnEnable() override;

 private:
  // The scene it was given, else the one in the world.
  BattleScene* Scene();
  // The button labels once; the label over the rank once the scene is known.
  void SetUpLabels();
  engine::Routine BonusExpEvent();
  // The bar's texts and fill from curExp, maxExp and bonusExp.
  void ShowExpBar();

  bool m_isLabelSet = false;
  int m_labelLanguage = -1;
  bool m_isChangeTextSet = false;
  engine::RoutineHandle m_bonusRoutine;
};

// The friendly battle's result panel: back to the lobby, or the same opponent again.
class UIPanelResultsFriendly : public engine::Component {
 public:
  engine::Ref<BattleScene> battleScene;
  std::vector<engine::Ref<engine::Text>> localStringList;  // [0] retry label, [1] lobby label
  engine::Ref<engine::Text> title;

  void GoToLobbyScene();
  void RetryAction();
  // The title names the winner ("{0} WINS!"), or says it was a draw.
  void ShowWinner(const Unit* winner);

  void OnEnable() override;

 private:
  BattleScene* Scene();
  bool m_isLabelSet = false;
  int m_labelLanguage = -1;
};
