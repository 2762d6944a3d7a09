#include "desktop_mode.h"

#include <cstdio>

#include "engine/desktop/desktop_app.h"
#include "engine/log.h"
#include "engine/world.h"

int RunDesktopMode(engine::World& world, const AppOptions& options, const std::function<bool()>& keepRunning) {
  engine::DesktopOptions d;
  d.window.width = options.width;
  d.window.height = options.height;
  d.window.fullscreen = options.fullscreen;
  d.window.vsync = options.vsync;
  d.frameCap = options.vsync ? 0 : options.frameCap;
  d.maxFrames = options.frames;
  d.screenshotPath = options.screenshot;
  // A screenshot is taken after a known amount of game time, as fast as the machine draws.
  if (!options.screenshot.empty()) {
    d.fixedStep = true;
    d.frameCap = 0;
  }
  engine::DesktopApp app;
  if (!app.Open(world, d)) {
    std::fprintf(stderr, "steelrank: cannot open the window (run with --headless to play without one)\n");
    return 1;
  }
  int64_t frames = app.Run(keepRunning);
  engine::LogInfo("[main] stopped after {} frames", frames);
  return app.screenshotOk() ? 0 : 1;
}
