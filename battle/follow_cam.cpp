/*
 * Two cameras keep a set offset from a target object, which OnChangeCharControl takes from the
 * unit handed to it. SetTarget stores the target and, where its mode allows, jumps straight to the
 * goal. LateUpdate then recomputes that goal into Pos and eases the real position towards it.
 * Without a target both cameras stay where they are.
 */
#include "battle/follow_cam.h"

#include "engine/time.h"
#include "engine/type_registry.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(FollowCam) {
  t.Field("m_target", &FollowCam::m_target)
      .Field("AddX", &FollowCam::AddX)
      .Field("AddZ", &FollowCam::AddZ)
      .Field("Height", &FollowCam::Height)
      .Field("Speed", &FollowCam::Speed)
      .Field("type", &FollowCam::type);
}

ENGINE_REGISTER_COMPONENT(MinimapCam) {
  t.Field("m_target", &MinimapCam::m_target).Field("Height", &MinimapCam::Height).Field("Speed", &MinimapCam::Speed);
}

// ---- FollowCam ----

void FollowCam::OnEnable() {
  if (m_initialized) return;
  m_initialized = true;
  // Looks down 53.13 degrees with a yaw of -53.13; the lobby camera keeps its scene pose.
  if (type == FollowCamType::battle) transform().setRotation(engine::Quaternion(0.4f, -0.4f, 0.2f, 0.8f));
}

engine::Vector3 FollowCam::GoalFor(const engine::SceneObject& target) const {
  return target.transform().position() + engine::Vector3(-AddX, Height, -AddZ);
}

void FollowCam::SetTarget(engine::SceneObject* obj, bool forceChange) {
  m_target = obj;
  if (!obj) return;
  // In lobby mode an unforced change keeps the current position, so LateUpdate glides to the new
  // target instead of cutting to it.
  if (type == FollowCamType::battle || forceChange) {
    Pos = GoalFor(*obj);
    transform().setPosition(Pos);
  }
}

void FollowCam::ChangeCameraHeight(float height) {
  Height = height;
  // Both offsets scale with the height, so the direction from target to camera stays the same and
  // the rotation needs no update. A height of 14 gives -8.4 and 5.6, the defaults.
  AddX = -0.6f * height;
  AddZ = 0.4f * height;
}

void FollowCam::OnChangeCharControl(Unit* unit) {
  if (unit) SetTarget(unit->gameObject());
}

void FollowCam::LateUpdate() {
  engine::SceneObject* target = m_target.get();
  if (!target) return;
  Pos = GoalFor(*target);
  // With Speed 5 and a 1/60 s frame this covers about 8 percent of the remaining distance.
  transform().setPosition(engine::Vector3::Lerp(transform().position(), Pos, Speed * engine::Time::deltaTime()));
}

// ---- MinimapCam ----

void MinimapCam::SetTarget(engine::SceneObject* obj) {
  m_target = obj;
  if (!obj) return;
  Pos = obj->transform().position() + engine::Vector3(0.f, Height, 0.f);
  transform().setPosition(Pos);
}

void MinimapCam::OnChangeCharControl(Unit* unit) {
  if (unit) SetTarget(unit->gameObject());
}

void MinimapCam::LateUpdate() {
  engine::SceneObject* target = m_target.get();
  if (!target) return;
  Pos = target->transform().position() + engine::Vector3(0.f, Height, 0.f);
  transform().setPosition(engine::Vector3::Lerp(transform().position(), Pos, Speed * engine::Time::deltaTime()));
}
