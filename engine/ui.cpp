#include "engine/ui.h"

#include "engine/type_registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Canvas) {
  t.Field("renderMode", &Canvas::renderMode).Field("sortingOrder", &Canvas::sortingOrder);
}

ENGINE_REGISTER_COMPONENT(Text) {
  t.Field("text", &Text::text).Field("fontSize", &Text::fontSize).Field("color", &Text::color);
  t.Field("alignment", &Text::alignment);
}

ENGINE_REGISTER_COMPONENT(Image) {
  t.Field("atlas", &Image::atlas).Field("sprite", &Image::sprite).Field("color", &Image::color);
  t.Field("fillAmount", &Image::fillAmount).Field("raycastTarget", &Image::raycastTarget);
}

ENGINE_REGISTER_COMPONENT(Slider) {
  t.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue).Field("value", &Slider::m_value);
}

}  // namespace engine
