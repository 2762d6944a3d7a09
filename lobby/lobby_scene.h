#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/scene_base.h"
#include "data/battle_type.h"
#include "engine/math.h"
#include "engine/ref.h"

class AutoRotationObject;
class InvenData;
class Unit;

class UIPopUpManager;

// The hangar scene's controller. Until its menus are built, the lobby is the battle choice: the
// choice pop-up stays open (it opens again when closed), and a choice goes into that battle with
// the arena's opponents, or made-up ones when the server is out of reach.
class LobbyScene : public SceneBase {
 public:
  engine::Ref<UIPopUpManager> uiPopUpManager;
  // What the hangar panels use until the lobby's menus are built.
  engine::Ref<Unit> mainUnit;
  std::array<engine::Ref<Unit>, 3> customUnit;
  engine::Ref<Unit> arenaUnit, winnerUnit;
  engine::Vector3 lastTransform;
  std::vector<engine::Ref<AutoRotationObject>> partsRenderScript;
  void ShowPartsRenderObject(const InvenData&) {}
  void ResetPartsRenderObject() {}
  void SetChangeStatusValue() {}
  bool changeScene = true;  // off: the battle's data is prepared but the scene stays (tests)

  void Update() override;
  void EnterBattleScene(BattleType bType);
  bool isEnteringBattle() const { return m_entering; }

 private:
  bool m_entering = false;
};
