/*
 * Turns pointer, key and text events into changes of widget values: toggles, sliders, dropdowns,
 * text fields and scrolled content. The value widgets pass both code and user changes through a
 * Set method that limits or filters the value, stores it, refreshes the visuals and only then
 * calls the listeners, so a listener sees the finished state and an unchanged value raises no
 * event. Visuals are moved through anchors or transforms and handed to the UILayout code. Links
 * between widgets are Ref handles, tested before use because the other object may be gone.
 */
#include "engine/ui_widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/input_devices.h"
#include "engine/world.h"

namespace engine {
namespace {

constexpr int kUILayer = 5;

SceneObject* ParentObject(const SceneObject& o) {
  Transform* p = o.transform().parent();
  return p ? p->gameObject() : nullptr;
}

// Code points of a UTF-8 string, each as its byte sequence; malformed bytes stand alone.
std::vector<std::string> SplitUtf8(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so 0xC3 0xA9 is taken as
    // two bytes. A stray continuation byte matches no pattern and counts as one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string is split into single bytes, which also keeps the
    // check below within bounds.
    if (i + n > s.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// A multi-byte code point fails the size test, so only ASCII digits pass.
bool IsDigit(const std::string& cp) { return cp.size() == 1 && cp[0] >= '0' && cp[0] <= '9'; }
bool IsAsciiAlnum(const std::string& cp) {
  return cp.size() == 1 && ((cp[0] >= '0' && cp[0] <= '9') || (cp[0] >= 'a' && cp[0] <= 'z') || (cp[0] >= 'A' && cp[0] <= 'Z'));
}

}  // namespace

// ---- Selectable, Button ----

bool Selectable::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Starts at the widget's own object, so a CanvasGroup beside it counts too. A group that ignores
  // its parents still applies its own flag before the climb stops, and a disabled group is passed
  // over.
  for (const SceneObject* o = gameObject(); o; o = ParentObject(*o)) {
    if (auto* g = o->GetComponent<CanvasGroup>(); g && g->isActiveAndEnabled()) {
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) break;
    }
  }
  return true;
}

void Selectable::OnPointerDown(const PointerEventData&) { m_pressed = IsInteractable(); }
void Selectable::OnPointerUp(const PointerEventData&) { m_pressed = false; }

void Button::Press() {
  // Tested here as well, so a press made from code is refused like one from a pointer.
  if (!IsInteractable()) return;
  onClick.Invoke();
}

// ---- Toggle, ToggleGroup ----

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
  if (isOn == on) return;
  ToggleGroup* g = group.get();
  // The group's rules hold only while both the group and this toggle are active; otherwise the
  // toggle switches freely.
  bool grouped = g && g->isActiveAndEnabled() && isActiveAndEnabled();
  // The last toggle on in a group that needs one stays on.
  if (grouped && !on && !g->allowSwitchOff) {
    bool another = false;
    // This toggle still has isOn set and so can be in the list itself; only a different one lets
    // it go off.
    for (Toggle* t : g->ActiveToggles()) another = another || t != this;
    if (!another) return;
  }
  isOn = on;
  // isOn is already set here, so the listeners of the toggles going off find this one on. They are
  // called before this toggle's own listeners, and also when notify is false.
  if (grouped && on) g->NotifyToggleOn(this);
  UpdateGraphic();
  if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::SetGroup(ToggleGroup* g) {
  if (group.get() == g) return;
  if (ToggleGroup* old = group.get()) old->Unregister(this);
  group = g;
  // An inactive toggle only remembers its group; OnEnable registers it later.
  if (g && isActiveAndEnabled()) {
    g->Register(this);
    if (isOn) g->NotifyToggleOn(this);
  }
}

void Toggle::OnPointerClick(const PointerEventData&) {
  if (!IsInteractable()) return;
  Set(!isOn, true);
}

void Toggle::OnEnable() {
  if (ToggleGroup* g = group.get()) {
    // Registered even while the group is inactive, so the group knows its members when it is
    // enabled; only the switching off of the others waits for that.
    g->Register(this);
    if (isOn && g->isActiveAndEnabled()) g->NotifyToggleOn(this);
  }
  UpdateGraphic();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* g = group.get()) g->Unregister(this);
}

void Toggle::UpdateGraphic() {
  if (Graphic* gr = graphic.get()) gr->setEnabled(isOn);
}

void ToggleGroup::Register(Toggle* t) {
  for (auto& r : m_toggles)
    if (r.get() == t) return;
  m_toggles.emplace_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
  // Also drops the entries of toggles that have been destroyed.
  m_toggles.erase(std::remove_if(m_toggles.begin(), m_toggles.end(), [t](const Ref<Toggle>& r) { return !r || r.get() == t; }),
                  m_toggles.end());
}

void ToggleGroup::NotifyToggleOn(Toggle* on) {
  // Listeners called in the loop may enable, disable or destroy toggles, which changes m_toggles;
  // the copy keeps the iteration valid, and the null test below skips those gone in the meantime.
  std::vector<Ref<Toggle>> copy = m_toggles;
  for (auto& r : copy) {
    Toggle* t = r.get();
    if (!t || t == on || !t->isOn) continue;
    // Switching the others off is always allowed: one stays on.
    t->isOn = false;
    t->UpdateGraphic();
    t->onValueChanged.Invoke(false);
  }
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (const auto& r : m_toggles)
    if (Toggle* t = r.get(); t && t->isOn && t->isActiveAndEnabled()) out.push_back(t);
  return out;
}

void ToggleGroup::SetAllTogglesOff() {
  bool keep = allowSwitchOff;
  // Without this, Set would refuse to switch off the last toggle. The group may end with none on
  // even if it normally needs one, until EnsureValidState or a user switches one on.
  allowSwitchOff = true;
  std::vector<Ref<Toggle>> copy = m_toggles;
  for (auto& r : copy)
    if (Toggle* t = r.get()) t->SetIsOn(false);
  allowSwitchOff = keep;
}

void ToggleGroup::EnsureValidState() {
  // Handles both ways a group can be wrong: with none on, the first active toggle is switched on;
  // with several on, the first in registration order stays.
  if (!allowSwitchOff && !AnyTogglesOn()) {
    for (auto& r : m_toggles)
      if (Toggle* t = r.get(); t && t->isActiveAndEnabled()) {
        t->SetIsOn(true);
        // Leaves the loop straight after the listeners have run, so it does not go on over a list
        // they may have changed.
        break;
      }
  }
  auto on = ActiveToggles();
  if (on.size() > 1) NotifyToggleOn(on.front());
}

// ---- Slider ----

float Slider::normalizedValue() const {
  // Equal limits would divide by zero. Reversed limits work, since both differences change sign:
  // from 10 down to 0, a value of 2.5 gives -7.5 / -10 = 0.75.
  if (maxValue == minValue) return 0.f;
  return Mathf::Clamp01((m_value - minValue) / (maxValue - minValue));
}

void Slider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * Mathf::Clamp01(t)); }

void Slider::Set(float v, bool notify) {
  float lo = std::fmin(minValue, maxValue), hi = std::fmax(minValue, maxValue);
  v = Mathf::Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // No event when clamping or rounding leads back to the old value, as in a short drag on a
  // whole-number slider. The visuals are still refreshed, since the limits may have changed and
  // with them the handle's place.
  if (v == m_value) {
    UpdateVisuals();
    return;
  }
  m_value = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(m_value);
}

void Slider::SetFromPointer(Vector2 screen) {
  auto r = UILayout::LocalRect(*gameObject());
  // An empty rectangle has no fraction to measure and would divide by zero.
  if (!r || r->width <= 0 || r->height <= 0) return;
  const Transform& t = transform();
  Vector3 local = t.InverseTransformPoint({screen.x, screen.y, t.position().z});
  // In a slider 200 wide with its pivot in the middle, xMin is -100, so a pointer at local x 50
  // gives 0.75. Positions beyond the ends are clamped by setNormalizedValue.
  float u = (local.x - r->xMin()) / r->width;
  float w = (local.y - r->yMin()) / r->height;
  switch (direction) {
    case SliderDirection::LeftToRight: setNormalizedValue(u); break;
    case SliderDirection::RightToLeft: setNormalizedValue(1 - u); break;
    case SliderDirection::BottomToTop: setNormalizedValue(w); break;
    case SliderDirection::TopToBottom: setNormalizedValue(1 - w); break;
  }
}

void Slider::OnPointerDown(const PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
  if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
  bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  int axis = vertical ? 1 : 0;
  auto set = [axis](Vector2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
  // The fill reaches from the starting edge to the value: at t = 0.3 its anchors are 0 and 0.3, or
  // 0.7 and 1 when reversed. Only the slider's axis is touched, so the anchors across it stay as
  // they were set up.
  if (RectTransform* f = fillRect.get()) {
    Vector2 mn = f->anchorMin, mx = f->anchorMax;
    set(mn, reverse ? 1 - t : 0.f);
    set(mx, reverse ? 1.f : t);
    f->anchorMin = mn;
    f->anchorMax = mx;
    f->Relayout();
  }
  // Both anchors sit on the value, so the handle moves without stretching and its length along the
  // axis comes from sizeDelta.
  if (RectTransform* h = handleRect.get()) {
    Vector2 mn = h->anchorMin, mx = h->anchorMax;
    set(mn, reverse ? 1 - t : t);
    set(mx, reverse ? 1 - t : t);
    h->anchorMin = mn;
    h->anchorMax = mx;
    h->Relayout();
  }
}

// ---- Dropdown ----

void Dropdown::SetValue(int v) { Set(v, true); }
void Dropdown::SetValueWithoutNotify(int v) { Set(v, false); }

void Dropdown::Set(int v, bool notify) {
  int n = static_cast<int>(options.size());
  // With no options the index is 0, since the clamp would have an upper bound of -1.
  v = n == 0 ? 0 : Mathf::Clamp(v, 0, n - 1);
  if (v == value) {
    // The index is the same, but the text behind it may have been replaced.
    RefreshShownValue();
    return;
  }
  value = v;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value);
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  // Written directly, so clearing the options calls no listener.
  value = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  if (Text* t = captionText.get())
    t->setText(value >= 0 && value < static_cast<int>(options.size()) ? options[static_cast<size_t>(value)] : std::string());
}

void Dropdown::OnPointerClick(const PointerEventData&) {
  if (!IsInteractable()) return;
  if (isExpanded()) Hide();
  else Show();
}

void Dropdown::Show() {
  if (isExpanded() || !IsInteractable()) return;
  Canvas* canvas = UILayout::RootCanvasOf(*gameObject());
  if (!canvas) return;
  World& w = World::Get();
  Transform* ct = &canvas->transform();

  // A full-screen catcher behind the list closes it on a click outside.
  SceneObject* blocker = w.CreateObject("Blocker", ct);
  blocker->setLayer(kUILayer);
  blocker->AddComponent<RectTransform>()->Stretch();
  auto* bi = blocker->AddComponent<Image>();
  // Drawn fully transparent: the image is there to receive the click, not to be seen.
  bi->color = Color::clear();
  // The listeners belong to objects under the canvas, not under the dropdown, so they hold a Ref
  // and test it in case the dropdown has been destroyed first.
  Ref<Dropdown> self = this;
  blocker->AddComponent<Button>()->onClick.AddListener([self] {
    if (self) self->Hide();
  });

  SceneObject* list = w.CreateObject("Dropdown List", ct);
  list->setLayer(kUILayer);
  auto* lr = list->AddComponent<RectTransform>();
  Vector3 corners[4];
  // Width and position used when the dropdown has no rectangle of its own.
  float width = 200.f;
  Vector3 lowerLeft = transform().position();
  if (UILayout::WorldCorners(*gameObject(), corners)) {
    lowerLeft = corners[0];
    // The corners are in world space, which under a screen-space canvas means pixels. Converting
    // them gives canvas units: 300 pixels at scale 2 make a list 150 wide.
    Vector3 a = ct->InverseTransformPoint(corners[0]), b = ct->InverseTransformPoint(corners[3]);
    width = b.x - a.x;
  }
  Vector3 local = ct->InverseTransformPoint(lowerLeft);
  // The list's upper left corner is pinned to the dropdown's lower left one, so it hangs below the
  // control.
  lr->pivot = {0.f, 1.f};
  lr->sizeDelta = {width, itemHeight * static_cast<float>(options.size())};
  // The anchors keep their default of 0.5, and a screen-space canvas's rectangle is centred on its
  // origin, so a position local to the canvas can be used as it is.
  lr->anchoredPosition = {local.x, local.y};
  lr->Relayout();
  list->AddComponent<Image>()->color = Color(0.12f, 0.14f, 0.18f, 0.96f);
  for (size_t i = 0; i < options.size(); ++i) {
    SceneObject* item = w.CreateObject("Item " + std::to_string(i), &list->transform());
    item->setLayer(kUILayer);
    auto* ir = item->AddComponent<RectTransform>();
    // Each item spans the list's width and hangs from its top edge; with an itemHeight of 30, item
    // 2 starts 60 below it.
    ir->anchorMin = {0.f, 1.f};
    ir->anchorMax = {1.f, 1.f};
    ir->pivot = {0.5f, 1.f};
    ir->sizeDelta = {0.f, itemHeight};
    ir->anchoredPosition = {0.f, -itemHeight * static_cast<float>(i)};
    ir->Relayout();
    item->AddComponent<Image>()->color = static_cast<int>(i) == value ? Color(0.25f, 0.4f, 0.6f, 1.f) : Color(0.16f, 0.18f, 0.22f, 1.f);
    int index = static_cast<int>(i);
    item->AddComponent<Button>()->onClick.AddListener([self, index] {
      if (!self) return;
      // Closed first, so listeners of the new value find the list gone. The button running this
      // code is inside that list and lives on because destruction waits for the frame's end.
      self->Hide();
      self->SetValue(index);
    });
    SceneObject* label = w.CreateObject("Item Label", &item->transform());
    label->setLayer(kUILayer);
    label->AddComponent<RectTransform>()->Stretch();
    auto* t = label->AddComponent<Text>();
    t->text = options[i];
    // Lets the click through to the item's button behind the label.
    t->raycastTarget = false;
    t->alignment = static_cast<int>(TextAnchor::MiddleLeft);
  }
  m_blocker = blocker;
  m_list = list;
}

void Dropdown::Hide() {
  // Harmless when nothing is open: both references are empty and stay so.
  for (Ref<SceneObject>* r : {&m_list, &m_blocker}) {
    if (SceneObject* o = r->get()) {
      o->SetActive(false);  // gone for hit tests at once; destroyed at the frame's end
      World::Get().Destroy(o);
    }
    r->reset();
  }
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The list hangs under the canvas, so it would stay on screen when the dropdown alone is
  // disabled.
  Hide();
}

// ---- InputField ----

std::string InputField::Filter(const std::string& t) const {
  std::string out;
  int count = 0;
  bool dot = false;
  // Builds the result code point by code point, judging each by what has been kept so far: as a
  // decimal number, "-1.2.3-4" becomes "-1.234".
  for (const std::string& cp : SplitUtf8(t)) {
    if (cp.size() == 1 && (static_cast<unsigned char>(cp[0]) < 0x20 || cp[0] == 0x7f)) continue;  // one line, no controls
    bool ok = true;
    switch (contentType) {
      case InputContentType::IntegerNumber: ok = IsDigit(cp) || (cp == "-" && out.empty()); break;
      case InputContentType::DecimalNumber:
        ok = IsDigit(cp) || (cp == "-" && out.empty()) || (cp == "." && !dot);
        dot = dot || cp == ".";
        break;
      case InputContentType::Pin: ok = IsDigit(cp); break;
      case InputContentType::Alphanumeric: ok = IsAsciiAlnum(cp); break;
      case InputContentType::EmailAddress:
        ok = IsAsciiAlnum(cp) || (cp.size() == 1 && std::string("!#$%&'*+/=?^_`{|}~.@-").find(cp[0]) != std::string::npos);
        break;
      default: break;
    }
    if (!ok) continue;
    // Counts kept characters, not bytes or rejected ones: with a limit of 2, "1a2b3" as an integer
    // gives "12".
    if (characterLimit > 0 && count >= characterLimit) break;
    out += cp;
    ++count;
  }
  return out;
}

void InputField::SetText(const std::string& t) { Set(t, true); }
void InputField::SetTextWithoutNotify(const std::string& t) { Set(t, false); }

void InputField::Set(const std::string& t, bool notify) {
  std::string f = Filter(t);
  // Compared after filtering, so typing a rejected character raises no event. The label is still
  // redrawn, because OnTextInput may just have cleared a composition that was on show.
  if (f == text) {
    UpdateLabel();
    return;
  }
  text = std::move(f);
  UpdateLabel();
  if (notify) onValueChanged.Invoke(text);
}

std::string InputField::displayText() const {
  const bool masked = contentType == InputContentType::Password || contentType == InputContentType::Pin;
  if (!masked) return text + m_composition;
  std::string mask;
  // One mask character per code point, so a two-byte letter shows as one; text still being
  // composed is masked as well.
  for (size_t i = 0, n = SplitUtf8(text).size() + SplitUtf8(m_composition).size(); i < n; ++i) mask += asteriskChar;
  return mask;
}

void InputField::UpdateLabel() {
  if (Text* t = textComponent.get()) t->setText(displayText());
  if (Graphic* p = placeholder.get()) p->setEnabled(text.empty());
}

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  // OnSelect leads here too, so the focus is set before the selection is changed, and a repeated
  // call does not overwrite the text that Escape restores.
  if (!m_focused) {
    m_focused = true;
    m_textAtFocus = text;
  }
  if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject())
    es->SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() { EndEdit(false); }

void InputField::EndEdit(bool restore) {
  if (!m_focused) return;
  // Cleared first, because dropping the selection below can lead back here through OnDeselect; the
  // second call then returns and onEndEdit is raised once.
  m_focused = false;
  // A composition not committed when the edit ends is dropped, as the input method drops it.
  if (!m_composition.empty()) {
    m_composition.clear();
    UpdateLabel();
  }
  // Restoring goes through Set with notification, so listeners hear of the old text before
  // onEndEdit reports it.
  if (restore) Set(m_textAtFocus, true);
  m_textAtFocus.clear();
  onEndEdit.Invoke(text);
  // Tested after the listeners have run: if one of them selected another object, that selection is
  // left alone.
  if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject()) es->SetSelectedGameObject(nullptr);
}

void InputField::OnPointerDown(const PointerEventData& e) { Selectable::OnPointerDown(e); }
void InputField::OnSelect() { ActivateInputField(); }
void InputField::OnDeselect() { EndEdit(false); }

void InputField::OnTextInput(const std::string& utf8) {
  if (!m_focused || !IsInteractable()) return;
  // Committing ends the composition it came from.
  m_composition.clear();
  // New text goes at the end, and the whole string is filtered again, so rules that depend on what
  // comes before hold: "1.5" followed by "." stays "1.5".
  Set(text + utf8, true);
}

void InputField::OnTextComposition(const std::string& utf8) {
  if (!m_focused || !IsInteractable()) return;
  // The limit counts what would be committed: a composition that cannot fit is not shown.
  auto cps = SplitUtf8(utf8);
  if (characterLimit > 0) {
    const size_t limit = static_cast<size_t>(characterLimit);
    // Capped so that the unsigned subtraction below cannot wrap when the text is longer than the
    // limit. With limit 5 and 3 characters of text, a composition of 4 is cut to 2.
    const size_t used = std::min(limit, SplitUtf8(text).size());
    if (cps.size() > limit - used) cps.resize(limit - used);
  }
  m_composition.clear();
  for (auto& c : cps) m_composition += c;
  UpdateLabel();
}

void InputField::OnEditKey(KeyCode key) {
  if (!m_focused) return;
  switch (key) {
    case KeyCode::Backspace: {
      auto cps = SplitUtf8(text);
      if (cps.empty()) return;
      // Removes a whole code point, so no partial byte sequence is left behind.
      cps.pop_back();
      std::string t;
      for (auto& c : cps) t += c;
      Set(t, true);
      break;
    }
    case KeyCode::Enter:
    case KeyCode::NumpadEnter: EndEdit(false); break;
    case KeyCode::Escape: EndEdit(true); break;
    default: break;
  }
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  EndEdit(false);
}

// ---- ScrollRect ----

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.get()) return v;
  return GetComponent<RectTransform>();
}

Rect ScrollRect::ViewRect() const {
  RectTransform* v = View();
  return v ? v->rect() : Rect{};
}

Rect ScrollRect::ContentBounds() const {
  RectTransform* v = View();
  RectTransform* c = content.get();
  Vector3 w[4];
  if (!v || !c || !UILayout::WorldCorners(*c->gameObject(), w)) return Rect{};
  const Transform& vt = v->transform();
  // The corners go through world space into the view's space, so content and view can be compared
  // even if they differ in scale or rotation. A turned content is measured by the box around it.
  Vector3 a = vt.InverseTransformPoint(w[0]);
  float x0 = a.x, x1 = a.x, y0 = a.y, y1 = a.y;
  for (int i = 1; i < 4; ++i) {
    Vector3 p = vt.InverseTransformPoint(w[i]);
    x0 = std::fmin(x0, p.x);
    x1 = std::fmax(x1, p.x);
    y0 = std::fmin(y0, p.y);
    y1 = std::fmax(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 ScrollRect::normalizedPosition() const {
  Rect view = ViewRect(), cb = ContentBounds();
  auto axis = [](float viewMin, float viewSize, float contentMin, float contentSize) {
    float hidden = contentSize - viewSize;
    // Content that fits has nothing to scroll; the answer is then 1 or 0 depending on whether it
    // starts before the view's lower edge.
    if (hidden <= 0.f) return viewMin > contentMin ? 1.f : 0.f;
    // 0 means the lower or left edges meet, 1 the upper or right ones. A view from -100 with size
    // 200 over content from -250 with size 500 hides 300 and gives 150 / 300 = 0.5.
    return Mathf::Clamp01((viewMin - contentMin) / hidden);
  };
  return {axis(view.x, view.width, cb.x, cb.width), axis(view.y, view.height, cb.y, cb.height)};
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
  // Each axis moves separately and measures the bounds again, so onValueChanged can be raised
  // twice.
  SetAxis(0, p.x);
  SetAxis(1, p.y);
}

void ScrollRect::SetAxis(int axis, float t) {
  Rect view = ViewRect(), cb = ContentBounds();
  float viewMin = axis == 0 ? view.x : view.y, viewSize = axis == 0 ? view.width : view.height;
  float cMin = axis == 0 ? cb.x : cb.y, cSize = axis == 0 ? cb.width : cb.height;
  float hidden = cSize - viewSize;
  if (hidden <= 0.f) return;
  // The inverse of normalizedPosition: with viewMin -100 and 300 hidden, t = 0.5 puts the
  // content's lower edge at -250.
  float target = viewMin - Mathf::Clamp01(t) * hidden;
  Vector2 d = axis == 0 ? Vector2{target - cMin, 0} : Vector2{0, target - cMin};
  MoveContent(d);
}

void ScrollRect::MoveContent(Vector2 d) {
  RectTransform* v = View();
  RectTransform* c = content.get();
  if (!v || !c) return;
  Rect view = ViewRect(), cb = ContentBounds();
  auto clampAxis = [](float delta, float viewMin, float viewSize, float cMin, float cSize) {
    float hidden = cSize - viewSize;
    if (hidden <= 0.f) return 0.f;
    // Keeps the content covering the view. With viewMin -100 and 300 hidden its edge may lie from
    // -400 to -100, so at -120 a delta of 50 is cut to 20.
    float next = Mathf::Clamp(cMin + delta, viewMin - hidden, viewMin);
    return next - cMin;
  };
  d.x = clampAxis(d.x, view.x, view.width, cb.x, cb.width);
  d.y = clampAxis(d.y, view.y, view.height, cb.y, cb.height);
  if (d.x == 0.f && d.y == 0.f) return;
  const Transform& vt = v->transform();
  // The difference of two transformed points keeps the view's rotation and scale but drops its
  // position, which turns the offset into a world-space move.
  Vector3 world = vt.TransformPoint({d.x, d.y, 0}) - vt.TransformPoint({0, 0, 0});
  c->transform().setPosition(c->transform().position() + world);
  UILayout::Apply(*c);  // take the move into the anchored position now
  onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::ClampContent() {
  RectTransform* v = View();
  RectTransform* c = content.get();
  if (!v || !c) return;
  Rect view = ViewRect(), cb = ContentBounds();
  auto fix = [](float viewMin, float viewSize, float cMin, float cSize, bool alignMax) {
    float hidden = cSize - viewSize;
    // Unlike MoveContent, this also places content smaller than the view, at the left and at the
    // top. In a view from -100 to 100, content 80 high starting at -50 ends at 30 and moves up by
    // 70.
    if (hidden <= 0.f) return alignMax ? (viewMin + viewSize) - (cMin + cSize) : viewMin - cMin;
    return Mathf::Clamp(cMin, viewMin - hidden, viewMin) - cMin;
  };
  Vector2 d{fix(view.x, view.width, cb.x, cb.width, false), fix(view.y, view.height, cb.y, cb.height, true)};
  if (d.x == 0.f && d.y == 0.f) return;
  const Transform& vt = v->transform();
  Vector3 world = vt.TransformPoint({d.x, d.y, 0}) - vt.TransformPoint({0, 0, 0});
  c->transform().setPosition(c->transform().position() + world);
  UILayout::Apply(*c);
  onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnDrag(const PointerEventData& e) {
  RectTransform* v = View();
  if (!v) return;
  const Transform& vt = v->transform();
  float z = vt.position().z;
  Vector3 now = vt.InverseTransformPoint({e.position.x, e.position.y, z});
  // The previous pointer position is converted as well, so the move is in the view's units and the
  // content keeps pace with the pointer: 10 pixels at scale 2 are 5 units.
  Vector3 before = vt.InverseTransformPoint({e.position.x - e.delta.x, e.position.y - e.delta.y, z});
  Vector2 d{horizontal ? now.x - before.x : 0.f, vertical ? now.y - before.y : 0.f};
  MoveContent(d);
}

void ScrollRect::OnScroll(const PointerEventData& e) {
  Vector2 d = e.scrollDelta * scrollSensitivity;
  // Turning the wheel up moves the content down and brings its upper part into view. In a view
  // that scrolls only sideways, the vertical wheel drives that axis, and d.x is used when it is
  // still.
  if (vertical) MoveContent({horizontal ? d.x : 0.f, -d.y});
  else if (horizontal) MoveContent({d.y != 0.f ? -d.y : d.x, 0.f});
}

}  // namespace engine
