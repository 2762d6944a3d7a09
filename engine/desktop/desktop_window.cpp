/*
 * Brings up an SDL window with an OpenGL 3.3 core context and keeps Screen told of its size in
 * pixels. Open acquires the video subsystem, the window and the context in that order, and Close
 * releases them in reverse, testing each handle on its own, so a half-finished Open can call it
 * too. UpdateSize is where the pixel size is read: Open and ToggleFullscreen both end with it, and
 * the pixel scales divide its stored result by the window's size in points.
 */
#include "engine/desktop/desktop_window.h"

#include <SDL.h>

#include "engine/desktop/gl.h"
#include "engine/log.h"
#include "engine/screen.h"

namespace engine {

DesktopWindow::~DesktopWindow() { Close(); }

bool DesktopWindow::Open(const WindowOptions& options) {
  // A second Open drops the earlier window and context first, so no live handle is overwritten.
  Close();
  // Touches arrive as touches; mouse events synthesised from them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The same in the other direction: a mouse click must not arrive as a touch as well.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Long compositions (several Hangul syllables, a pinyin phrase) arrive whole.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LogError("[DesktopWindow::Open] no video: {}", SDL_GetError());
    return false;
  }
  // Set before anything else can fail, so that Close on the error paths below balances
  // SDL_InitSubSystem.
  m_videoUp = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  m_driver = driver ? driver : "";
  // SDL reads these attributes when it creates the window and the context; set later they would
  // have no effect on either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w = options.width > 0 ? options.width : Screen::kDefaultWidth;
  int h = options.height > 0 ? options.height : Screen::kDefaultHeight;
  m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!m_window) {
    // Logged before Close, whose own SDL calls could replace the error text.
    LogError("[DesktopWindow::Open] cannot open a {}x{} window on \"{}\": {}", w, h, m_driver, SDL_GetError());
    Close();
    return false;
  }
  m_context = SDL_GL_CreateContext(m_window);
  if (!m_context) {
    LogError("[DesktopWindow::Open] no OpenGL 3.3 core context: {}", SDL_GetError());
    Close();
    return false;
  }
  SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context));
  // Adaptive vsync where the driver has it, plain vsync otherwise.
  if (options.vsync) {
    // An interval of -1 asks for adaptive vsync; a non-zero result means it is not supported.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  m_fullscreen = options.fullscreen;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  m_renderer = renderer ? renderer : "";
  float ddpi = 0.f;
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(m_window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0.f)
    Screen::SetDpi(ddpi);
  UpdateSize();
  LogInfo("[DesktopWindow::Open] {}x{} pixels on \"{}\", OpenGL {} ({})", m_pixelWidth, m_pixelHeight, m_driver,
          version ? version : "?", m_renderer);
  return true;
}

// The context goes before the window it was made for. Cleared handles make a repeated call
// harmless.
void DesktopWindow::Close() {
  if (m_context) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    m_context = nullptr;
  }
  if (m_window) {
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
  }
  if (m_videoUp) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_videoUp = false;
  }
}

float DesktopWindow::pixelScaleX() const {
  int w = 0, h = 0;
  if (m_window) SDL_GetWindowSize(m_window, &w, &h);
  // A drawable 2560 pixels wide in a window of 1280 points gives 2. With no window, or one of zero
  // width, the scale is 1.
  return w > 0 ? static_cast<float>(m_pixelWidth) / static_cast<float>(w) : 1.f;
}

float DesktopWindow::pixelScaleY() const {
  int w = 0, h = 0;
  if (m_window) SDL_GetWindowSize(m_window, &w, &h);
  return h > 0 ? static_cast<float>(m_pixelHeight) / static_cast<float>(h) : 1.f;
}

void DesktopWindow::UpdateSize() {
  if (!m_window) return;
  SDL_GL_GetDrawableSize(m_window, &m_pixelWidth, &m_pixelHeight);
  if (m_pixelWidth <= 0 || m_pixelHeight <= 0) SDL_GetWindowSize(m_window, &m_pixelWidth, &m_pixelHeight);
  Screen::SetResolution(m_pixelWidth, m_pixelHeight);
}

void DesktopWindow::ToggleFullscreen() {
  if (!m_window) return;
  // Flipped first because the call below picks the mode from it, and flipped back if SDL refuses.
  m_fullscreen = !m_fullscreen;
  if (SDL_SetWindowFullscreen(m_window, m_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    LogWarning("[DesktopWindow::ToggleFullscreen] {}", SDL_GetError());
    m_fullscreen = !m_fullscreen;
  }
  UpdateSize();
}

void DesktopWindow::Swap() {
  if (m_window) SDL_GL_SwapWindow(m_window);
}

uint32_t DesktopWindow::windowId() const { return m_window ? SDL_GetWindowID(m_window) : 0; }

}  // namespace engine
