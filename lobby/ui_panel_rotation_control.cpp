/*
 * Turns the mechs of the lobby in fixed steps. Both buttons go through Turn, which adds the step
 * to the angle kept in the lobby and then gives that angle to the units.
 */
#include "lobby/ui_panel_rotation_control.h"

#include "core/sound_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "units/unit.h"

void UIPanelRotationControl::DoAnimations() {
  if (aniEff) aniEff->Play();
}

void UIPanelRotationControl::RotateLeft() { Turn(kStepDegrees); }
void UIPanelRotationControl::RotateRight() { Turn(-kStepDegrees); }

void UIPanelRotationControl::Turn(float degrees) {
  LobbyScene* lobby = lobbyScene.get();
  // Without a main unit a press does nothing: no sound, and the kept angle stays.
  if (!lobby || !lobby->mainUnit) return;
  SoundManager::instance()->PlayEffect("se_click_01");
  // Where the last drag ended moves with the turn, so the next drag goes on from here.
  lobby->lastTransform.y += degrees;
  // An absolute angle, so the units face the same way afterwards: from 30, a left step gives 75
  // and a right step -15.
  const engine::Vector3 euler{0.f, lobby->lastTransform.y, 0.f};
  lobby->mainUnit->transform().setEulerAngles(euler);
  for (const auto& u : lobby->customUnit)
    if (u) u->transform().setEulerAngles(euler);
  for (const auto& u : {lobby->arenaUnit, lobby->winnerUnit})
    if (u) u->transform().setEulerAngles(euler);
}

ENGINE_REGISTER_COMPONENT(UIPanelRotationControl) {
  t.Field("lobbyScene", &UIPanelRotationControl::lobbyScene);
  t.Field("aniEff", &UIPanelRotationControl::aniEff);
  t.Method("DoAnimations", &UIPanelRotationControl::DoAnimations);
  t.Method("RotateLeft", &UIPanelRotationControl::RotateLeft);
  t.Method("RotateRight", &UIPanelRotationControl::RotateRight);
}
