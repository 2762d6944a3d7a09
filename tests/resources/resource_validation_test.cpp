// Every template and scene the game ships must load cleanly: the game skips a missing reference
// quietly at run time, so a broken asset would otherwise go unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace fs = std::filesystem;

TEST(ResourceValidation, EveryTemplateAndSceneLoadsCleanly) {
  engine::World world;
  int checked = 0;
  std::string report;
  for (const auto& entry : fs::recursive_directory_iterator(engine::Resources::Root())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) {
      report += entry.path().string() + ": not valid JSON\n";
      continue;
    }
    if (!doc.is_object() || !doc.contains("kind")) continue;  // a text asset
    ++checked;
    for (const auto& e : engine::ValidateResourceFile(entry.path().string())) report += e + "\n";
  }
  EXPECT_TRUE(report.empty()) << report;
  EXPECT_GT(checked, 0) << "no templates or scenes found under " << engine::Resources::Root();
}
