#include "battle/radar_control.h"

#include "battle/battle_scene.h"
#include "engine/type_registry.h"
#include "engine/ui.h"

ENGINE_REGISTER_COMPONENT(RadarControl) {
  t.Field("center", &RadarControl::center)
      .Field("battleScene", &RadarControl::battleScene)
      .Field("radius", &RadarControl::radius)
      .Field("resolutionValue", &RadarControl::resolutionValue)
      .Field("mapScale", &RadarControl::mapScale);
}

ENGINE_REGISTER_COMPONENT(UIArrowObj) {
  t.Field("arrowObj", &UIArrowObj::arrowObj)
      .Field("distText", &UIArrowObj::distText)
      .Field("alphaImages", &UIArrowObj::alphaImages)
      .Field("imageColor", &UIArrowObj::imageColor);
}

ENGINE_REGISTER_COMPONENT(UIArrowController) {
  t.Field("canvas", &UIArrowController::canvas).Field("center", &UIArrowController::center);
}
