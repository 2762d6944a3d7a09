/*
 * Carries the parsed options over to the desktop layer, runs the world in its window and turns the
 * outcome into an exit code. RunDesktopMode fills the DesktopOptions first, since Open takes them,
 * then hands control to Run until it stops. Frame times collected on the way can be printed as one
 * line of JSON.
 */
#include "desktop_mode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/desktop/desktop_app.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

// The first second is shader compilation and the scene load; the rest is the game as played.
void PrintFrameStats(const std::vector<engine::FrameTime>& times) {
  constexpr size_t kWarmUp = 60;
  if (times.size() <= kWarmUp) {
    std::printf("{\"frames\": %zu, \"note\": \"too few frames for statistics\"}\n", times.size());
    return;
  }
  std::vector<float> total, step;
  for (size_t i = kWarmUp; i < times.size(); ++i) {
    total.push_back(times[i].totalMs);
    step.push_back(times[i].stepMs);
  }
  // Takes the vector by value, so sorting leaves the caller's samples in order. It needs at least
  // one sample, which the early return above ensures.
  auto pct = [](std::vector<float> v, double p) {
    std::sort(v.begin(), v.end());
    // With 200 samples p50 reads index 100 and p99 index 198; p = 1.0 gives 200, which the min
    // pulls back to 199, the largest.
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
  };
  std::printf(
      "{\"frames\": %zu, \"frame_ms\": {\"p50\": %.2f, \"p99\": %.2f, \"max\": %.2f}, "
      "\"step_ms\": {\"p50\": %.2f, \"p99\": %.2f}}\n",
      total.size(), pct(total, 0.5), pct(total, 0.99), pct(total, 1.0), pct(step, 0.5), pct(step, 0.99));
}

}  // namespace

int RunDesktopMode(engine::World& world, const AppOptions& options, const std::function<bool()>& keepRunning) {
  engine::DesktopOptions d;
  d.window.width = options.width;
  d.window.height = options.height;
  d.window.fullscreen = options.fullscreen;
  d.window.vsync = options.vsync;
  // With vsync the display's refresh sets the pace, so the cap is switched off.
  d.frameCap = options.vsync ? 0 : options.frameCap;
  d.maxFrames = options.frames;
  d.screenshotPath = options.screenshot;
  // A screenshot is taken after a known amount of game time, as fast as the machine draws.
  if (!options.screenshot.empty()) {
    d.fixedStep = true;
    d.frameCap = 0;
  }
  d.recordFrameTimes = options.frameStats;
  engine::DesktopApp app;
  if (!app.Open(world, d)) {
    std::fprintf(stderr, "steelrank: cannot open the window (run with --headless to play without one)\n");
    return 1;
  }
  int64_t frames = app.Run(keepRunning);
  engine::LogInfo("[main] stopped after {} frames", frames);
  if (options.frameStats) PrintFrameStats(app.frameTimes());
  // Reached only after the window opened, so a 1 from here means the screenshot failed.
  return app.screenshotOk() ? 0 : 1;
}
