#pragma once
// The shop panel: supply boxes bought with coins.
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class Text;
class UIPlayEffect;
}  // namespace engine
class GameData;
class LobbyScene;

class UIPanelPurchase : public engine::Component {
 public:
  static constexpr int kSupplyBoxPrice = 50000;

  engine::Ref<LobbyScene> lobbyScene;
  GameData* gameData = nullptr;  // taken when the panel wakes
  engine::Ref<engine::UIPlayEffect> aniEffect;
  // The offer, the close label, the buy label and the price.
  std::vector<engine::Ref<engine::Text>> localStringList;

  void ShowPurchasePop();
  void CloseAction();
  void AddSupplyBox();
  void ChangeLocalString();

  void Awake() override;
};
