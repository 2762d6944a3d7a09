/*
 * Advances the shared frame clock; the scaled delta is worked out before the totals, so a later
 * setTimeScale counts from the next BeginFrame.
 */
#include "engine/time.h"

namespace engine {

void Time::BeginFrame(float unscaledDelta) {
  s_unscaledDeltaTime = unscaledDelta;
  s_deltaTime = unscaledDelta * s_timeScale;
  s_unscaledTime += unscaledDelta;
  s_time += s_deltaTime;
  ++s_frameCount;
}

void Time::Reset() {
  s_deltaTime = s_unscaledDeltaTime = s_time = s_unscaledTime = 0.f;
  s_timeScale = 1.f;
  s_frameCount = 0;
  s_targetFrameRate = -1;
}

}  // namespace engine
