/*
 * Shows the farewell animation and text, then quits the program from a routine that Start
 * launches.
 */
#include "core/exit_scene.h"

#include "data/template_manager.h"
#include "engine/animation.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/type_registry.h"
#include "engine/ui.h"

namespace {
constexpr int kTextFarewell = 7310;
}

ENGINE_REGISTER_COMPONENT(ExitScene) {
  t.Base<SceneBase>();
  t.Field("exitObjAni", &ExitScene::exitObjAni);
  t.Field("farewellText", &ExitScene::farewellText);
}

void ExitScene::Start() {
  if (engine::Animator* a = exitObjAni.get()) a->SetBool("show", true);
  if (engine::Text* t = farewellText.get()) t->setText(TemplateManager::instance().GetText(kTextFarewell, "farewell"));
  // Depends on neither reference above, so the program still quits after kQuitDelay when the
  // animator or the text is absent.
  StartRoutine(QuitLater());
}

engine::Routine ExitScene::QuitLater() {
  co_await engine::WaitForSeconds(kQuitDelay);
  engine::LogInfo("[ExitScene] goodbye");
  engine::Platform::Get().Quit();
}
