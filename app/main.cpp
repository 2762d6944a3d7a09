// The game program: in its window when there is a display (or --window), headless otherwise.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app_options.h"
#include "battle/battle_launcher.h"
#include "core/global.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/main_loop.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "online/online_settings.h"
#include "online/web_request_manager.h"

#ifdef STEELRANK_HAS_DESKTOP
#include "desktop_mode.h"
#endif

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

// The scene the engine loads first; every later change goes through the scene manager. A --battle
// start loads it too: its root object runs the start-up (tables, save file, server) that the battle
// needs, and the launcher then changes to the battle scene.
std::string FirstScene(const AppOptions&) { return "BrandScene"; }
}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = ParseAppOptions(argc, argv, error);
  if (!options) {
    if (error.empty()) {
      std::fputs(AppUsage(), stdout);
      return 0;
    }
    std::fprintf(stderr, "steelrank: %s\n%s", error.c_str(), AppUsage());
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  if (!options->resourceDir.empty()) engine::Resources::SetRoot(options->resourceDir);
  auto* platform = new engine::DesktopPlatform(options->dataDir, options->configDir);
  engine::Platform::Install(std::unique_ptr<engine::Platform>(platform));
  engine::Prefs::Open(platform->ConfigPath() + "/prefs.json");
  engine::LogInfo("[main] steelrank {} (resources: {})", platform->AppVersion(), engine::Resources::Root());

  // Where the server is: the options given now are kept for the runs after.
  OnlineSettings online = OnlineSettings::Load();
  if (!options->serverUrl.empty()) online.serverInfoUrl = options->serverUrl;
  if (options->caFile) {
    std::error_code ec;
    online.caFile = options->caFile->empty() ? std::string() : std::filesystem::absolute(*options->caFile, ec).string();
    if (!online.caFile.empty() && !std::filesystem::is_regular_file(online.caFile, ec)) {
      std::fprintf(stderr, "steelrank: --ca-file: no such file %s\n", online.caFile.c_str());
      return 2;
    }
  }
  if (!options->serverUrl.empty() || options->caFile) online.Store();
  WebRequestManager::SetSettings(online);
  engine::LogInfo("[main] server-info address {} (CA file: {})", online.serverInfoUrl,
                  online.caFile.empty() ? std::string("the system's") : online.caFile);

  engine::World world;
  // Transfers advance once per frame on the main thread; answers are handled by the routines waiting on them.
  world.AddFrameHook(engine::FramePhase::BeforeUpdate, [] { engine::HttpClient::Get().Poll(); });
  std::string first = FirstScene(*options);
  if (!world.LoadScene(first)) {
    std::fprintf(stderr, "steelrank: the scene \"%s\" is missing from %s\n", first.c_str(), engine::Resources::Root().c_str());
    return 1;
  }
  if (!Global::startupError().empty()) {
    std::fprintf(stderr, "steelrank: cannot start: %s\n", Global::startupError().c_str());
    return 1;
  }

  if (options->battle) BattleLauncher::Launch(*options->battle, static_cast<uint32_t>(Global::lastSeed()));

  auto keepRunning = [] { return g_interrupted == 0; };
  if (WantsWindow(*options)) {
#ifdef STEELRANK_HAS_DESKTOP
    int code = RunDesktopMode(world, *options, keepRunning);
    engine::Prefs::Save();
    return code;
#else
    if (options->mode == AppMode::Window) {
      std::fprintf(stderr, "steelrank: this build has no window; run with --headless\n");
      return 2;
    }
#endif
  }

  engine::MainLoopOptions loop;
  loop.maxFrames = options->frames;
  loop.paced = options->paced;
  int64_t frames = engine::RunMainLoop(world, loop, keepRunning);
  engine::LogInfo("[main] stopped after {} frames", frames);
  engine::Prefs::Save();
  return 0;
}
