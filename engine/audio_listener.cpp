#include "engine/audio_listener.h"

#include "engine/type_registry.h"

namespace engine {
ENGINE_REGISTER_COMPONENT(AudioListener) {}
}  // namespace engine
