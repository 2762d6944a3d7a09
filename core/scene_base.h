#pragma once
#include <cstdint>

#include "engine/object.h"

enum class SceneType : int32_t { None = 0, BrandScene = 1, ExitScene = 2, LobbyScene = 3, BattleScene = 4, Max = 5 };

// Base of every scene controller; the scene manager finds it on the object tagged "Scene".
class SceneBase : public engine::Component {
 public:
  void SetSceneType(SceneType type) { m_sceneType = type; }
  SceneType GetSceneType() const { return m_sceneType; }
  virtual void OnEnterScene() {}
  virtual void OnExitScene() {}

  SceneType m_sceneType = SceneType::None;
};
