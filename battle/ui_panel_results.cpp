#include "battle/ui_panel_results.h"

#include "battle/battle_scene.h"
#include "battle/status_displays.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"

ENGINE_REGISTER_COMPONENT(UIPanelResults) {
  t.Field("battleScene", &UIPanelResults::battleScene)
      .Field("localStringList", &UIPanelResults::localStringList)
      .Field("aniEffect", &UIPanelResults::aniEffect)
      .Field("score", &UIPanelResults::score)
      .Field("rank", &UIPanelResults::rank)
      .Field("killCount", &UIPanelResults::killCount)
      .Field("maxCombo", &UIPanelResults::maxCombo)
      .Field("coin", &UIPanelResults::coin)
      .Field("exp", &UIPanelResults::exp)
      .Field("levelValue", &UIPanelResults::levelValue)
      .Field("addBonusValue", &UIPanelResults::addBonusValue)
      .Field("curExpValue", &UIPanelResults::curExpValue)
      .Field("maxExpValue", &UIPanelResults::maxExpValue)
      .Field("boxCount", &UIPanelResults::boxCount)
      .Field("changeText", &UIPanelResults::changeText)
      .Field("boxCountObj", &UIPanelResults::boxCountObj)
      .Field("levelEffObj", &UIPanelResults::levelEffObj)
      .Field("buttonGroup", &UIPanelResults::buttonGroup)
      .Field("expGuage", &UIPanelResults::expGuage);
}
