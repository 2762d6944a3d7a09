#pragma once
// Resources by path ("Templates/zv_itemParamList", "Prefabs/BulletObj", "Sound/SE/se_click_00"):
// files under one root folder, the path without its extension.
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Resources {
 public:
  static void SetRoot(const std::string& folder);
  static const std::string& Root();
  // Full file name of a resource path with one of the given extensions, if such a file exists.
  static std::optional<std::string> Locate(const std::string& path, const std::vector<std::string>& exts);
  // A text asset (.json or .txt).
  static std::optional<std::string> LoadText(const std::string& path);
  // Drops cached assets nobody holds (whatever modules registered; parsed templates are kept).
  static void UnloadUnusedAssets();
  static void AddUnloader(void (*unloader)());
};

}  // namespace engine
