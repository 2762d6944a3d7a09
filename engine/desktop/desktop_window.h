#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context. Resizing, the fullscreen toggle and
// the display's pixel density reach the engine through Screen, so layouts and cameras follow.
#include <cstdint>
#include <string>

struct SDL_Window;

namespace engine {

struct WindowOptions {
  std::string title = "STEEL RANK";
  int width = 1280;  // in screen points; the drawable may hold more pixels on a high-density display
  int height = 720;
  bool fullscreen = false;
  bool vsync = false;   // otherwise the frame cap paces the loop
  bool hidden = false;  // tests and benchmarks on a real display
  bool resizable = true;
};

class DesktopWindow {
 public:
  DesktopWindow() = default;
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Opens the window and its context and makes the context current; false (logged) on failure.
  bool Open(const WindowOptions& options);
  void Close();
  bool isOpen() const { return m_window != nullptr; }

  // Drawable size in pixels (what GL renders into and what Screen reports).
  int pixelWidth() const { return m_pixelWidth; }
  int pixelHeight() const { return m_pixelHeight; }
  // Pixels per window point: mouse positions come in points.
  float pixelScaleX() const;
  float pixelScaleY() const;
  // Reads the drawable size again and passes it to Screen; call after a resize event.
  void UpdateSize();
  void ToggleFullscreen();
  bool fullscreen() const { return m_fullscreen; }
  void Swap();
  SDL_Window* handle() const { return m_window; }
  uint32_t windowId() const;
  const std::string& videoDriver() const { return m_driver; }
  const std::string& glRenderer() const { return m_renderer; }

 private:
  SDL_Window* m_window = nullptr;
  void* m_context = nullptr;
  bool m_videoUp = false;
  bool m_fullscreen = false;
  int m_pixelWidth = 0, m_pixelHeight = 0;
  std::string m_driver, m_renderer;
};

}  // namespace engine
