/*
 * Registers the marker's fields with the engine by name and gives the arrow call an empty body, so
 * it does nothing.
 */
#include "battle/gen_position.h"

#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(GenPosition) {
  t.Field("genType", &GenPosition::genType)
      .Field("battleType", &GenPosition::battleType)
      .Field("posIndex", &GenPosition::posIndex)
      .Field("showLabelStr", &GenPosition::showLabelStr)
      .Field("mashColor", &GenPosition::mashColor);
}

void GenPosition::ForGizmoArrow(engine::Vector3, engine::Vector3, float, float) {}
