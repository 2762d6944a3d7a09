/*
 * Keeps one table of 32 layer names, built with its defaults on first use and shared by the whole
 * program, so a Define shows in each later lookup in either direction.
 */
#include "engine/layers.h"

#include <array>

namespace engine {
namespace {

std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n{};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    n[8] = "Unit";
    n[9] = "Item";
    n[10] = "Ground";
    n[11] = "Wall";
    n[12] = "Shot";
    n[13] = "Effect";
    n[14] = "Minimap";
    n[15] = "Preview";
    return n;
  }();
  return names;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
  auto& n = Names();
  // Unnamed slots are skipped, so an empty name gives -1 instead of a free slot such as 3.
  for (int i = 0; i < 32; ++i)
    if (!n[static_cast<size_t>(i)].empty() && n[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return Names()[static_cast<size_t>(layer)];
}

void Layers::Define(int layer, std::string name) {
  if (layer >= 0 && layer < 32) Names()[static_cast<size_t>(layer)] = std::move(name);
}

}  // namespace engine
