#include "engine/screen.h"

namespace engine {

void Screen::SetResolution(int width, int height) {
  s_width = width < 1 ? 1 : width;
  s_height = height < 1 ? 1 : height;
}

void Screen::Reset() {
  s_width = kDefaultWidth;
  s_height = kDefaultHeight;
  s_dpi = 96.f;
}

}  // namespace engine
