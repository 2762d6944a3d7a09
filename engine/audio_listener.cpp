/*
 * Adds the listener to the world's AudioSystem while it is enabled and removes it when disabled;
 * without that system neither call does anything.
 */
#include "engine/audio_listener.h"

#include "engine/audio.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioListener) {}

void AudioListener::OnEnable() {
  if (auto* audio = World::Get().GetSystem<AudioSystem>()) audio->Add(this);
}

void AudioListener::OnDisable() {
  if (auto* audio = World::Get().GetSystem<AudioSystem>()) audio->Remove(this);
}

}  // namespace engine
