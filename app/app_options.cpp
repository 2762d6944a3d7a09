#include "app_options.h"

#include <cstdlib>
#include <string_view>

#include "online/online_settings.h"

const char* AppUsage() {
  return "usage: steelrank [options]\n"
         "  --headless          run without a window\n"
         "  --frames N          stop after N frames\n"
         "  --unpaced           do not wait for the frame clock (headless runs as fast as it can)\n"
         "  --resources DIR     resource folder (default: the build's resources)\n"
         "  --data-dir DIR      save-file folder (default: $XDG_DATA_HOME/steelrank)\n"
         "  --config-dir DIR    preferences folder (default: $XDG_CONFIG_HOME/steelrank)\n"
         "  --server URL        server-info address, https://host[:port]/ (kept for later runs)\n"
         "  --ca-file FILE      CA certificates the server must chain to; \"\" for the system's (kept)\n"
         "  --help              this text\n";
}

std::optional<AppOptions> ParseAppOptions(int argc, char** argv, std::string& error) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--unpaced") {
      o.paced = false;
    } else if (a == "--frames") {
      const char* v = value("--frames");
      if (!v) return std::nullopt;
      char* end = nullptr;
      long long n = std::strtoll(v, &end, 10);
      if (!end || *end || n < 0) {
        error = "--frames needs a whole number";
        return std::nullopt;
      }
      o.frames = n;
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
      if (!OnlineSettings::IsHttpsBaseAddress(v)) {
        error = "--server needs an https address with a path ending in '/', e.g. https://localhost:8443/";
        return std::nullopt;
      }
      o.serverUrl = v;
    } else if (a == "--ca-file") {
      const char* v = value("--ca-file");
      if (!v) return std::nullopt;
      o.caFile = v;
    } else if (a == "--help" || a == "-h") {
      error.clear();
      return std::nullopt;
    } else {
      error = "unknown option " + std::string(a);
      return std::nullopt;
    }
  }
  return o;
}
