#pragma once
// Moves the game between its scenes: fade out, loading overlay with bar and tip, asynchronous
// load, the new scene's controller notified, fade in.
#include <cstdint>
#include <memory>
#include <string>

#include "core/scene_base.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {
struct AsyncOperation;
class Slider;
}  // namespace engine

class SceneManager : public engine::Component {
 public:
  // One change runs at a time. Asking again for the scene being entered (a double click) does
  // nothing; asking for another one while a change runs takes it when that change has ended.
  void ChangeScene(SceneType sceneType);
  static std::string GetSceneName(SceneType sceneType);
  SceneBase* GetCurSceneBase() const { return m_curSceneBase.get(); }
  engine::Routine CoroutineChangeScene();
  void FindSceneBase();
  void AddCanvasScreenRaycast();
  // After a failed load: back to the scene the player came from (or the title), with a notice.
  // False when there is nowhere left to go and the scene on screen stays.
  bool RecoverFromFailedLoad(const std::string& sceneName);

  SceneType curSceneType() const { return m_curSceneType; }
  // Text of the notice shown when a scene could not be loaded.
  static constexpr int kTextSceneLoadFailed = 7706;
  void setCurSceneType(SceneType t) { m_curSceneType = t; }

  // The fade level advances once per GUI pass.
  void OnGUI() override;

  float m_fadeTime = 0.4f;
  float m_alpha = 0.f;
  int m_fadeDir = -1;
  bool m_isFading = false;
  float colorValue = 1.f;
  SceneType m_curSceneType = SceneType::None;
  SceneType m_nextSceneType = SceneType::None;
  SceneType m_prevSceneType = SceneType::None;  // the scene before the current one
  SceneType m_changeTarget = SceneType::None;    // the scene of the change under way
  SceneType m_queuedSceneType = SceneType::None;  // asked for while a change ran
  bool m_changeRunning = false;
  uint64_t m_changeSerial = 0;
  int m_failedLoads = 0;                        // loads failed in a row
  engine::Ref<SceneBase> m_curSceneBase;
  engine::Ref<engine::SceneObject> gameObjectCanvasScreenRaycast;
  // The load under way, for the loading bar and for tests.
  std::shared_ptr<engine::AsyncOperation> loadOperation;
};
