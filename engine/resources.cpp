/*
 * Turns extensionless resource paths into file names below one root folder. LoadText goes through
 * Locate, which refuses an unacceptable path before it builds any file name. Unloading is a
 * separate chain: object templates first, then the registered callbacks in the order they were
 * added.
 */
#include "engine/resources.h"

#include "engine/file_util.h"
#include "engine/object_template.h"

#include <vector>

namespace engine {
namespace {

std::string& RootSlot() {
  static std::string root = STEELRANK_RESOURCE_DIR;
  return root;
}

bool SafePath(const std::string& path) {
  // Resource paths come from game data; never let one climb out of the resource folder.
  if (path.empty() || path[0] == '/') return false;
  size_t start = 0;
  // The <= lets the last segment be checked too. Whole segments are compared, so "a/../b" is
  // refused while "a..b" passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void Resources::SetRoot(const std::string& folder) { RootSlot() = folder; }
const std::string& Resources::Root() { return RootSlot(); }

std::optional<std::string> Resources::Locate(const std::string& path, const std::vector<std::string>& exts) {
  if (!SafePath(path)) return std::nullopt;
  // The order of exts is the priority: LoadText finds x.json before x.txt.
  for (const auto& ext : exts) {
    std::string full = RootSlot() + "/" + path + ext;
    if (FileExists(full)) return full;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
  auto file = Locate(path, {".json", ".txt"});
  if (!file) return std::nullopt;
  return ReadFile(*file);
}

namespace {
// Built on first use, because other files register from static initialisers that may run before
// this file's own.
std::vector<void (*)()>& Unloaders() {
  static std::vector<void (*)()> u;
  return u;
}
}  // namespace

void Resources::UnloadUnusedAssets() {
  ObjectTemplate::UnloadUnused();
  for (auto* u : Unloaders()) u();
}

void Resources::AddUnloader(void (*unloader)()) { Unloaders().push_back(unloader); }

}  // namespace engine
