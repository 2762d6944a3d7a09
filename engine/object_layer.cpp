/*
 * Gives one layer number to an object and then, child by child, to everything under it; the
 * overload taking a name looks up the number and starts the same walk.
 */
#include "engine/object_layer.h"

#include "engine/layers.h"
#include "engine/object.h"

namespace engine {

void SetLayerRecursively(SceneObject& root, int layer) {
  if (layer < 0 || layer >= 32) return;
  root.setLayer(layer);
  Transform& t = root.transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (Transform* c = t.GetChild(i)) SetLayerRecursively(*c->gameObject(), layer);
}

bool SetLayerRecursively(SceneObject& root, std::string_view layerName) {
  const int layer = Layers::NameToLayer(layerName);
  if (layer < 0) return false;
  SetLayerRecursively(root, layer);
  return true;
}

}  // namespace engine
