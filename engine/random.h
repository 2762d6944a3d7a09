#pragma once
// The one seeded generator of the game. Same seed, same sequence on every machine: the draws are
// our own arithmetic, not the standard library's distributions.
#include <cstdint>

#include "engine/math.h"

namespace engine {

class Random {
 public:
  static void InitState(int32_t seed);
  // Integer draw: lo included, hi excluded; returns lo when hi <= lo.
  static int Range(int lo, int hi);
  // Float draw: both ends included.
  static float Range(float lo, float hi);
  static float value();  // [0, 1]
  static Vector3 insideUnitSphere();
  static Vector2 insideUnitCircle();

  struct State {
    uint32_t s[4];
  };
  static State GetState();
  static void SetState(const State& state);

 private:
  static uint32_t Next();
};

}  // namespace engine
