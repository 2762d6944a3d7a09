#include "battle/ui_joystic.h"

#include "battle/battle_scene.h"
#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(UIJoystic) {
  t.Field("battleScene", &UIJoystic::battleScene)
      .Field("Stick", &UIJoystic::Stick)
      .Field("radiusValue", &UIJoystic::radiusValue)
      .Field("isLeftControl", &UIJoystic::isLeftControl)
      .Field("isLock", &UIJoystic::isLock);
}
