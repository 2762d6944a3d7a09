/*
 * Checks how the desktop platform reads locale and folder settings from the environment and how it
 * hands addresses to the system's opener. Each test changes environment variables through a scope
 * object that restores them, because they belong to the whole process and would leak into later
 * tests. The opener is replaced by a small script placed in a temporary folder on PATH.
 */
#include "engine/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/file_util.h"
#include "support/temp_dir.h"

using engine::DesktopPlatform;
using engine::SystemLanguage;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one scope and puts the old values back afterwards.
class EnvScope {
 public:
  EnvScope() = default;
  // A copy would restore the same variables a second time, so copying is ruled out.
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  ~EnvScope() {
    for (const auto& [name, old] : m_saved) {
      // An empty optional means the variable did not exist before, which is not the same as having
      // an empty value.
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // nullptr unsets.
  void Set(const std::string& name, const char* value) {
    // Only the first change saves the old value. A second Set on the same name would otherwise
    // record the test's own value as the one to restore.
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied because a later setenv may invalidate the pointer from getenv.
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

// The inner braces close the stream before the mode is changed, so the script is complete on disk
// by the time it is run.
void WriteScript(const std::string& path, const std::string& body) {
  { std::ofstream(path) << "#!/bin/sh\n" << body; }
  ::chmod(path.c_str(), 0755);
}

}  // namespace

// LC_ALL comes before LC_MESSAGES and LANG, but an empty value or a C locale passes the choice on
// to the next variable. The country is returned in upper case, so de_at gives AT, and is empty
// when the region is not a two-letter code.
TEST(DesktopPlatform, LanguageAndCountryComeFromTheLocale) {
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    SystemLanguage language;
    const char* country;
  } cases[] = {
      {nullptr, nullptr, "ko_KR.UTF-8", SystemLanguage::Korean, "KR"},
      {nullptr, nullptr, "en_US.UTF-8", SystemLanguage::English, "US"},
      {nullptr, nullptr, "ja_JP", SystemLanguage::Japanese, "JP"},
      {nullptr, nullptr, "zh_CN.GB18030", SystemLanguage::Chinese, "CN"},
      {nullptr, nullptr, "de_at@euro", SystemLanguage::Other, "AT"},
      {nullptr, nullptr, "fr", SystemLanguage::Other, ""},
      {nullptr, nullptr, "es_419.UTF-8", SystemLanguage::Other, ""},  // a region, not a country
      {"ko_KR.UTF-8", nullptr, "en_US.UTF-8", SystemLanguage::Korean, "KR"},
      {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", SystemLanguage::Japanese, "JP"},
      {"", nullptr, "en_US.UTF-8", SystemLanguage::English, "US"},
      // The C locale names no language, whatever its encoding.
      {"C", nullptr, "ja_JP.UTF-8", SystemLanguage::Japanese, "JP"},
      {"C.UTF-8", nullptr, "ko_KR.UTF-8", SystemLanguage::Korean, "KR"},
      {nullptr, nullptr, "C.UTF-8", SystemLanguage::Unknown, ""},
      {nullptr, nullptr, "POSIX", SystemLanguage::Unknown, ""},
      {nullptr, nullptr, nullptr, SystemLanguage::Unknown, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
                                    << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
                                    << " LANG=" << (c.lang ? c.lang : "(unset)"));
    EnvScope env;
    // All three are set or unset in each case, so the locale of the machine running the test has
    // no influence.
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    DesktopPlatform p("/nonexistent/data", "/nonexistent/config");
    EXPECT_EQ(p.GetSystemLanguage(), c.language);
    EXPECT_EQ(p.LocaleCountry(), c.country);
  }
}

TEST(DesktopPlatform, FoldersFollowXdgAndAreCreatedOnDemand) {
  testsupport::TempDir dir;
  // The table below keeps pointers into these strings, so they must outlive it and stay unchanged.
  const std::string home = dir / "home", data = dir / "data", config = dir / "config";
  struct Case {
    const char *xdgData, *xdgConfig;
    std::string expectedData, expectedConfig;
  } cases[] = {
      {data.c_str(), config.c_str(), data + "/steelrank", config + "/steelrank"},
      {nullptr, nullptr, home + "/.local/share/steelrank", home + "/.config/steelrank"},
      {"", "", home + "/.local/share/steelrank", home + "/.config/steelrank"},
      // Relative XDG paths are invalid and ignored.
      {"rel/data", "rel/config", home + "/.local/share/steelrank", home + "/.config/steelrank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "XDG_DATA_HOME=" << (c.xdgData ? c.xdgData : "(unset)"));
    EnvScope env;
    env.Set("HOME", home.c_str());
    env.Set("XDG_DATA_HOME", c.xdgData);
    env.Set("XDG_CONFIG_HOME", c.xdgConfig);
    DesktopPlatform p;
    EXPECT_EQ(p.PersistentDataPath(), c.expectedData);
    EXPECT_EQ(p.ConfigPath(), c.expectedConfig);
    EXPECT_TRUE(fs::is_directory(c.expectedData));
    EXPECT_TRUE(fs::is_directory(c.expectedConfig));
  }
  // Paths given to the constructor are used as they are, with no application folder added.
  DesktopPlatform given(dir / "given/data", dir / "given/config");
  EXPECT_EQ(given.PersistentDataPath(), dir / "given/data");
  EXPECT_EQ(given.ConfigPath(), dir / "given/config");
}

TEST(DesktopPlatform, OpenURLPassesTheAddressAsOneArgumentWithoutAShell) {
  testsupport::TempDir dir;
  // The second path is a marker: it comes to exist only if part of an address is run as a command.
  const std::string record = dir / "argv", pwned = dir / "pwned";
  // A stand-in opener that records its arguments, NUL-separated, after their count.
  WriteScript(dir / "xdg-open", "printf '%s\\n' \"$#\" > '" + record + "'\nprintf '%s\\0' \"$@\" >> '" + record + "'\n");
  EnvScope env;
  // The temporary folder goes first so its script is found before an installed opener, while the
  // rest of PATH stays available.
  env.Set("PATH", (dir.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str());

  const std::string urls[] = {
      "https://example.com/a?b=1&c=2#frag",
      "market://search?q=x;touch " + pwned,
      "$(touch " + pwned + ")",
      "`touch " + pwned + "`",
      "http://a b/'c' \"d\" | touch " + pwned + " && touch " + pwned,
      "x\ntouch " + pwned,
  };
  DesktopPlatform p(dir / "data", dir / "config");
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    // Removes the previous record, so an opener that did not run cannot pass on old output.
    std::remove(record.c_str());
    EXPECT_TRUE(p.OpenURL(url));
    // The file is read straight after the call, so OpenURL must not return before the opener has
    // finished. The NUL is built as a one-character string because a literal would end at it.
    EXPECT_EQ(engine::ReadFile(record), "1\n" + url + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists(pwned));
  }
}

TEST(DesktopPlatform, OpenURLReportsAFailingOrMissingOpener) {
  testsupport::TempDir dir;
  WriteScript(dir / "xdg-open", "exit 3\n");
  EnvScope env;
  // PATH holds only this folder, so once the script is removed no installed opener can be found in
  // its place.
  env.Set("PATH", dir.path().c_str());
  DesktopPlatform p(dir / "data", dir / "config");
  // The opener starts but exits with 3, and a nonzero status must be reported as failure.
  EXPECT_FALSE(p.OpenURL("https://example.com"));
  fs::remove(dir / "xdg-open");
  EXPECT_FALSE(p.OpenURL("https://example.com"));
}
