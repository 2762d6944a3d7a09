#pragma once
// The headless main loop: fixed steps of game time, optionally paced to the wall clock.
#include <cstdint>
#include <functional>

namespace engine {

class World;

struct MainLoopOptions {
  float fixedStep = 1.f / 60.f;
  int64_t maxFrames = -1;  // run until quit when negative
  bool paced = true;       // sleep so that frames follow the target frame rate
};

// Runs frames until the platform asks to quit, the frame limit is reached or `keepRunning`
// returns false. Returns the number of frames run.
int64_t RunMainLoop(World& world, const MainLoopOptions& options, const std::function<bool()>& keepRunning = {});

}  // namespace engine
