// The materials the part and weapon code loads by path, with the properties it sets on them.
#include <gtest/gtest.h>

#include "engine/material.h"
#include "engine/world.h"

using namespace engine;

TEST(MaterialAssets, PartMaterialsCarryTheShadersAndPropertiesTheGameSets) {
  World world;
  Material::ClearCache();
  struct Case {
    const char* path;
    const char* shader;
    std::vector<const char*> properties;
  } cases[] = {
      {"Materials/SelectedPartMat", "Kestrix/Highlight", {"_PartsColor", "_Color", "_MainTex"}},
      {"Materials/DissolvePartMat", "Kestrix/DissolveEdge", {"_Progress", "_MainTex", "_PartsColor"}},
      {"Materials/MechPartMat", "Standard", {"_PartsColor", "_MainTex"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto m = Material::Load(c.path);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->shader(), nullptr);
    EXPECT_EQ(m->shader()->name(), c.shader);
    for (const char* p : c.properties) EXPECT_TRUE(m->HasProperty(p)) << p;
  }
  // A dissolving part starts whole, and the highlight is see-through.
  EXPECT_FLOAT_EQ(Material::Load("Materials/DissolvePartMat")->GetFloat("_Progress"), 1.f);
  EXPECT_LT(Material::Load("Materials/SelectedPartMat")->GetColor("_Color").a, 1.f);
  EXPECT_NE(Material::Load("Materials/SelectedPartMat")->shader()->blend(), BlendMode::Opaque);
  Material::ClearCache();
}
