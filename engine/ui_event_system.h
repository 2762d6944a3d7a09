#pragma once
// Pointer events for the UI. The desktop layer (mouse as pointer -1, touches by finger id) or a
// test feeds pointer samples; once per frame, before the updates, the event system lays out the
// canvases and turns the samples into events on the objects under the pointers.
//
// Hit test: the topmost graphic under the point, in drawing order (root canvases by mode and
// sorting order, then depth first through the hierarchy, later siblings above earlier ones and
// children above their parent). Only graphics with raycastTarget on, enabled and active catch;
// canvas groups with blocksRaycasts off let the pointer through, RectMask2D clips.
// Each event then goes to the nearest object from the hit graphic upwards whose components
// handle it, and to every handling component of that object.
//
// Down → OnPointerDown; moving past the drag threshold → OnBeginDrag, then OnDrag per move; up →
// OnPointerUp on the pressed object, OnPointerClick when the pointer is released over the object
// it pressed (and no drag on another object took the press), OnEndDrag when dragging.
#include <deque>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/world_system.h"

namespace engine {

enum class KeyCode;

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;       // screen pixels, origin bottom left
  Vector2 delta;          // since the previous sample
  Vector2 pressPosition;
  SceneObject* pointerCurrentRaycast = nullptr;  // graphic under the pointer now
  SceneObject* rawPointerPress = nullptr;        // graphic hit at the press
  SceneObject* pointerPress = nullptr;           // object that took the press
  SceneObject* pointerDrag = nullptr;            // object being dragged
  bool dragging = false;
  bool eligibleForClick = false;
  Vector2 scrollDelta;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData&) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData&) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData&) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(const PointerEventData&) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEventData&) = 0;
  // False makes the drag start with the first move (sticks, sliders).
  virtual bool UseDragThreshold() const { return true; }
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(const PointerEventData&) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(const PointerEventData&) = 0;
};
// The selected object changes on every press: it is the pressed object (or nothing).
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
// Typed text and editing keys go to the selected object.
class ITextInputHandler {
 public:
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnEditKey(KeyCode key) = 0;
  // The input method's text under composition (Hangul syllables, kana before conversion, pinyin),
  // not yet committed; empty when the composition ends. Committed text arrives as OnTextInput.
  virtual void OnTextComposition(const std::string& utf8) { (void)utf8; }
};

// All five pointer events with empty defaults, for a component that wants several of them. Every
// event then stops at it, handled or not.
class IPointerHandler : public IPointerDownHandler,
                        public IPointerUpHandler,
                        public IPointerClickHandler,
                        public IDragHandler,
                        public IEndDragHandler {
 public:
  void OnPointerDown(const PointerEventData&) override {}
  void OnPointerUp(const PointerEventData&) override {}
  void OnPointerClick(const PointerEventData&) override {}
  void OnDrag(const PointerEventData&) override {}
  void OnEndDrag(const PointerEventData&) override {}
};

class Canvas;

class EventSystem : public WorldSystem {
 public:
  // The current world's event system (none without a world).
  static EventSystem* current();

  // A pointer sample: where pointer `id` is and whether it is down. Samples are handled in order
  // at the next frame's start.
  void FeedPointer(int id, Vector2 position, bool down);
  void FeedScroll(Vector2 position, Vector2 delta);
  // UTF-8 text typed, and editing keys (backspace, enter, escape), for the selected text input.
  void FeedText(const std::string& utf8);
  void FeedEditKey(KeyCode key);
  // The input method's composition for the selected text input (empty: none any more).
  void FeedComposition(const std::string& utf8);
  // Handles the queued input now (the frame start does this).
  void ProcessInput();

  // The topmost catching graphic's object at a screen point.
  SceneObject* Raycast(Vector2 screenPoint) const;
  // Every catching graphic's object at the point, topmost first.
  std::vector<SceneObject*> RaycastAll(Vector2 screenPoint) const;

  SceneObject* currentSelectedGameObject() const { return m_selected.get(); }
  void SetSelectedGameObject(SceneObject* o);
  bool IsPointerDown(int id) const;
  bool IsPointerOverGameObject(int id) const;

  float pixelDragThreshold = 10.f;

  // Canvas bookkeeping (Canvas::OnEnable/OnDisable).
  void AddCanvas(Canvas* c);
  void RemoveCanvas(Canvas* c);
  std::vector<Canvas*> RootCanvasesInDrawOrder() const;
  // The same into `out`, which is cleared first.
  void RootCanvasesInDrawOrder(std::vector<Canvas*>& out) const;

  void BeforeUpdate() override;
  void AfterLateUpdate() override;

 private:
  struct Sample {
    enum Kind { Pointer, Scroll, Text, Key, Composition } kind = Pointer;
    int id = 0;
    Vector2 position;
    bool down = false;
    Vector2 delta;
    std::string text;
    KeyCode key{};
  };
  struct PointerState {
    int id = 0;
    Vector2 position;
    Vector2 pressPosition;
    Ref<SceneObject> hit;
    Ref<SceneObject> rawPress;
    Ref<SceneObject> press;
    Ref<SceneObject> drag;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useThreshold = true;
  };
  PointerState* FindPointer(int id);
  const PointerState* FindPointer(int id) const;
  PointerEventData MakeData(const PointerState& p, Vector2 delta) const;
  void Press(PointerState& p);
  void Move(PointerState& p, Vector2 to);
  void Release(PointerState& p);
  void Scroll(Vector2 position, Vector2 delta);

  std::deque<Sample> m_queue;
  std::vector<PointerState> m_pointers;
  std::vector<Ref<Canvas>> m_canvases;
  Ref<SceneObject> m_selected;
};

// The nearest object from `start` upwards with an active, enabled component implementing I.
template <typename I>
SceneObject* GetEventHandler(SceneObject* start) {
  for (SceneObject* o = start; o; o = o->transform().parent() ? o->transform().parent()->gameObject() : nullptr) {
    for (const auto& c : o->components())
      if (c->isActiveAndEnabled() && dynamic_cast<I*>(c.get())) return o;
  }
  return nullptr;
}

// Calls fn on every active, enabled component of `o` implementing I; false when there is none.
template <typename I, typename Fn>
bool ExecuteOn(SceneObject* o, Fn&& fn) {
  if (!o) return false;
  std::vector<Ref<Component>> targets;
  for (const auto& c : o->components())
    if (c->isActiveAndEnabled() && dynamic_cast<I*>(c.get())) targets.emplace_back(c.get());
  for (auto& r : targets)
    if (Component* c = r.get()) fn(*dynamic_cast<I*>(c));
  return !targets.empty();
}

}  // namespace engine
