#pragma once
// An on-screen stick: the movement stick on the left, the aiming stick on the right. The knob
// follows the drag within `Radius` pixels of its rest position.
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

class BattleScene;
namespace engine {
struct PointerEventData;
}

class UIJoystic : public engine::Component {
 public:
  static constexpr float runAccelMax = 6.f;

  engine::Ref<BattleScene> battleScene;
  engine::Ref<engine::SceneObject> Stick;  // the knob
  float radiusValue = 0.45f;             // travel as a share of the base's height
  bool isLeftControl = true;             // movement (true) or aiming (false)
  bool isLock = false;
  engine::Vector3 StickFirstPos;  // the knob's rest position on the screen
  engine::Vector3 JoyVec;         // unit direction of the knob, zero when released
  float Radius = 0.f;             // travel in screen pixels

  void Drag(const engine::PointerEventData& eventData);
  void DragEnd();

  void Awake() override;
  void OnEnable() override;

 private:
  // The scene hands itself over at wake-up; without it the stick finds the scene on first use.
  BattleScene* Scene();
  bool m_enabledOnce = false;
};
