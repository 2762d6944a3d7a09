// The readers of the engine's other resource kinds: sprite atlases, animation clips, animator
// controllers, materials and meshes. The first byte chooses the reader, the rest is the file.
// Any text is either read or refused with a reason; never a crash.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/animation.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/sprite_atlas.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitGameSide();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text = fuzz::AsText(data + 1, size - 1);
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  std::vector<std::string> errors;
  std::string err;
  bool read = false;
  switch (data[0] % 5) {
    case 0: read = engine::SpriteAtlas::FromJson("fuzz/atlas", doc, 512, 512, err) != nullptr; break;
    case 1: read = engine::AnimationClip::FromJson("fuzz/clip", doc, errors) != nullptr; break;
    case 2: read = engine::AnimatorController::FromJson("fuzz/controller", doc, errors) != nullptr; break;
    case 3: read = engine::Material::FromJson("fuzz/material", doc, errors) != nullptr; break;
    default: read = engine::Mesh::FromJson("fuzz/mesh", doc, errors) != nullptr; break;
  }
  if (!read && err.empty() && errors.empty()) fuzz::Fail("a refused resource gives no reason");
  return 0;
}
