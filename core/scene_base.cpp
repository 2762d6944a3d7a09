/*
 * Registers the scene controller base with its scene type as a field.
 */
#include "core/scene_base.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(SceneBase) { t.Field("m_sceneType", &SceneBase::m_sceneType); }
