/*
 * Runs a world in a desktop window: Open brings up the window, renderers, input and optional
 * sound, and Run repeats events, world step, drawing and buffer swap until something ends the
 * loop. Draw collects the world's render data into m_frame, draws the scene from it and lays the
 * UI on top. Draw, Run and Close return at once unless Open has succeeded. The world is held by
 * plain pointer, so it must stay alive while frames are run or drawn.
 */
#include "engine/desktop/desktop_app.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "engine/animation.h"
#include "engine/desktop/gl.h"
#include "engine/desktop/sdl_audio_backend.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/ui_rect.h"
#include "engine/world.h"

namespace engine {

DesktopApp::~DesktopApp() { Close(); }

bool DesktopApp::Open(World& world, const DesktopOptions& options) {
  // Ends an earlier session first, so Open can be called again with another world or other
  // options.
  Close();
  m_world = &world;
  m_options = options;
  // The window comes first because the renderers create their GL objects in its context.
  if (!m_window.Open(options.window)) return false;
  if (!m_scene.Init(&m_textures, options.renderer)) {
    LogError("[DesktopApp::Open] the 3D renderer did not start");
    m_window.Close();
    return false;
  }
  if (!m_font.Open()) LogWarning("[DesktopApp::Open] no font: texts are not drawn");
  if (!m_ui.Init(&m_textures, &m_font)) {
    LogError("[DesktopApp::Open] the UI renderer did not start");
    m_window.Close();
    return false;
  }
  m_input.Init();
  // The world is changed from here on, after the last step that can fail, so a failed Open leaves
  // its audio and render settings as they were.
  if (options.audio) InstallSdlAudio(world);
  if (auto* rs = world.GetSystem<RenderSystem>()) {
    rs->setSimulateEffects(true);
    rs->setDrawn(true);
  }
  m_open = true;
  return true;
}

void DesktopApp::Close() {
  // Makes a second call harmless, such as the destructor's after an explicit Close.
  if (!m_open) return;
  // GL objects go while the context is still there.
  m_ui.Shutdown();
  m_scene.Shutdown();
  m_font.Close();
  m_textures.Clear();
  m_input.Shutdown();
  m_window.Close();
  m_open = false;
}

bool DesktopApp::PumpEvents() {
  SDL_Event e;
  // A close request lowers this flag instead of returning, so the rest of the queue is still
  // drained and handed to the input.
  bool open = true;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == m_window.windowId()) {
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
            m_window.UpdateSize();
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        }
        break;
      case SDL_KEYDOWN:
        // Key repeats are ignored here, so holding the key does not flip the mode back and forth.
        if (!e.key.repeat && (e.key.keysym.scancode == SDL_SCANCODE_F11 ||
                              (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
          m_window.ToggleFullscreen();
          continue;  // the window's key, not the game's
        }
        break;
      default:
        break;
    }
    m_input.Handle(e, m_window);
  }
  return open;
}

void DesktopApp::Draw() {
  if (!m_open) return;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); };
  int w = m_window.pixelWidth(), h = m_window.pixelHeight();
  auto t0 = clock::now();
  // Without a render system the frame is emptied, so the previous contents are not drawn again.
  if (auto* rs = m_world->GetSystem<RenderSystem>()) rs->Collect(m_frame);
  else m_frame.Clear();
  auto t1 = clock::now();
  m_scene.Render(m_frame, w, h);
  auto t2 = clock::now();
  m_ui.ResetStats();
  // World canvases need the main camera's matrix, which the scene pass has just set, and are
  // skipped without one. Screen canvases come after them and so cover them.
  if (m_scene.hasMainCamera()) m_ui.RenderWorldCanvases(&m_scene.mainViewProjection(), w, h);
  m_ui.RenderScreenCanvases(w, h);
  auto t3 = clock::now();
  // This frame's scene pass is already done, so what is prepared here can serve a later one at the
  // earliest.
  m_scene.PrepareShadows(m_frame);
  auto t4 = clock::now();
  m_drawTimes.collectMs = ms(t1 - t0);
  m_drawTimes.sceneMs = ms(t2 - t1);
  m_drawTimes.uiMs = ms(t3 - t2);
  m_drawTimes.shadowMs = ms(t4 - t3);
}

bool DesktopApp::SaveScreenshot(const std::string& file) {
  int w = m_window.pixelWidth(), h = m_window.pixelHeight();
  // Reads the window's back buffer, so the call belongs after Draw and before Swap; after a swap
  // its contents are no longer defined.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  auto px = ReadFramePixels(w, h);
  if (!WritePng(file, px, w, h)) {
    LogError("[DesktopApp::SaveScreenshot] cannot write {}", file);
    return false;
  }
  LogInfo("[DesktopApp::SaveScreenshot] {}x{} written to {}", w, h, file);
  return true;
}

int64_t DesktopApp::Run(const std::function<bool()>& keepRunning) {
  if (!m_open) return 0;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); };
  int64_t frames = 0;
  auto last = clock::now();
  auto next = last;
  // A negative maxFrames means no limit, while 0 runs no frame.
  while (m_options.maxFrames < 0 || frames < m_options.maxFrames) {
    // Closing the window becomes a platform quit request, so it ends the loop through the same
    // check as a quit asked for elsewhere.
    if (!PumpEvents()) Platform::Get().Quit();
    if (Platform::Get().QuitRequested()) break;
    if (keepRunning && !keepRunning()) break;
    // These counters keep running totals; the values from before the step are subtracted later to
    // get this frame's share.
    int made = Object::MadeCount();
    int64_t laid = UILayout::LaidOutCount();
    auto start = clock::now();
    // Caps the step after a stall: a 2 second hang advances the world by 0.1 seconds. With
    // fixedStep the world moves 1/60 second a frame, whatever the clock says.
    float dt = m_options.fixedStep ? 1.f / 60.f : std::min(0.1f, std::chrono::duration<float>(start - last).count());
    last = start;
    m_world->Step(dt);
    auto stepped = clock::now();
    Draw();
    ++frames;
    bool lastFrame = m_options.maxFrames >= 0 && frames >= m_options.maxFrames;
    if (lastFrame && !m_options.screenshotPath.empty()) m_screenshotOk = SaveScreenshot(m_options.screenshotPath);
    m_window.Swap();
    if (m_options.recordFrameTimes) {
      // Waits for the GPU, so the total includes drawing that GL had merely queued. The wait costs
      // speed, so it happens just while recording.
      glFinish();
      auto end = clock::now();
      FrameTime t = m_drawTimes;
      t.totalMs = ms(end - start);
      t.stepMs = ms(stepped - start);
      t.renderMs = ms(end - stepped);
      t.firstUse = TakeFirstUseWork();
      t.objectsMade = Object::MadeCount() - made;
      t.laidOut = static_cast<int>(UILayout::LaidOutCount() - laid);
      if (auto* anim = m_world->GetSystem<AnimationSystem>()) t.posesSkipped = static_cast<int>(anim->culledCount());
      t.scene = m_world->activeScene();
      m_times.push_back(t);
    }
    m_input.UpdateTextInput(m_window);
    if (m_options.frameCap > 0) {
      // Moves on from the previous deadline, not from now, so small oversleeps do not add up. A
      // cap of 60 gives steps of 16666 microseconds.
      next += std::chrono::microseconds(1000000 / m_options.frameCap);
      auto now = clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else if (now - next > std::chrono::milliseconds(250)) next = now;  // fell behind: no racing to catch up
    }
  }
  return frames;
}

}  // namespace engine
