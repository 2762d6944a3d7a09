/*
 * Advances scaled and unscaled time from the delta handed in per frame, and reads wall seconds
 * separately through a replaceable function pointer.
 */
#include "engine/time.h"

#include <chrono>

namespace engine {
namespace {

const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProcessStart).count();
}

double (*g_wallClock)() = SteadySeconds;

}  // namespace

double Time::wallSeconds() { return g_wallClock(); }

void Time::SetWallClockForTests(double (*clock)()) { g_wallClock = clock ? clock : SteadySeconds; }

void Time::BeginFrame(float unscaledDelta) {
  s_unscaledDeltaTime = unscaledDelta;
  // At scale 0.5 a 0.02 s frame adds 0.01 s here; at 0 game time stands still while frames still
  // count.
  s_deltaTime = unscaledDelta * s_timeScale;
  s_unscaledTime += unscaledDelta;
  s_time += s_deltaTime;
  ++s_frameCount;
}

// A replaced wall clock stays in place.
void Time::Reset() {
  s_deltaTime = s_unscaledDeltaTime = s_time = s_unscaledTime = 0.f;
  s_timeScale = 1.f;
  s_frameCount = 0;
  s_targetFrameRate = -1;
}

}  // namespace engine
