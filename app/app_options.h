#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct AppOptions {
  bool headless = true;
  int64_t frames = -1;  // run until quit
  bool paced = true;
  std::string resourceDir;
  std::string dataDir;
  std::string configDir;
  std::string serverUrl;  // empty: the stored setting
  std::optional<std::string> caFile;  // none: the stored setting; "" goes back to the system's CAs
};

// Parses the command line; on a bad option returns none with the message in `error`.
std::optional<AppOptions> ParseAppOptions(int argc, char** argv, std::string& error);
const char* AppUsage();
