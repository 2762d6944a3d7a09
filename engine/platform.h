#pragma once
// Device facilities the game asks for, behind one interface so tests can stand in for the OS.
#include <memory>
#include <string>

namespace engine {

enum class SystemLanguage { Unknown, Korean, English, Japanese, Chinese, Other };
enum class BatteryStatus { Unknown, Charging, Discharging, NotCharging, Full };

class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::string PersistentDataPath() = 0;  // folder, created on demand
  virtual std::string ConfigPath() = 0;          // folder for the preferences file
  virtual SystemLanguage GetSystemLanguage() = 0;
  virtual std::string LocaleCountry() = 0;       // two letters, upper case, or empty
  virtual float BatteryLevel() = 0;              // 0..1, or -1 when unknown
  virtual BatteryStatus GetBatteryStatus() = 0;
  virtual std::string AppVersion() = 0;
  // Opens an address with the desktop's opener; the address is one argument, never shell text.
  virtual bool OpenURL(const std::string& url) = 0;
  virtual void Quit() = 0;
  virtual bool QuitRequested() = 0;
  virtual void SetScreenNeverSleep(bool never) = 0;

  static Platform& Get();
  // Installs the platform for this process (tests install a FakePlatform); returns the old one.
  static std::unique_ptr<Platform> Install(std::unique_ptr<Platform> platform);
};

// The real machine: XDG folders, LANG/LC_* for language and country, /sys power supply for the
// battery, posix_spawn of xdg-open for addresses.
class DesktopPlatform : public Platform {
 public:
  // Empty strings take the XDG defaults ($XDG_DATA_HOME/steelrank, $XDG_CONFIG_HOME/steelrank).
  DesktopPlatform(std::string dataPath = {}, std::string configPath = {});
  std::string PersistentDataPath() override;
  std::string ConfigPath() override;
  SystemLanguage GetSystemLanguage() override;
  std::string LocaleCountry() override;
  float BatteryLevel() override;
  BatteryStatus GetBatteryStatus() override;
  std::string AppVersion() override;
  bool OpenURL(const std::string& url) override;
  void Quit() override { m_quit = true; }
  bool QuitRequested() override { return m_quit; }
  void SetScreenNeverSleep(bool never) override { m_neverSleep = never; }
  bool screenNeverSleep() const { return m_neverSleep; }

 private:
  std::string m_dataPath, m_configPath;
  bool m_quit = false;
  bool m_neverSleep = false;
};

// Test double: every answer is a field the test sets; calls are recorded.
class FakePlatform : public Platform {
 public:
  std::string dataPath = "/tmp";
  std::string configPath = "/tmp";
  SystemLanguage language = SystemLanguage::English;
  std::string country = "US";
  float batteryLevel = -1.f;
  BatteryStatus batteryStatus = BatteryStatus::Unknown;
  std::string version = "0.1.0";
  std::string lastOpenedURL;
  int openCount = 0;
  bool quit = false;
  bool neverSleep = false;

  std::string PersistentDataPath() override { return dataPath; }
  std::string ConfigPath() override { return configPath; }
  SystemLanguage GetSystemLanguage() override { return language; }
  std::string LocaleCountry() override { return country; }
  float BatteryLevel() override { return batteryLevel; }
  BatteryStatus GetBatteryStatus() override { return batteryStatus; }
  std::string AppVersion() override { return version; }
  bool OpenURL(const std::string& url) override {
    lastOpenedURL = url;
    ++openCount;
    return true;
  }
  void Quit() override { quit = true; }
  bool QuitRequested() override { return quit; }
  void SetScreenNeverSleep(bool never) override { neverSleep = never; }
};

}  // namespace engine
