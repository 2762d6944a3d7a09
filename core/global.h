#pragma once
// The persistent root object: runs the start-up sequence once per process and owns the scene
// manager every scene change goes through.
#include <string>

#include "engine/object.h"
#include "engine/ref.h"

class SceneManager;

class Global : public engine::Component {
 public:
  static Global* instance() { return m_instance.get(); }
  static SceneManager* sceneManager() { return m_sceneManager.get(); }

  void Awake() override;
  void InitApp();

  // Set when start-up found a packaging error (a missing or malformed table); the program stops.
  static const std::string& startupError() { return s_startupError; }
  // The seed InitApp used, for the log and for reproducing a run.
  static int32_t lastSeed() { return s_lastSeed; }
  // Local date-time as 100-nanosecond ticks since the year 1, low 32 bits.
  static int32_t LocalTickSeed();

  static inline engine::Ref<Global> m_instance;
  static inline engine::Ref<SceneManager> m_sceneManager;

 private:
  static inline std::string s_startupError;
  static inline int32_t s_lastSeed = 0;
};
