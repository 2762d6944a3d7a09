#pragma once
// The parameter view: a mech's seventeen parameter rows (assembly panel, ranking detail).
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

class LobbyScene;
class Unit;
namespace engine {
class Text;
}

class UIParamInfo : public engine::Component {
 public:
  static constexpr int kRows = 17;

  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  std::vector<engine::Ref<engine::Text>> localText;      // row labels
  std::vector<engine::Ref<engine::Text>> paramValue;     // row values
  std::vector<engine::Ref<engine::Text>> addParamValue;  // row bonuses

  void UpdateParamInfo(Unit* unit);
  void ChangeLocalString();

  void Start() override { ChangeLocalString(); }
};
