// Bakes the navigation mesh of each map scene into resources/NavMesh/<scene>.navmesh, built from
// the scene's navigation sources exactly as a scene load builds it. A scene load takes the baked
// mesh while its digest matches the scene's sources and builds anew (with a log line) once the
// map changed; `--check` reports such stale or missing bakes and exits 1.
//
//   steelrank-bake-navmesh [--resources DIR] [--check] [SCENE...]
//
// Without scene names: every scene under Scenes/ that has navigation sources.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_util.h"
#include "engine/navigation.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ScenesWithSources() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(engine::Resources::Root()) / "Scenes", ec)) {
    if (e.path().extension() != ".json") continue;
    auto text = engine::ReadFile(e.path().string());
    if (text && text->find("\"NavMeshSource\"") != std::string::npos) out.push_back(e.path().stem().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::vector<std::string> scenes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if (a == "--resources" && i + 1 < argc) {
      engine::Resources::SetRoot(argv[++i]);
    } else if (a == "--help" || a == "-h" || a.rfind("--", 0) == 0) {
      std::fprintf(a == "--help" || a == "-h" ? stdout : stderr,
                   "usage: steelrank-bake-navmesh [--resources DIR] [--check] [SCENE...]\n"
                   "Bakes each scene's navigation mesh into <resources>/NavMesh/<scene>.navmesh (every scene\n"
                   "with navigation sources when none is named); --check only reports stale or missing ones.\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    } else {
      scenes.push_back(a);
    }
  }
  if (scenes.empty()) scenes = ScenesWithSources();
  int failures = 0;
  for (const std::string& scene : scenes) {
    engine::World world;
    engine::NavigationSystem* nav = world.GetSystem<engine::NavigationSystem>();
    if (!nav || !world.LoadScene(scene)) {
      std::fprintf(stderr, "%s: no such scene\n", scene.c_str());
      ++failures;
      continue;
    }
    const std::string file =
        (fs::path(engine::Resources::Root()) / (engine::NavigationSystem::BakedPath(scene) + ".navmesh")).string();
    if (check) {
      const bool fresh = nav->lastBuild().baked;
      std::printf("%s: %s\n", file.c_str(), fresh ? "up to date" : "stale or missing");
      if (!fresh) ++failures;
      continue;
    }
    if (!nav->BuildNavMesh()) {
      std::fprintf(stderr, "%s: the navigation mesh does not build\n", scene.c_str());
      ++failures;
      continue;
    }
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (!nav->SaveNavMesh(file)) {
      ++failures;
      continue;
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    ec);  // a resource like the others, not a private save
    const auto& st = nav->lastBuild();
    std::printf("%s: %d sources, %d tiles, %d polygons, %d bytes (built in %.0f ms)\n", file.c_str(), st.sources,
                st.tiles, st.polygons, st.dataBytes, static_cast<double>(st.milliseconds));
  }
  return failures == 0 ? 0 : 1;
}
