// steelrank-server: the game and arena server.
#include <cstdio>
#include <string>
#include <vector>

#include "server/server_app.h"
#include "server/server_log.h"

namespace {

void PrintHelp() {
  std::printf(
      "steelrank-server %s\n"
      "usage: steelrank-server [serve] [--config FILE] [--SETTING VALUE ...]\n"
      "       steelrank-server admin list|ban|unban|seed ... [--config FILE]\n"
      "Settings are described in docs/SERVER.md; any setting can be given as --name=value.\n",
      STEELRANK_SERVER_VERSION);
}

}  // namespace

// Returns 0 for help and version, 2 when the settings do not load and 64 for wrong usage; serve
// and admin return their own codes.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Searched before the settings load, so help works even when the configuration does not.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    }
  }
  server::Settings settings;
  std::vector<std::string> positional;
  std::string error;
  if (!server::LoadSettings(args, &settings, &positional, &error)) {
    std::fprintf(stderr, "steelrank-server: %s\n", error.c_str());
    return 2;
  }
  server::LogLevel level = server::LogLevel::info;
  server::ParseLogLevel(settings.log_level, &level);
  // Set before a command runs, so that its first log lines already follow the configured level.
  server::SetLogLevel(level);

  if (positional.empty() || positional[0] == "serve") {
    // serve takes no further words, so a stray argument is refused instead of starting a server
    // with it ignored.
    if (positional.size() > 1) {
      std::fprintf(stderr, "steelrank-server: unexpected argument %s\n", positional[1].c_str());
      return 64;
    }
    return server::RunServe(settings);
  }
  if (positional[0] == "admin") {
    return server::RunAdmin(std::vector<std::string>(positional.begin() + 1, positional.end()), settings);
  }
  if (positional[0] == "version") {
    std::printf("%s\n", STEELRANK_SERVER_VERSION);
    return 0;
  }
  PrintHelp();
  return 64;
}
