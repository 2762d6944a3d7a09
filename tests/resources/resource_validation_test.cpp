// Every template, scene, animator controller and animation clip the game ships must load cleanly:
// the game skips a missing reference quietly at run time, so a broken asset would otherwise go
// unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/animation.h"
#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace fs = std::filesystem;

namespace {

// Animator components name their controller by resource path; each one must load.
void CheckAnimatorControllers(const nlohmann::json& node, const std::string& file, std::string& report) {
  if (node.is_array()) {
    for (const auto& n : node) CheckAnimatorControllers(n, file, report);
    return;
  }
  if (!node.is_object()) return;
  if (node.value("type", std::string()) == "Animator" && node.contains("controller") && node["controller"].is_string()) {
    std::string path = node["controller"].get<std::string>();
    if (!path.empty() && !engine::AnimatorController::Load(path))
      report += file + ": Animator controller \"" + path + "\" does not load\n";
  }
  for (const auto& [key, value] : node.items()) CheckAnimatorControllers(value, file, report);
}

}  // namespace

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
    std::string kind = doc.value("kind", std::string());
    if (kind == "template" || kind == "scene") CheckAnimatorControllers(doc, entry.path().string(), report);
  }
  EXPECT_TRUE(report.empty()) << report;
  EXPECT_GT(checked, 0) << "no templates or scenes found under " << engine::Resources::Root();
}
