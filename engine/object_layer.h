#pragma once
// Layers on whole subtrees: a model moved under a preview camera's anchor takes the camera's
// layer with every part below it.
#include <string_view>

namespace engine {

class SceneObject;

// Sets `layer` (0..31) on the object and everything below it; other values change nothing.
void SetLayerRecursively(SceneObject& root, int layer);
// By layer name; false (and nothing changed) for an unknown name.
bool SetLayerRecursively(SceneObject& root, std::string_view layerName);

}  // namespace engine
