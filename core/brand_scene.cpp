/*
 * Registers the brand scene's controller and logs a line when it starts.
 */
#include "core/brand_scene.h"

#include "engine/log.h"
#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(BrandScene) { t.Base<SceneBase>(); }

void BrandScene::Start() { engine::LogInfo("[BrandScene::Start] brand scene entered"); }
