#pragma once
// The size of the screen (the window's drawable area) in pixels. The desktop layer sets it from
// the window; headless runs keep 1280×720 unless a test or tool sets another size.
namespace engine {

class Screen {
 public:
  static int width() { return s_width; }
  static int height() { return s_height; }
  // Sizes below 1 pixel are raised to 1.
  static void SetSize(int width, int height);
  static void Reset() { SetSize(kDefaultWidth, kDefaultHeight); }

  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

 private:
  static inline int s_width = kDefaultWidth;
  static inline int s_height = kDefaultHeight;
};

}  // namespace engine
