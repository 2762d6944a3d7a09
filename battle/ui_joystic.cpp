/*
 * Turns pointer drags on an on-screen stick into movement or aiming calls on the battle scene.
 * Awake works out the knob's travel, the first OnEnable fixes its rest position, and Drag and
 * DragEnd measure from both. `isLeftControl` decides which pair of scene calls a stick uses.
 */
#include "battle/ui_joystic.h"

#include <algorithm>

#include "battle/battle_scene.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/world.h"

using engine::Vector3;

namespace {
// The stick's travel was tuned on a 3040-pixel-wide screen.
constexpr float kTunedScreenWidth = 3040.f;
// Below this time scale the game counts as paused and the sticks do not steer.
constexpr float kPausedTimeScale = 0.1f;
}  // namespace

BattleScene* UIJoystic::Scene() {
  if (!battleScene) battleScene = engine::World::Get().FindObjectOfType<BattleScene>();
  return battleScene.get();
}

void UIJoystic::Awake() {
  float height = 0.f;
  if (auto* rt = gameObject()->GetComponent<engine::RectTransform>()) height = rt->rect().height;
  // A base 200 high with the default 0.45 on a 1520-wide screen gives 200 * 0.45 * 0.5 = 45
  // pixels.
  Radius = height * radiusValue * (static_cast<float>(engine::Screen::width()) / kTunedScreenWidth);
}

void UIJoystic::OnEnable() {
  // The rest position is taken once; enabling the stick later does not move it.
  if (m_enabledOnce) return;
  m_enabledOnce = true;
  engine::SceneObject* knob = Stick.get();
  if (!knob) return;
  // The knob wakes after its base; lay it out now so its rest position is where it is drawn.
  engine::UILayout::ApplySubtree(*gameObject());
  transform().setPosition(knob->transform().position());
  // Read after the base has moved, since moving a parent carries its child along.
  StickFirstPos = knob->transform().position();
}

void UIJoystic::Drag(const engine::PointerEventData& eventData) {
  // Only dragging is locked; DragEnd still returns the knob.
  if (isLock) return;
  const Vector3 p{eventData.position.x, eventData.position.y, StickFirstPos.z};
  const Vector3 offset = p - StickFirstPos;
  JoyVec = offset.normalized();
  const float dist = offset.magnitude();
  const float travel = std::min(dist, Radius);
  if (engine::SceneObject* knob = Stick.get()) knob->transform().setPosition(StickFirstPos + JoyVec * travel);

  BattleScene* scene = Scene();
  // The knob follows the finger even while paused; only the steering is held back.
  if (!scene || engine::Time::timeScale() <= kPausedTimeScale) return;
  // With a radius of 90, a 30-pixel drag gives 30 / 90 * 6 = 2, and 90 or more gives 6.
  if (isLeftControl) scene->UnitMoveToManual(JoyVec, Radius > 0.f ? travel / Radius * runAccelMax : 0.f);
  else scene->UnitAttackAngleControl(JoyVec);
}

void UIJoystic::DragEnd() {
  if (engine::SceneObject* knob = Stick.get()) knob->transform().setPosition(StickFirstPos);
  JoyVec = Vector3::zero();
  BattleScene* scene = Scene();
  if (!scene || engine::Time::timeScale() <= kPausedTimeScale) return;
  if (isLeftControl) scene->UnitMoveStop();
  else scene->UnitAttackAngleStop();
}

ENGINE_REGISTER_COMPONENT(UIJoystic) {
  t.Field("battleScene", &UIJoystic::battleScene)
      .Field("Stick", &UIJoystic::Stick)
      .Field("radiusValue", &UIJoystic::radiusValue)
      .Field("isLeftControl", &UIJoystic::isLeftControl)
      .Field("isLock", &UIJoystic::isLock);
  t.Method("Drag", &UIJoystic::Drag);
  t.Method("DragEnd", &UIJoystic::DragEnd);
}
