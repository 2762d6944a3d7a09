/*
 * Clamps each side separately: 0 by 720 becomes 1 by 720.
 */
#include "engine/screen.h"

namespace engine {

void Screen::SetSize(int width, int height) {
  s_width = width < 1 ? 1 : width;
  s_height = height < 1 ? 1 : height;
}

}  // namespace engine
