#include "core/sound_manager.h"

ENGINE_REGISTER_COMPONENT(SoundManager) {}
