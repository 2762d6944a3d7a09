#pragma once
// Frame clock. The main loop advances it once per frame; game code reads it.
#include <cstdint>

namespace engine {

class Time {
 public:
  static float deltaTime() { return s_deltaTime; }          // scaled
  static float unscaledDeltaTime() { return s_unscaledDeltaTime; }
  static float time() { return s_time; }                    // scaled seconds since start
  static float unscaledTime() { return s_unscaledTime; }
  static float realtimeSinceStartup() { return s_unscaledTime; }
  static float timeScale() { return s_timeScale; }
  static void setTimeScale(float scale) { s_timeScale = scale < 0.f ? 0.f : scale; }
  static int64_t frameCount() { return s_frameCount; }
  static int targetFrameRate() { return s_targetFrameRate; }
  static void setTargetFrameRate(int fps) { s_targetFrameRate = fps; }

  // Seconds of the wall clock (monotonic) since the process started. Waits on the network count
  // this, never frames or game time: an unpaced headless run passes seconds of game time in a
  // few milliseconds. Tests may replace the clock (nullptr restores it).
  static double wallSeconds();
  static void SetWallClockForTests(double (*clock)());

  // Called by the main loop at the start of each frame with the real time the frame took.
  static void BeginFrame(float unscaledDelta);
  static void Reset();

 private:
  static inline float s_deltaTime = 0.f;
  static inline float s_unscaledDeltaTime = 0.f;
  static inline float s_time = 0.f;
  static inline float s_unscaledTime = 0.f;
  static inline float s_timeScale = 1.f;
  static inline int64_t s_frameCount = 0;
  static inline int s_targetFrameRate = -1;
};

}  // namespace engine
