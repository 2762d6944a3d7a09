#include "desktop_mode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/desktop/desktop_app.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

float Percentile(std::vector<float> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One frame as the report lists it: where its time went and what it built for the first time.
void PrintFrame(const std::vector<engine::FrameTime>& times, size_t i) {
  const engine::FrameTime& t = times[i];
  const engine::FirstUseWork& w = t.firstUse;
  std::printf(
      "{\"frame\": %zu, \"scene\": %d, \"ms\": %.2f, \"step\": %.2f, \"collect\": %.2f, \"draw3d\": %.2f, "
      "\"ui\": %.2f, \"shadows\": %.2f, \"present\": %.2f, \"objects_made\": %d, \"ui_laid_out\": %d, "
      "\"programs\": [%d, %.2f], \"meshes\": [%d, %.2f], \"textures\": [%d, %.2f], \"glyphs\": [%d, %.2f]}",
      i, t.scene, t.totalMs, t.stepMs, t.collectMs, t.sceneMs, t.uiMs, t.shadowMs,
      t.renderMs - t.collectMs - t.sceneMs - t.uiMs - t.shadowMs, t.objectsMade, t.laidOut, w.programs, w.programMs, w.meshes,
      w.meshMs, w.textures, w.textureMs, w.glyphs, w.glyphMs);
}

// The percentiles leave out the first second (shader compilation and the scene load), as they
// always have, so figures compare across builds. "after_first" is the longest frame after the
// first frame of the last scene entered (the battle when one was started), the scene change
// itself left out; "worst" lists the longest frames of the run with what each one did.
void PrintFrameStats(const std::vector<engine::FrameTime>& times) {
  constexpr size_t kWarmUp = 60;
  constexpr size_t kWorst = 8;
  if (times.size() <= kWarmUp) {
    std::printf("{\"frames\": %zu, \"note\": \"too few frames for statistics\"}\n", times.size());
    return;
  }
  std::vector<float> total, step, laid, skipped;
  for (size_t i = kWarmUp; i < times.size(); ++i) {
    total.push_back(times[i].totalMs);
    step.push_back(times[i].stepMs);
    laid.push_back(static_cast<float>(times[i].laidOut));
    skipped.push_back(static_cast<float>(times[i].posesSkipped));
  }
  size_t lastScene = 0;
  for (size_t i = 1; i < times.size(); ++i)
    if (times[i].scene != times[i - 1].scene) lastScene = i;
  float afterFirst = 0.f;
  size_t afterFirstAt = lastScene;
  for (size_t i = lastScene + 1; i < times.size(); ++i)
    if (times[i].totalMs > afterFirst) afterFirst = times[i].totalMs, afterFirstAt = i;
  std::printf(
      "{\"frames\": %zu, \"frame_ms\": {\"p50\": %.2f, \"p99\": %.2f, \"max\": %.2f}, "
      "\"step_ms\": {\"p50\": %.2f, \"p99\": %.2f}, \"after_first\": {\"scene_from\": %zu, \"max_ms\": %.2f, "
      "\"at\": %zu}, \"ui_laid_out\": {\"p50\": %.0f, \"p99\": %.0f}, \"poses_skipped\": {\"p50\": %.0f, \"max\": %.0f}}\n",
      total.size(), Percentile(total, 0.5), Percentile(total, 0.99), Percentile(total, 1.0), Percentile(step, 0.5),
      Percentile(step, 0.99), lastScene, afterFirst, afterFirstAt, Percentile(laid, 0.5), Percentile(laid, 0.99), Percentile(skipped, 0.5), Percentile(skipped, 1.0));
  std::vector<size_t> order(times.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  size_t n = std::min(kWorst, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<long>(n), order.end(),
                    [&](size_t a, size_t b) { return times[a].totalMs > times[b].totalMs; });
  std::printf("{\"worst\": [\n");
  for (size_t k = 0; k < n; ++k) {
    std::printf("  ");
    PrintFrame(times, order[k]);
    std::printf(k + 1 < n ? ",\n" : "\n");
  }
  std::printf("]}\n");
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
