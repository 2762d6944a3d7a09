#pragma once
// Interactive widgets. Each reacts to pointer events from the EventSystem and reports changes
// through UIEvent fields, which templates bind to component methods and game code listens to.
#include <string>
#include <vector>

#include "engine/ui_event.h"
#include "engine/ui_event_system.h"
#include "engine/ui_graphics.h"
#include "engine/ui_rect.h"

namespace engine {

// A widget that can be switched off: not interactable when its own flag is off or a canvas group
// above says so.
class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  bool interactable = true;

  bool IsInteractable() const;
  void setInteractable(bool v) { interactable = v; }
  // Held down by a pointer right now (for the pressed look).
  bool isPressed() const { return m_pressed; }

  void OnPointerDown(const PointerEventData&) override;
  void OnPointerUp(const PointerEventData&) override;
  void OnDisable() override { m_pressed = false; }

 private:
  bool m_pressed = false;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  UIEvent<> onClick;

  // A click: fires onClick when interactable.
  void Press();
  void OnPointerClick(const PointerEventData&) override { Press(); }
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  bool isOn = false;
  Ref<ToggleGroup> group;
  Ref<Graphic> graphic;  // the check mark: enabled exactly while on
  UIEvent<bool> onValueChanged;

  bool value() const { return isOn; }
  // Fires onValueChanged when the state changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void SetGroup(ToggleGroup* g);

  void OnPointerClick(const PointerEventData&) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void UpdateGraphic();
};

// At most one toggle of the group is on; unless allowSwitchOff, exactly one once the group has
// started (the first toggle is switched on when none is).
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  void NotifyToggleOn(Toggle* t);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff();
  void EnsureValidState();

  void Start() override { EnsureValidState(); }

 private:
  friend class Toggle;
  void Register(Toggle* t);
  void Unregister(Toggle* t);
  std::vector<Ref<Toggle>> m_toggles;
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

// A value between minValue and maxValue; dragging along the rectangle sets it. fillRect (when set)
// is stretched to the value, handleRect placed at it.
class Slider : public Selectable, public IDragHandler {
 public:
  float minValue = 0.f;
  float maxValue = 1.f;
  bool wholeNumbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  UIEvent<float> onValueChanged;

  float value() const { return m_value; }
  // Clamped (and rounded with wholeNumbers); fires onValueChanged when it changes.
  void setValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void setNormalizedValue(float t);

  void OnPointerDown(const PointerEventData& e) override;
  void OnDrag(const PointerEventData& e) override;
  bool UseDragThreshold() const override { return false; }
  void Awake() override { UpdateVisuals(); }

  float m_value = 0.f;

 private:
  void Set(float v, bool notify);
  void SetFromPointer(Vector2 screen);
  void UpdateVisuals();
};

// A closed drop-down shows options[value] in captionText; a click opens a list of the options
// above everything on the canvas, and picking one closes it and sets the value.
class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  std::vector<std::string> options;
  int value = 0;
  Ref<Text> captionText;
  float itemHeight = 40.f;
  UIEvent<int> onValueChanged;

  int GetValue() const { return value; }
  // Clamped to the options; fires onValueChanged when it changes.
  void SetValue(int v);
  void SetValueWithoutNotify(int v);
  void AddOptions(const std::vector<std::string>& more);
  void ClearOptions();
  void RefreshShownValue();
  void Show();
  void Hide();
  bool isExpanded() const { return static_cast<bool>(m_list); }
  // The open list's rows (buttons in option order), for tests and the renderer.
  SceneObject* listObject() const { return m_list.get(); }

  void OnPointerClick(const PointerEventData&) override;
  void Start() override { RefreshShownValue(); }
  void OnDisable() override;
  void OnDestroy() override { Hide(); }

 private:
  void Set(int v, bool notify);
  Ref<SceneObject> m_list;
  Ref<SceneObject> m_blocker;
};

enum class InputContentType { Standard = 0, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4, EmailAddress = 6, Password = 7, Pin = 8 };

// A one-line text input. A press focuses it; typed text goes in until enter (which ends the edit),
// escape (which restores the text it had) or a press elsewhere. characterLimit counts characters,
// not bytes (0: none). Passwords and PINs are shown as one asteriskChar per character; `text`
// keeps what was typed and is never shown or logged.
class InputField : public Selectable,
                   public IPointerClickHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public ITextInputHandler {
 public:
  std::string text;
  int characterLimit = 0;
  InputContentType contentType = InputContentType::Standard;
  std::string asteriskChar = "*";
  Ref<Text> textComponent;   // shows displayText()
  Ref<Graphic> placeholder;  // shown while the text is empty
  UIEvent<std::string> onValueChanged;
  UIEvent<std::string> onEndEdit;

  // Sets the text (cut to the limit and filtered by the content type); fires onValueChanged when
  // it changes.
  void SetText(const std::string& t);
  void SetTextWithoutNotify(const std::string& t);
  // What the field shows: the text, or its mask, followed by the composition under way.
  std::string displayText() const;
  // The input method's text not yet committed (shown, never part of `text`).
  const std::string& compositionText() const { return m_composition; }
  bool isFocused() const { return m_focused; }
  void ActivateInputField();
  void DeactivateInputField();

  void OnPointerClick(const PointerEventData&) override {}
  void OnPointerDown(const PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(const std::string& utf8) override;
  void OnEditKey(KeyCode key) override;
  void OnTextComposition(const std::string& utf8) override;
  void Start() override { UpdateLabel(); }
  void OnDisable() override;

 private:
  std::string Filter(const std::string& t) const;
  void Set(const std::string& t, bool notify);
  void EndEdit(bool restore);
  void UpdateLabel();
  bool m_focused = false;
  std::string m_textAtFocus;
  std::string m_composition;
};

// A scroll view: dragging moves `content` inside `viewport` (this object when unset), clamped so
// the content never leaves a gap. normalizedPosition is (0, 0) at the left/bottom end and (1, 1)
// at the right/top end, as the content is placed; (x, 1) is "at the top".
class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler,
                   public IScrollHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  float scrollSensitivity = 20.f;
  UIEvent<Vector2> onValueChanged;

  Vector2 normalizedPosition() const;
  void setNormalizedPosition(Vector2 p);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void setHorizontalNormalizedPosition(float x) { SetAxis(0, x); }
  void setVerticalNormalizedPosition(float y) { SetAxis(1, y); }
  void StopMovement() {}
  // Puts the content back inside the bounds (after it changed size): content smaller than the
  // view sits at the top (left).
  void ClampContent();
  // Content and viewport rectangles in the viewport's local space.
  Rect ViewRect() const;
  Rect ContentBounds() const;

  void OnBeginDrag(const PointerEventData&) override {}
  void OnDrag(const PointerEventData& e) override;
  void OnEndDrag(const PointerEventData&) override {}
  void OnScroll(const PointerEventData& e) override;

 private:
  RectTransform* View() const;
  void SetAxis(int axis, float t);
  void MoveContent(Vector2 delta);  // in viewport units, clamped
};

// Template-bound pointer events for an object that has no handler component of its own (the
// joysticks bind their Drag and DragEnd here). Each list carries the event data.
class EventTrigger : public Component, public IPointerHandler, public IBeginDragHandler {
 public:
  UIEvent<const PointerEventData&> onPointerDown;
  UIEvent<const PointerEventData&> onPointerUp;
  UIEvent<const PointerEventData&> onPointerClick;
  UIEvent<const PointerEventData&> onBeginDrag;
  UIEvent<const PointerEventData&> onDrag;
  UIEvent<const PointerEventData&> onEndDrag;
  bool useDragThreshold = false;

  void OnPointerDown(const PointerEventData& e) override { onPointerDown.Invoke(e); }
  void OnPointerUp(const PointerEventData& e) override { onPointerUp.Invoke(e); }
  void OnPointerClick(const PointerEventData& e) override { onPointerClick.Invoke(e); }
  void OnBeginDrag(const PointerEventData& e) override { onBeginDrag.Invoke(e); }
  void OnDrag(const PointerEventData& e) override { onDrag.Invoke(e); }
  void OnEndDrag(const PointerEventData& e) override { onEndDrag.Invoke(e); }
  bool UseDragThreshold() const override { return useDragThreshold; }
};

}  // namespace engine
