#pragma once
// Named layers (0..31) for collision masks and cameras.
#include <string>
#include <string_view>

namespace engine {

class Layers {
 public:
  // -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  static void Define(int layer, std::string name);
  static int Mask(std::string_view name) {
    int l = NameToLayer(name);
    return l < 0 ? 0 : (1 << l);
  }
};

}  // namespace engine
