/*
 * Steps the world until a quit request, the callback or the frame limit ends the loop, optionally
 * pacing frames against a steady clock.
 */
#include "engine/main_loop.h"

#include <chrono>
#include <thread>

#include "engine/platform.h"
#include "engine/time.h"
#include "engine/world.h"

namespace engine {

int64_t RunMainLoop(World& world, const MainLoopOptions& options, const std::function<bool()>& keepRunning) {
  using clock = std::chrono::steady_clock;
  int64_t frames = 0;
  auto next = clock::now();
  while (options.maxFrames < 0 || frames < options.maxFrames) {
    if (Platform::Get().QuitRequested()) break;
    if (keepRunning && !keepRunning()) break;
    world.Step(options.fixedStep);
    ++frames;
    if (options.paced) {
      int fps = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : 60;
      // Advancing the deadline rather than adding to now keeps the average rate: at 60 fps each
      // frame adds 16666 µs, and a frame 10 ms late shortens the next sleep.
      next += std::chrono::microseconds(1000000 / fps);
      auto now = clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else if (now - next > std::chrono::milliseconds(250)) next = now;  // fell behind: don't race to catch up
    }
  }
  return frames;
}

}  // namespace engine
