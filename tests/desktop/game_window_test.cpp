// The game program in its window, as a user starts it, on SDL's offscreen driver: the title
// screen is drawn and saved, the window takes its size from the options, and options that
// cannot go together are refused.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/spawn_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;
};

RunResult RunGame(std::vector<std::string> args, const TempDir& tmp) {
  const std::string exe = std::string(STEELRANK_BINARY_DIR) + "/app/steelrank";
  for (std::string a : {std::string("--data-dir"), (tmp.path() / "data").string(), std::string("--config-dir"),
                        (tmp.path() / "cfg").string()})
    args.push_back(a);
  // No display, no sound card: the offscreen video driver and the silent audio driver.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("SDL_", 0) == 0 ||
        v.rfind("ASAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  // In a sanitizer build the leak checker would blame the GL driver, which unloads at exit with
  // what it allocated; the renderer's own memory is checked by the in-process tests.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  const std::string log = (tmp.path() / "log.txt").string();
  RunResult r;
  r.exitCode = testsupport::WaitExitCode(testsupport::SpawnProgram(exe, args, log, {}, &env));
  r.output = testsupport::ReadWholeFile(log);
  return r;
}

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3]; }
  // Pixels near white in [x0, x1) x [y0, y1), y from the top.
  int Whites(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (const unsigned char* p = at(x, y); p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
    return n;
  }
};

bool LoadPng(const fs::path& file, Png& out) {
  int n = 0;
  unsigned char* px = stbi_load(file.c_str(), &out.width, &out.height, &n, 3);
  if (!px) return false;
  out.rgb.assign(px, px + static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
  stbi_image_free(px);
  return true;
}

TEST(GameWindow, ScreenshotShowsTheTitleScreen) {
  TempDir tmp;
  fs::path shot = tmp.path() / "title.png";
  // Past the logo animation (2.2 s), when the start buttons show.
  RunResult r = RunGame({"--screenshot", shot.string(), "--frames", "150"}, tmp);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("brand scene entered"), std::string::npos) << r.output;
  Png png;
  ASSERT_TRUE(LoadPng(shot, png)) << r.output;
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, 720);

  // A scene, not a cleared screen: many colours, dark and bright.
  std::set<int> colours;
  int dark = 0, bright = 0;
  for (int y = 0; y < png.height; y += 2)
    for (int x = 0; x < png.width; x += 2) {
      const unsigned char* p = png.at(x, y);
      colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
      int sum = p[0] + p[1] + p[2];
      dark += sum < 150;
      bright += sum > 600;
    }
  EXPECT_GT(colours.size(), 200u);
  EXPECT_GT(dark, 1000);
  EXPECT_GT(bright, 1000);
  // The title across the top, the buttons' labels along the bottom, the mech in between.
  EXPECT_GT(png.Whites(300, 60, 980, 200), 5000) << "the title";
  EXPECT_GT(png.Whites(400, 590, 880, 700), 300) << "the buttons at the bottom";
  const unsigned char* start = png.at(640 - 150, 720 - 178);
  EXPECT_GT(start[0], 200) << "the amber start button";
  EXPECT_LT(start[2], 80);
  EXPECT_GT(png.Whites(480, 300, 800, 560), 2000) << "the mech's light armour";
  EXPECT_LT(png.Whites(0, 250, 120, 500), 50) << "plain sky and floor at the side";
}

TEST(GameWindow, WindowTakesItsSizeFromTheOptions) {
  TempDir tmp;
  fs::path shot = tmp.path() / "small.png";
  RunResult r = RunGame({"--width", "640", "--height", "360", "--screenshot", shot.string(), "--frames", "3"}, tmp);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Png png;
  ASSERT_TRUE(LoadPng(shot, png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 360);
  // The title scales with the screen and stays on it.
  EXPECT_GT(png.Whites(150, 30, 490, 100), 1000);
}

TEST(GameWindow, ConflictingOrBadOptionsAreRefused) {
  TempDir tmp;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--headless", "--screenshot", (tmp.path() / "x.png").string()}, "--screenshot needs the window"},
      {{"--width", "20"}, "--width needs a whole number"},
      {{"--frame-cap", "-1"}, "--frame-cap needs a whole number"},
      {{"--screenshot", (tmp.path() / "x.png").string(), "--frames", "0"}, "at least one frame"},
  };
  for (const Case& c : cases) {
    RunResult r = RunGame(c.args, tmp);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "x.png"));
}

TEST(GameWindow, UnwritableScreenshotFailsTheRun) {
  TempDir tmp;
  RunResult r = RunGame({"--screenshot", (tmp.path() / "no/such/folder/shot.png").string(), "--frames", "2"}, tmp);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
}

}  // namespace

TEST(GameWindow, BattleOptionShowsTheBattleMap) {
  TempDir tmp;
  fs::path shot = tmp.path() / "battle.png";
  RunResult r = RunGame({"--battle", "ranking", "--screenshot", shot.string(), "--frames", "150"}, tmp);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("entered BattleScene"), std::string::npos) << r.output;
  Png png;
  ASSERT_TRUE(LoadPng(shot, png)) << r.output;

  // The lit map, not a cleared screen or the fade: many colours, none covering most of the view,
  // and the ground in the lower half is neither black nor the sky.
  std::map<int, int> colours;
  long sum = 0;
  for (int y = 0; y < png.height; y += 2)
    for (int x = 0; x < png.width; x += 2) {
      const unsigned char* p = png.at(x, y);
      ++colours[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
      sum += p[0] + p[1] + p[2];
    }
  const int samples = (png.width / 2) * (png.height / 2);
  int top = 0;
  for (const auto& [c, n] : colours) top = std::max(top, n);
  EXPECT_GT(colours.size(), 12u);
  EXPECT_LT(top, samples * 3 / 4) << "one colour fills the view";
  EXPECT_GT(sum / samples, 90) << "too dark: the fade or an unlit scene";
}
