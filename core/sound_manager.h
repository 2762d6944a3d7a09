#pragma once
// Music and sound effects. The scene manager hands it the listener of each new scene.
#include "core/component_singleton.h"
#include "engine/audio_listener.h"

class SoundManager : public ComponentSingleton<SoundManager> {
 public:
  engine::Ref<engine::AudioListener> Listener;
};
