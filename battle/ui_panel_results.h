#pragma once
// The result panel: the battle's score, rank, kills and combo, the rewards, and the experience
// counted into the level bar before the retry and lobby buttons appear.
#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

class BattleScene;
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
};
