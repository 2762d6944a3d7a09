#pragma once
// The battle's fixed-angle camera that follows the focus unit, and the overhead mini-map camera.
#include <cstdint>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

class Unit;

enum class FollowCamType : int32_t { battle = 0, lobby = 1 };

class FollowCam : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> m_target;
  float AddX = -8.4f;
  float AddZ = 5.6f;
  float Height = 14.f;
  float Speed = 5.f;
  engine::Vector3 Pos;
  FollowCamType type = FollowCamType::battle;

  void SetTarget(engine::SceneObject* obj, bool forceChange = false);
  void ChangeCameraHeight(float height);
  void OnChangeCharControl(Unit* unit);

  void OnEnable() override;
  // Follows in LateUpdate, after the units moved in their Update, so the view never lags a frame.
  void LateUpdate() override;

 private:
  engine::Vector3 GoalFor(const engine::SceneObject& target) const;
  bool m_initialized = false;
};

class MinimapCam : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> m_target;
  float Height = 50.f;
  float Speed = 10.f;
  engine::Vector3 Pos;

  void SetTarget(engine::SceneObject* obj);
  void OnChangeCharControl(Unit* unit);

  void LateUpdate() override;
};
