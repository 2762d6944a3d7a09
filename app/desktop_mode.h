#pragma once
// The game in its window (built when the desktop layer is).
#include <functional>

#include "app_options.h"

namespace engine {
class World;
}

// Opens the window over `world` and runs the game in it until quit. Returns the process exit
// code: 0, or 1 when no window opens or the screenshot cannot be written.
int RunDesktopMode(engine::World& world, const AppOptions& options, const std::function<bool()>& keepRunning);
