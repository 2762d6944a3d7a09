#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/battle_type.h"

enum class AppMode {
  Auto,      // a window when a display is there, headless otherwise
  Headless,  // --headless
  Window,    // --window, or implied by --screenshot
};

struct AppOptions {
  AppMode mode = AppMode::Auto;
  int64_t frames = -1;  // run until quit
  bool paced = true;
  std::string resourceDir;
  std::string dataDir;
  std::string configDir;
  std::string serverUrl;  // empty: the stored setting
  std::optional<std::string> caFile;  // none: the stored setting; "" goes back to the system's CAs
  // The window.
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  int frameCap = 60;  // 0: uncapped
  bool vsync = false;
  std::string screenshot;  // PNG written after the last frame (needs --frames)
  // Straight into a battle of this mode instead of the title (ranking, friendly or defense).
  std::optional<BattleType> battle;
};

// "ranking", "friendly", "defense"; none for anything else.
std::optional<BattleType> ParseBattleMode(std::string_view name);

// Parses the command line; on a bad option returns none with the message in `error`.
std::optional<AppOptions> ParseAppOptions(int argc, char** argv, std::string& error);
const char* AppUsage();
// Whether this run opens a window: asked for, or a display is there and headless was not asked.
bool WantsWindow(const AppOptions& options);
