#pragma once
// The size of the game's screen in pixels. The desktop layer sets it from the window (and again
// on every resize); headless runs and tests keep the default or set their own.
namespace engine {

class Screen {
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

  static int width() { return s_width; }
  static int height() { return s_height; }
  static float dpi() { return s_dpi; }
  // Sizes below one pixel are raised to one, so aspect ratios never divide by zero.
  static void SetResolution(int width, int height);
  static void SetSize(int width, int height) { SetResolution(width, height); }
  static void SetDpi(float dpi) { s_dpi = dpi > 0.f ? dpi : 96.f; }
  static void Reset();

 private:
  static inline int s_width = kDefaultWidth;
  static inline int s_height = kDefaultHeight;
  static inline float s_dpi = 96.f;
};

}  // namespace engine
