#pragma once
// The desktop game loop around a World: one window, the 3D and UI renderers, the input devices
// and the sound device. Per frame: window events → input fed → World::Step → render → present,
// paced by the frame cap (or vsync). F11 and Alt+Enter switch fullscreen.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/desktop/desktop_window.h"
#include "engine/desktop/font_atlas.h"
#include "engine/desktop/gl_util.h"
#include "engine/desktop/scene_renderer.h"
#include "engine/desktop/sdl_input.h"
#include "engine/desktop/ui_renderer.h"
#include "engine/render.h"

namespace engine {

class World;

struct DesktopOptions {
  WindowOptions window;
  int frameCap = 60;            // frames per second; 0 runs as fast as it can (vsync may still pace it)
  int64_t maxFrames = -1;       // run until quit when negative
  std::string screenshotPath;   // the last frame is saved here as a PNG
  bool fixedStep = false;       // 1/60 s of game time per frame whatever the clock says (screenshots, benchmarks)
  bool recordFrameTimes = false;  // keeps each frame's time (waits for the GPU at the end of each frame)
  bool audio = true;
  SceneRendererOptions renderer;
};

struct FrameTime {
  float totalMs = 0;   // step + draw + present
  float stepMs = 0;    // World::Step
  float renderMs = 0;  // collect + draw + present
  // Where the drawing went: the render data gathered, the 3D pass, the UI, the next frame's shadows.
  float collectMs = 0, sceneMs = 0, uiMs = 0, shadowMs = 0;
  FirstUseWork firstUse;  // built or uploaded during the frame
  int objectsMade = 0;    // scene objects and components made during the frame
  int laidOut = 0;        // UI objects laid out during the frame
  int posesSkipped = 0;   // animators whose curves were skipped (parked and unseen)
  int scene = 0;          // the world's active scene after the frame's step
};

class DesktopApp {
 public:
  DesktopApp() = default;
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Opens the window and everything drawn in it for `world`; false (logged) when there is no
  // display or no OpenGL 3.3.
  bool Open(World& world, const DesktopOptions& options);
  void Close();
  // Runs frames until the window closes, the platform quits, the frame limit is reached or
  // `keepRunning` says no. Returns the number of frames run; the screenshot, when asked for, is
  // written after the last one (a failure to write it is logged and makes screenshotOk false).
  int64_t Run(const std::function<bool()>& keepRunning = {});

  // Draws the world as it stands into the back buffer (no step, no present).
  void Draw();
  // Writes what the back buffer holds (call after Draw, before the next present).
  bool SaveScreenshot(const std::string& file);
  bool screenshotOk() const { return m_screenshotOk; }

  const std::vector<FrameTime>& frameTimes() const { return m_times; }
  DesktopWindow& window() { return m_window; }
  SceneRenderer& scene() { return m_scene; }
  UiRenderer& ui() { return m_ui; }
  FontAtlas& font() { return m_font; }
  SdlInput& input() { return m_input; }

 private:
  bool PumpEvents();  // false when the window was closed

  World* m_world = nullptr;
  DesktopOptions m_options;
  DesktopWindow m_window;
  TextureCache m_textures;
  FontAtlas m_font;
  SceneRenderer m_scene;
  UiRenderer m_ui;
  SdlInput m_input;
  RenderFrame m_frame;
  FrameTime m_drawTimes;  // Draw's share of the frame being timed
  std::vector<FrameTime> m_times;
  bool m_screenshotOk = true;
  bool m_open = false;
};

}  // namespace engine
