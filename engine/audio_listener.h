#pragma once
#include "engine/object.h"

namespace engine {

// Where sound is heard from; spatial effects measure their distance to it.
class AudioListener : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
