/*
 * Answers the game's questions about the machine from environment variables, small files under
 * /sys and a spawned opener process. One process-wide platform sits in a static slot: Get fills it
 * with the desktop version on first use, and Install swaps in another. The data and config folders
 * are settled once in the constructor, while locale and battery are read afresh on each call.
 * Failures come back as an empty string, Unknown, -1 or false instead of exceptions.
 */
#include "engine/platform.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/log.h"

extern char** environ;

namespace engine {
namespace fs = std::filesystem;
namespace {

// A function-local static is built on first use, so Get and Install work even when called from
// another file's static initialiser.
std::unique_ptr<Platform>& Slot() {
  static std::unique_ptr<Platform> p;
  return p;
}

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/tmp"); }

// XDG base folders: a relative path in the variable is invalid and ignored.
std::string XdgHome(const char* name, const std::string& fallback) {
  std::string v = EnvOr(name, {});
  return !v.empty() && v[0] == '/' ? v : fallback;
}

// "ko_KR.UTF-8" → language "ko", country "KR". The C locale, in any encoding ("C.UTF-8"),
// names no language, so the next variable decides.
std::string LocaleString() {
  // Order is precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. With LC_ALL=C.UTF-8
  // and LANG=ko_KR.UTF-8 the first is passed over and "ko_KR.UTF-8" is returned.
  for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(n);
    if (!v || !*v) continue;
    std::string s(v);
    std::string lang = s.substr(0, s.find_first_of(".@"));
    if (lang == "C" || lang == "POSIX") continue;
    return s;
  }
  return {};
}

std::string ReadFirstLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

// After Install(nullptr) the slot is empty again, so the next call builds a new DesktopPlatform.
// The reference stays good only until the installed object is replaced and destroyed.
Platform& Platform::Get() {
  auto& p = Slot();
  if (!p) p = std::make_unique<DesktopPlatform>();
  return *p;
}

// The caller owns the returned platform and can install it again later; it is null if nothing had
// been created yet.
std::unique_ptr<Platform> Platform::Install(std::unique_ptr<Platform> platform) {
  auto old = std::move(Slot());
  Slot() = std::move(platform);
  return old;
}

DesktopPlatform::DesktopPlatform(std::string dataPath, std::string configPath)
    : m_dataPath(std::move(dataPath)), m_configPath(std::move(configPath)) {
  if (m_dataPath.empty()) m_dataPath = XdgHome("XDG_DATA_HOME", Home() + "/.local/share") + "/steelrank";
  if (m_configPath.empty()) m_configPath = XdgHome("XDG_CONFIG_HOME", Home() + "/.config") + "/steelrank";
}

std::string DesktopPlatform::PersistentDataPath() {
  std::error_code ec;
  // The error code keeps this from throwing. The path is returned even when the folder could not
  // be made, so a caller learns of that only when it uses the path.
  fs::create_directories(m_dataPath, ec);
  return m_dataPath;
}

std::string DesktopPlatform::ConfigPath() {
  std::error_code ec;
  fs::create_directories(m_configPath, ec);
  return m_configPath;
}

SystemLanguage DesktopPlatform::GetSystemLanguage() {
  std::string loc = LocaleString();
  if (loc.empty()) return SystemLanguage::Unknown;
  std::string lang = loc.substr(0, loc.find_first_of("_.@"));
  if (lang == "ko") return SystemLanguage::Korean;
  if (lang == "en") return SystemLanguage::English;
  if (lang == "ja") return SystemLanguage::Japanese;
  if (lang == "zh") return SystemLanguage::Chinese;
  return SystemLanguage::Other;
}

std::string DesktopPlatform::LocaleCountry() {
  std::string loc = LocaleString();
  loc = loc.substr(0, loc.find_first_of(".@"));
  // "ko_KR" has its underscore at 2 and length 5 = 2 + 3, so "KR" passes; "es_419" has length 6
  // and gives an empty string.
  auto us = loc.find('_');
  // Only a two-letter country; "es_419" names a region.
  if (us == std::string::npos || loc.size() != us + 3) return {};
  std::string c = loc.substr(us + 1, 2);
  if (!std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isalpha(ch); })) return {};
  std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return std::toupper(ch); });
  return c;
}

float DesktopPlatform::BatteryLevel() {
  std::error_code ec;
  // With the error code, a missing folder yields an empty range, so a machine without it falls
  // through to -1. The first battery with a readable capacity decides.
  for (const auto& e : fs::directory_iterator("/sys/class/power_supply", ec)) {
    if (ReadFirstLine(e.path() / "type") != "Battery") continue;
    std::string cap = ReadFirstLine(e.path() / "capacity");
    if (cap.empty()) continue;
    // The file holds a percentage: "87" gives 0.87. Text that is no number reads as 0.
    return std::clamp(std::atoi(cap.c_str()), 0, 100) / 100.f;
  }
  return -1.f;
}

BatteryStatus DesktopPlatform::GetBatteryStatus() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/sys/class/power_supply", ec)) {
    if (ReadFirstLine(e.path() / "type") != "Battery") continue;
    std::string s = ReadFirstLine(e.path() / "status");
    if (s == "Charging") return BatteryStatus::Charging;
    if (s == "Discharging") return BatteryStatus::Discharging;
    if (s == "Not charging") return BatteryStatus::NotCharging;
    if (s == "Full") return BatteryStatus::Full;
  }
  return BatteryStatus::Unknown;
}

std::string DesktopPlatform::AppVersion() { return STEELRANK_VERSION; }

bool DesktopPlatform::OpenURL(const std::string& url) {
  // argv, not a shell line: nothing in the address can become a command.
  std::string opener = "xdg-open";
  char* argv[] = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno.
  int rc = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    LogWarning("[Platform::OpenURL] no opener available ({})", rc);
    return false;
  }
  // Most openers hand the address on and exit at once; some stay until the browser closes. Wait a
  // moment for the answer, never longer, and reap late ones on later calls so no zombie stays.
  static std::vector<pid_t> s_running;
  for (auto it = s_running.begin(); it != s_running.end();) {
    int st = 0;
    // Zero means still running. A finished child and one that can no longer be waited for both
    // leave the list.
    if (waitpid(*it, &st, WNOHANG) != 0) it = s_running.erase(it);
    else ++it;
  }
  int status = 0;
  // 50 tries of 10 ms block the caller for about half a second at most.
  for (int i = 0; i < 50; ++i) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    usleep(10000);
  }
  // An opener still running after the wait counts as success.
  s_running.push_back(pid);
  return true;
}

}  // namespace engine
