// The engine's template and scene reader: a resource file of any content is validated and
// loaded as a template and as a scene; a bad file is reported, never a crash or a hang. The
// shipped prefabs are beside it, so the fuzzed file can include them (and itself).
#include <filesystem>
#include <fstream>

#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
std::unique_ptr<engine::World> g_world;

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  g_root = fuzz::ScratchDir() + "/resources";
  const fs::path shipped = engine::Resources::Root();
  for (const char* folder : {"Prefabs", "Scenes"}) {
    fs::create_directories(fs::path(g_root) / folder);
    fs::copy(shipped / folder, fs::path(g_root) / folder, fs::copy_options::recursive);
  }
  engine::Resources::SetRoot(g_root);
  g_world = std::make_unique<engine::World>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const std::string tmplFile = g_root + "/Prefabs/Fuzz.json";
  WriteFile(tmplFile, text);
  WriteFile(g_root + "/Scenes/Fuzz.json", text);
  engine::ObjectTemplate::ClearCache();

  for (const std::string& e : engine::ValidateResourceFile(tmplFile)) {
    if (e.empty()) fuzz::Fail("an empty validation message");
  }
  engine::ObjectTemplate::Load("Prefabs/Fuzz");
  engine::SceneAsset::Load("Fuzz");
  engine::ObjectTemplate::ClearCache();
  return 0;
}
