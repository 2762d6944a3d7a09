/*
 * Binds the UI components to the string names templates use for them. Within a block, Field ties a
 * name to a member that a template can set, and Method ties a name to a function that an event
 * call in a template can name. Base links a widget or graphic to the type that registers its
 * shared fields, so those are not listed again. The strings are what existing templates spell out:
 * a C++ member can be renamed freely as long as its string stays the same.
 */
#include "engine/ui.h"

#include "engine/type_registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RectTransform) {
  t.Field("anchorMin", &RectTransform::anchorMin).Field("anchorMax", &RectTransform::anchorMax);
  t.Field("pivot", &RectTransform::pivot).Field("anchoredPosition", &RectTransform::anchoredPosition);
  t.Field("sizeDelta", &RectTransform::sizeDelta);
}

ENGINE_REGISTER_COMPONENT(Canvas) {
  // sortingOrder only decides between canvases whose render modes have the same rank; the mode is
  // compared first when the event system sorts them.
  t.Field("renderMode", &Canvas::renderMode).Field("sortingOrder", &Canvas::sortingOrder);
}

ENGINE_REGISTER_COMPONENT(CanvasScaler) {
  t.Field("uiScaleMode", &CanvasScaler::uiScaleMode).Field("scaleFactor", &CanvasScaler::scaleFactor);
  t.Field("referenceResolution", &CanvasScaler::referenceResolution);
  t.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

ENGINE_REGISTER_COMPONENT(CanvasGroup) {
  t.Field("alpha", &CanvasGroup::alpha).Field("interactable", &CanvasGroup::interactable);
  // An enabled group with blocksRaycasts off takes its object and everything below it out of the
  // hit test.
  t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts).Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

// No fields: the mask clips to the rectangle of its own object, so RectTransform already holds
// what there is to set. The empty block is still needed to register the name.
ENGINE_REGISTER_COMPONENT(RectMask2D) {}

ENGINE_REGISTER_COMPONENT(Graphic) {
  // Registered once here for the graphics below, which reach both fields through Base<Graphic>.
  t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

ENGINE_REGISTER_COMPONENT(Text) {
  t.Base<Graphic>();
  t.Field("text", &Text::text).Field("fontSize", &Text::fontSize).Field("alignment", &Text::alignment);
}

ENGINE_REGISTER_COMPONENT(Image) {
  t.Base<Graphic>();
  t.Field("atlas", &Image::atlas).Field("sprite", &Image::sprite).Field("fillAmount", &Image::fillAmount);
  // "type" names the component in a template, so the image type is written "imageType" there.
  t.Field("imageType", &Image::type).Field("fillMethod", &Image::fillMethod).Field("fillOrigin", &Image::fillOrigin);
  t.Field("fillClockwise", &Image::fillClockwise).Field("preserveAspect", &Image::preserveAspect);
}

ENGINE_REGISTER_COMPONENT(RawImage) {
  t.Base<Graphic>();
  t.Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect);
}

ENGINE_REGISTER_COMPONENT(RadarChart) {
  t.Base<Graphic>();
  t.Field("values", &RadarChart::values);
  // Registered as a method so that an event in a template can call it by this name.
  t.Method("Redraw", &RadarChart::Redraw);
}

ENGINE_REGISTER_COMPONENT(Selectable) { t.Field("interactable", &Selectable::interactable); }

ENGINE_REGISTER_COMPONENT(Button) {
  t.Base<Selectable>();
  // An event field is written as an array of calls, and reading one replaces the template calls it
  // held before.
  t.Field("onClick", &Button::onClick);
  t.Method("Press", &Button::Press);
}

ENGINE_REGISTER_COMPONENT(Toggle) {
  t.Base<Selectable>();
  t.Field("isOn", &Toggle::isOn).Field("group", &Toggle::group).Field("graphic", &Toggle::graphic);
  // A call without "arg" hands the event's own value to a one-parameter method, so the types of
  // the two must match.
  t.Field("onValueChanged", &Toggle::onValueChanged);
  t.Method("SetIsOn", &Toggle::SetIsOn);
}

ENGINE_REGISTER_COMPONENT(ToggleGroup) {
  t.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
  t.Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);
}

ENGINE_REGISTER_COMPONENT(Slider) {
  t.Base<Selectable>();
  // "value" is bound to the stored member itself, so reading a template writes the number without
  // running setValue.
  t.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue).Field("value", &Slider::m_value);
  t.Field("wholeNumbers", &Slider::wholeNumbers).Field("direction", &Slider::direction);
  t.Field("fillRect", &Slider::fillRect).Field("handleRect", &Slider::handleRect);
  t.Field("onValueChanged", &Slider::onValueChanged);
  // The entry for event calls, which goes through the setter, unlike the "value" field above.
  t.Method("setValue", &Slider::setValue);
}

ENGINE_REGISTER_COMPONENT(Dropdown) {
  t.Base<Selectable>();
  t.Field("options", &Dropdown::options).Field("value", &Dropdown::value).Field("captionText", &Dropdown::captionText);
  t.Field("itemHeight", &Dropdown::itemHeight).Field("onValueChanged", &Dropdown::onValueChanged);
  // SetValue is registered beside the plain "value" field: a call runs the function, while a
  // template field only fills the member.
  t.Method("Show", &Dropdown::Show).Method("Hide", &Dropdown::Hide).Method("SetValue", &Dropdown::SetValue);
}

ENGINE_REGISTER_COMPONENT(InputField) {
  t.Base<Selectable>();
  t.Field("text", &InputField::text).Field("characterLimit", &InputField::characterLimit);
  t.Field("contentType", &InputField::contentType).Field("asteriskChar", &InputField::asteriskChar);
  t.Field("textComponent", &InputField::textComponent).Field("placeholder", &InputField::placeholder);
  t.Field("onValueChanged", &InputField::onValueChanged).Field("onEndEdit", &InputField::onEndEdit);
  t.Method("ActivateInputField", &InputField::ActivateInputField);
  t.Method("DeactivateInputField", &InputField::DeactivateInputField);
}

ENGINE_REGISTER_COMPONENT(ScrollRect) {
  t.Field("content", &ScrollRect::content).Field("viewport", &ScrollRect::viewport);
  t.Field("horizontal", &ScrollRect::horizontal).Field("vertical", &ScrollRect::vertical);
  t.Field("scrollSensitivity", &ScrollRect::scrollSensitivity).Field("onValueChanged", &ScrollRect::onValueChanged);
}

ENGINE_REGISTER_COMPONENT(EventTrigger) {
  t.Field("onPointerDown", &EventTrigger::onPointerDown).Field("onPointerUp", &EventTrigger::onPointerUp);
  t.Field("onPointerClick", &EventTrigger::onPointerClick).Field("onBeginDrag", &EventTrigger::onBeginDrag);
  t.Field("onDrag", &EventTrigger::onDrag).Field("onEndDrag", &EventTrigger::onEndDrag);
  t.Field("useDragThreshold", &EventTrigger::useDragThreshold);
}

ENGINE_REGISTER_COMPONENT(RecycleListCell) {}

ENGINE_REGISTER_COMPONENT(RecycleListView) {
  t.Field("cellTemplate", &RecycleListView::cellTemplate).Field("cellSize", &RecycleListView::cellSize);
  t.Field("spacing", &RecycleListView::spacing).Field("padding", &RecycleListView::padding);
  t.Field("cellsPerLine", &RecycleListView::cellsPerLine).Field("crossSpacing", &RecycleListView::crossSpacing);
  t.Method("ReloadData", &RecycleListView::ReloadData);
}

ENGINE_REGISTER_COMPONENT(UIPlayEffect) {
  t.Field("preset", &UIPlayEffect::preset).Field("duration", &UIPlayEffect::duration).Field("delay", &UIPlayEffect::delay);
  t.Field("distance", &UIPlayEffect::distance).Field("playOnEnable", &UIPlayEffect::playOnEnable);
  t.Field("loop", &UIPlayEffect::loop).Field("ignoreTimeScale", &UIPlayEffect::ignoreTimeScale);
  // Play is overloaded, so its bare address would be ambiguous here; the cast picks the version
  // without parameters. A call from a template therefore plays whatever the preset field currently
  // holds.
  t.Method("Play", static_cast<void (UIPlayEffect::*)()>(&UIPlayEffect::Play)).Method("Finish", &UIPlayEffect::Finish);
}

}  // namespace engine
