/*
 * Turns the command line into one AppOptions value and decides whether the run gets a window.
 * ParseAppOptions walks the arguments once, letting options with a value consume the argument
 * after them, and checks how --screenshot goes with --headless and --frames only after the walk,
 * so the order on the command line does not matter there. Failure comes back as no value plus a
 * message; an empty message means help was asked for. WantsWindow is applied later to the finished
 * options.
 */
#include "app_options.h"

#include <cstdlib>
#include <string_view>

#include "online/online_settings.h"

// The defaults named here are written out by hand and live as initializers in AppOptions (1280,
// 720, 60), so a change to one needs the other. main prints this to stdout for --help and to
// stderr after an error message.
const char* AppUsage() {
  return "usage: steelrank [options]\n"
         "  --headless          run without a window (the default when there is no display)\n"
         "  --window            open the window even without DISPLAY (SDL falls back to its offscreen driver)\n"
         "  --width N           window width in points (default 1280)\n"
         "  --height N          window height in points (default 720)\n"
         "  --fullscreen        start in fullscreen (F11 or Alt+Enter switches)\n"
         "  --frame-cap N       frames per second, 0 for none (default 60)\n"
         "  --vsync             wait for the display's refresh instead of the frame cap\n"
         "  --screenshot FILE   save the last frame as a PNG and quit (with --frames N, default 60)\n"
         "  --frames N          stop after N frames\n"
         "  --battle MODE       straight into a battle: ranking, friendly or defense\n"
         "  --unpaced           do not wait for the frame clock (headless runs as fast as it can)\n"
         "  --resources DIR     resource folder (default: the build's resources)\n"
         "  --data-dir DIR      save-file folder (default: $XDG_DATA_HOME/steelrank)\n"
         "  --config-dir DIR    preferences folder (default: $XDG_CONFIG_HOME/steelrank)\n"
         "  --server URL        server-info address, https://host[:port]/ (kept for later runs)\n"
         "  --ca-file FILE      CA certificates the server must chain to; \"\" for the system's (kept)\n"
         "  --help              this text\n";
}

namespace {

// Accepts the text only when strtoll uses all of it: "12x" leaves end at the x, and an empty
// string is caught by end == v. A number too big for long long saturates, so a huge --width still
// fails the 16384 bound. out is written on success alone.
bool ParseInt(const char* v, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  if (!end || *end || end == v || n < lo || n > hi) return false;
  out = n;
  return true;
}

}  // namespace

std::optional<BattleType> ParseBattleMode(std::string_view name) {
  if (name == "ranking") return BattleType::ranking;
  if (name == "friendly") return BattleType::friendly;
  if (name == "defense") return BattleType::defense;
  return std::nullopt;
}

std::optional<AppOptions> ParseAppOptions(int argc, char** argv, std::string& error) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Moves the loop's own i forward through the capture, so the loop does not read the value
    // again as an option. The next argument is taken as it stands, whatever it begins with.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    auto number = [&](const char* name, long long lo, long long hi, long long& out) {
      const char* v = value(name);
      if (!v) return false;
      if (!ParseInt(v, lo, hi, out)) {
        error = std::string(name) + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
      }
      return true;
    };
    long long n = 0;
    if (a == "--headless") {
      // Mode options overwrite each other, so the last one given wins.
      o.mode = AppMode::Headless;
    } else if (a == "--window") {
      o.mode = AppMode::Window;
    } else if (a == "--unpaced") {
      o.paced = false;
    } else if (a == "--frames") {
      if (!number("--frames", 0, INT64_MAX, n)) return std::nullopt;
      o.frames = n;
    } else if (a == "--width") {
      if (!number("--width", 64, 16384, n)) return std::nullopt;
      // The bounds passed to number() keep the result well inside int, so the cast loses nothing.
      o.width = static_cast<int>(n);
    } else if (a == "--height") {
      if (!number("--height", 64, 16384, n)) return std::nullopt;
      o.height = static_cast<int>(n);
    } else if (a == "--frame-cap") {
      if (!number("--frame-cap", 0, 1000, n)) return std::nullopt;
      o.frameCap = static_cast<int>(n);
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--vsync") {
      o.vsync = true;
    } else if (a == "--screenshot") {
      const char* v = value("--screenshot");
      if (!v) return std::nullopt;
      o.screenshot = v;
    } else if (a == "--battle") {
      const char* v = value("--battle");
      if (!v) return std::nullopt;
      o.battle = ParseBattleMode(v);
      if (!o.battle) {
        error = "--battle needs ranking, friendly or defense";
        return std::nullopt;
      }
    } else if (a == "--resources") {
      const char* v = value("--resources");
      if (!v) return std::nullopt;
      o.resourceDir = v;
    } else if (a == "--data-dir") {
      const char* v = value("--data-dir");
      if (!v) return std::nullopt;
      o.dataDir = v;
    } else if (a == "--config-dir") {
      const char* v = value("--config-dir");
      if (!v) return std::nullopt;
      o.configDir = v;
    } else if (a == "--server") {
      const char* v = value("--server");
      if (!v) return std::nullopt;
      // Checked here because main writes a given address to the stored settings, where a malformed
      // one would carry over to later runs.
      if (!OnlineSettings::IsHttpsBaseAddress(v)) {
        error = "--server needs an https address with a path ending in '/', e.g. https://localhost:8443/";
        return std::nullopt;
      }
      o.serverUrl = v;
    } else if (a == "--ca-file") {
      const char* v = value("--ca-file");
      if (!v) return std::nullopt;
      // Assigning makes the optional hold a value, which is how main tells this option given from
      // not given.
      o.caFile = v;
    } else if (a == "--help" || a == "-h") {
      // No options together with an empty error is the signal for help: main then prints the usage
      // and exits with 0 instead of 2.
      error.clear();
      return std::nullopt;
    } else {
      error = "unknown option " + std::string(a);
      return std::nullopt;
    }
  }
  // With --screenshot alone, frames is still -1 and becomes 60; with --frames 5 it stays 5; 0 is
  // refused because there would be no last frame to save.
  if (!o.screenshot.empty()) {
    if (o.mode == AppMode::Headless) {
      error = "--screenshot needs the window; leave out --headless";
      return std::nullopt;
    }
    o.mode = AppMode::Window;
    if (o.frames < 0) o.frames = 60;
    if (o.frames == 0) {
      error = "--screenshot needs at least one frame";
      return std::nullopt;
    }
  }
  return o;
}

// An explicit mode decides by itself; the environment counts only for Auto. A variable set to an
// empty string is treated as unset.
bool WantsWindow(const AppOptions& o) {
  switch (o.mode) {
    case AppMode::Headless: return false;
    case AppMode::Window: return true;
    case AppMode::Auto: break;
  }
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}
