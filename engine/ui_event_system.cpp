/*
 * Queues pointer, scroll, text and key samples and turns them into handler calls on scene objects.
 * BeforeUpdate marks the layout stale and drains the queue; each pointer sample then goes through
 * Press, Move or Release, which share one PointerState per held pointer. Raycast supplies the
 * object under the point, GetEventHandler climbs from it to the nearest object that handles an
 * event, and ExecuteOn calls the handlers there. Text and keys skip the hit test and go to the
 * selected object. Handlers may destroy objects or change the selection, so state is kept in Refs
 * and read again between calls.
 */
#include "engine/ui_event_system.h"

#include <algorithm>

#include "engine/ui_graphics.h"
#include "engine/ui_rect.h"
#include "engine/world.h"

namespace engine {

ENGINE_REGISTER_SYSTEM(EventSystem, 20);

namespace {

// A higher rank is drawn later and so lies on top. An overlay canvas with sortingOrder 0 still
// covers a camera canvas with sortingOrder 100.
int ModeRank(const Canvas& c) {
  switch (c.renderMode) {
    case CanvasRenderMode::WorldSpace: return 0;
    case CanvasRenderMode::ScreenSpaceCamera: return 1;
    case CanvasRenderMode::ScreenSpaceOverlay: return 2;
  }
  // Reached only by a value outside the enumerators, which then ranks as an overlay.
  return 2;
}

// The test uses the object's rectangle, not the graphic's shape, so the first enabled raycast
// target settles the answer for the whole object.
bool CatchesAt(const SceneObject& o, Vector2 p) {
  for (const auto& c : o.components()) {
    auto* g = dynamic_cast<const Graphic*>(c.get());
    if (g && g->raycastTarget && g->isActiveAndEnabled()) return UILayout::Contains(o, p);
  }
  return false;
}

// Hits under one canvas in drawing order (bottom first).
void CollectHits(SceneObject* o, Vector2 p, std::vector<SceneObject*>& hits) {
  // Returning here also skips the children, so an inactive or dying object hides its whole subtree
  // from pointers.
  if (!o->activeSelf() || o->destroyPending()) return;
  if (auto* g = o->GetComponent<CanvasGroup>(); g && g->isActiveAndEnabled() && !g->blocksRaycasts) return;
  // Outside the mask nothing below is visited, so a child that sticks out of the rectangle cannot
  // be hit there.
  if (auto* m = o->GetComponent<RectMask2D>(); m && m->isActiveAndEnabled() && !UILayout::Contains(*o, p)) return;
  // Added before its children, which puts them later in the list and therefore above it; the last
  // entry is the topmost.
  if (CatchesAt(*o, p)) hits.push_back(o);
  Transform& t = o->transform();
  for (int i = 0; i < t.childCount(); ++i) CollectHits(t.GetChild(i)->gameObject(), p, hits);
}

}  // namespace

EventSystem* EventSystem::current() {
  World* w = World::Current();
  return w ? w->GetSystem<EventSystem>() : nullptr;
}

void EventSystem::AddCanvas(Canvas* c) {
  // Entries whose canvas is gone are dropped first. Adding a canvas twice keeps its one entry and
  // its place, which matters because that place breaks ties in the draw order.
  m_canvases.erase(std::remove_if(m_canvases.begin(), m_canvases.end(), [](const Ref<Canvas>& r) { return !r; }),
                   m_canvases.end());
  for (auto& r : m_canvases)
    if (r.get() == c) return;
  m_canvases.emplace_back(c);
}

void EventSystem::RemoveCanvas(Canvas* c) {
  m_canvases.erase(std::remove_if(m_canvases.begin(), m_canvases.end(), [&](const Ref<Canvas>& r) { return !r || r.get() == c; }),
                   m_canvases.end());
}

std::vector<Canvas*> EventSystem::RootCanvasesInDrawOrder() const {
  std::vector<Canvas*> out;
  RootCanvasesInDrawOrder(out);
  return out;
}

void EventSystem::RootCanvasesInDrawOrder(std::vector<Canvas*>& out) const {
  out.clear();
  // A nested canvas is left out of this list; its objects are still reached when the hit test
  // walks down from the root.
  for (const auto& r : m_canvases)
    if (Canvas* c = r.get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  // A stable insertion sort: a scene has a handful of canvases, and it needs no buffer.
  auto before = [](const Canvas* a, const Canvas* b) {
    if (ModeRank(*a) != ModeRank(*b)) return ModeRank(*a) < ModeRank(*b);
    return a->sortingOrder < b->sortingOrder;
  };
  // Swaps happen only when one canvas is strictly before the other, so equals keep the order they
  // were added in. Overlay 0, camera 5, overlay -1 becomes camera 5, overlay -1, overlay 0.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t j = i; j > 0 && before(out[j], out[j - 1]); --j) std::swap(out[j], out[j - 1]);
}

std::vector<SceneObject*> EventSystem::RaycastAll(Vector2 p) const {
  // Rectangles must be up to date before points are tested against them.
  UILayout::EnsureUpdated();
  std::vector<SceneObject*> out;
  auto canvases = RootCanvasesInDrawOrder();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    if (!(*it)->isScreenSpace()) continue;
    std::vector<SceneObject*> hits;
    CollectHits((*it)->gameObject(), p, hits);
    // Canvases are walked top to bottom, but hits come bottom first, so they are appended in
    // reverse to keep the result topmost first.
    out.insert(out.end(), hits.rbegin(), hits.rend());
  }
  return out;
}

SceneObject* EventSystem::Raycast(Vector2 p) const {
  UILayout::EnsureUpdated();
  auto canvases = RootCanvasesInDrawOrder();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    if (!(*it)->isScreenSpace()) continue;
    std::vector<SceneObject*> hits;
    CollectHits((*it)->gameObject(), p, hits);
    // The highest canvas with a hit wins, and those below it are not tested.
    if (!hits.empty()) return hits.back();
  }
  return nullptr;
}

void EventSystem::SetSelectedGameObject(SceneObject* o) {
  if (m_selected.get() == o) return;
  SceneObject* old = m_selected.get();
  // Stored before the callbacks, so OnDeselect already sees the new selection.
  m_selected = o;
  if (old) ExecuteOn<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // OnDeselect may have selected something else or destroyed the object, in which case OnSelect
  // must not follow.
  if (o && m_selected.get() == o) ExecuteOn<ISelectHandler>(o, [](ISelectHandler& h) { h.OnSelect(); });
}

// ---- feeding ----

void EventSystem::FeedPointer(int id, Vector2 position, bool down) {
  Sample s;
  s.kind = Sample::Pointer;
  s.id = id;
  s.position = position;
  s.down = down;
  m_queue.push_back(std::move(s));
}

void EventSystem::FeedScroll(Vector2 position, Vector2 delta) {
  Sample s;
  s.kind = Sample::Scroll;
  s.position = position;
  s.delta = delta;
  m_queue.push_back(std::move(s));
}

void EventSystem::FeedText(const std::string& utf8) {
  Sample s;
  s.kind = Sample::Text;
  s.text = utf8;
  m_queue.push_back(std::move(s));
}

void EventSystem::FeedComposition(const std::string& utf8) {
  Sample s;
  s.kind = Sample::Composition;
  s.text = utf8;
  m_queue.push_back(std::move(s));
}

void EventSystem::FeedEditKey(KeyCode key) {
  Sample s;
  s.kind = Sample::Key;
  s.key = key;
  m_queue.push_back(std::move(s));
}

EventSystem::PointerState* EventSystem::FindPointer(int id) {
  for (auto& p : m_pointers)
    if (p.id == id) return &p;
  return nullptr;
}

const EventSystem::PointerState* EventSystem::FindPointer(int id) const {
  for (const auto& p : m_pointers)
    if (p.id == id) return &p;
  return nullptr;
}

// A pointer has a state only from its first down sample until its release, so finding one means it
// is held.
bool EventSystem::IsPointerDown(int id) const { return FindPointer(id) != nullptr; }

// False for a pointer that is not held, even if it hovers over a graphic.
bool EventSystem::IsPointerOverGameObject(int id) const {
  const PointerState* p = FindPointer(id);
  return p && p->hit;
}

void EventSystem::ProcessInput() {
  while (!m_queue.empty()) {
    // Taken off the queue before it is handled, so samples fed by a handler join the end and are
    // still processed in this loop.
    Sample s = std::move(m_queue.front());
    m_queue.pop_front();
    switch (s.kind) {
      case Sample::Pointer: {
        PointerState* p = FindPointer(s.id);
        // An up sample for an unknown pointer matches neither branch and is ignored, so hovering
        // sends no events.
        if (!p && s.down) {
          m_pointers.push_back({});
          p = &m_pointers.back();
          p->id = s.id;
          p->position = s.position;
          Press(*p);
        } else if (p) {
          // The move comes first even for an up sample, so the release is judged at its final
          // position. That move can itself start a drag, which Release then ends.
          Move(*p, s.position);
          if (!s.down) {
            Release(*p);
            int id = s.id;
            // Erased only after Release returns, because Release works on this very element.
            m_pointers.erase(std::remove_if(m_pointers.begin(), m_pointers.end(), [id](const PointerState& q) { return q.id == id; }),
                             m_pointers.end());
          }
        }
        break;
      }
      case Sample::Scroll: Scroll(s.position, s.delta); break;
      case Sample::Text:
        // With nothing selected ExecuteOn gets null and the text is dropped.
        ExecuteOn<ITextInputHandler>(m_selected.get(), [&](ITextInputHandler& h) { h.OnTextInput(s.text); });
        break;
      case Sample::Key:
        ExecuteOn<ITextInputHandler>(m_selected.get(), [&](ITextInputHandler& h) { h.OnEditKey(s.key); });
        break;
      case Sample::Composition:
        ExecuteOn<ITextInputHandler>(m_selected.get(), [&](ITextInputHandler& h) { h.OnTextComposition(s.text); });
        break;
    }
  }
}

PointerEventData EventSystem::MakeData(const PointerState& p, Vector2 delta) const {
  PointerEventData d;
  d.pointerId = p.id;
  d.position = p.position;
  d.delta = delta;
  d.pressPosition = p.pressPosition;
  d.pointerCurrentRaycast = p.hit.get();
  d.rawPointerPress = p.rawPress.get();
  d.pointerPress = p.press.get();
  d.pointerDrag = p.drag.get();
  d.dragging = p.dragging;
  d.eligibleForClick = p.eligibleForClick;
  return d;
}

void EventSystem::Press(PointerState& p) {
  SceneObject* hit = Raycast(p.position);
  p.hit = hit;
  p.pressPosition = p.position;
  p.rawPress = hit;
  p.eligibleForClick = true;
  p.dragging = false;
  // Selection changes before OnPointerDown is sent. A press on empty space or on something without
  // a select handler clears it.
  SetSelectedGameObject(GetEventHandler<ISelectHandler>(hit));

  SceneObject* down = GetEventHandler<IPointerDownHandler>(hit);
  // An object that only handles clicks still takes the press; without this fallback Release would
  // have no pressed object to click.
  p.press = down ? down : GetEventHandler<IPointerClickHandler>(hit);
  p.drag = GetEventHandler<IDragHandler>(hit);
  p.useThreshold = true;
  // The first enabled drag handler on the object decides whether the threshold applies.
  if (SceneObject* d = p.drag.get())
    for (const auto& c : d->components())
      if (auto* h = dynamic_cast<IDragHandler*>(c.get()); h && c->isActiveAndEnabled()) {
        p.useThreshold = h->UseDragThreshold();
        break;
      }
  PointerEventData data = MakeData(p, {});
  ExecuteOn<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
}

void EventSystem::Move(PointerState& p, Vector2 to) {
  Vector2 delta = to - p.position;
  if (delta.x == 0.f && delta.y == 0.f) return;
  p.position = to;
  // The hit is refreshed on any real movement, dragging or not, since Release uses it to find the
  // click target.
  p.hit = Raycast(to);
  if (!p.drag) return;
  // With the threshold at 10, a press at (100, 100) moved to (106, 108) is exactly 10 away and
  // starts the drag.
  if (!p.dragging && (!p.useThreshold || Vector2::Distance(to, p.pressPosition) >= pixelDragThreshold)) {
    p.dragging = true;
    PointerEventData data = MakeData(p, delta);
    ExecuteOn<IBeginDragHandler>(p.drag.get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
    // A drag taken by another object ends the press: no click follows.
    if (p.press && p.press.get() != p.drag.get()) {
      ExecuteOn<IPointerUpHandler>(p.press.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
      p.press.reset();
      p.eligibleForClick = false;
    }
  }
  if (p.dragging) {
    // The sample that starts a drag also sends OnDrag. The data is built again because the press
    // may just have been cleared.
    PointerEventData data = MakeData(p, delta);
    ExecuteOn<IDragHandler>(p.drag.get(), [&](IDragHandler& h) { h.OnDrag(data); });
  }
}

void EventSystem::Release(PointerState& p) {
  PointerEventData data = MakeData(p, {});
  SceneObject* press = p.press.get();
  ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  SceneObject* clickHere = GetEventHandler<IPointerClickHandler>(p.hit.get());
  // OnPointerUp may have destroyed the pressed object, so the Ref is compared again. The click
  // also needs the nearest click handler under the pointer to be the pressed object itself: a
  // child that took the press without handling clicks does not pass it on to its parent.
  if (press && p.press.get() == press && press == clickHere && p.eligibleForClick)
    ExecuteOn<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  if (p.dragging) {
    // Built afresh after the up and click handlers, which may have destroyed objects that the
    // earlier data points to.
    PointerEventData end = MakeData(p, {});
    ExecuteOn<IEndDragHandler>(p.drag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(end); });
  }
}

void EventSystem::Scroll(Vector2 position, Vector2 delta) {
  PointerEventData data;
  // Scrolling belongs to no held pointer, so it carries the mouse's id and leaves the press fields
  // at their defaults.
  data.pointerId = -1;
  data.position = position;
  data.scrollDelta = delta;
  data.pointerCurrentRaycast = Raycast(position);
  SceneObject* h = GetEventHandler<IScrollHandler>(data.pointerCurrentRaycast);
  ExecuteOn<IScrollHandler>(h, [&](IScrollHandler& s) { s.OnScroll(data); });
}

void EventSystem::BeforeUpdate() {
  UILayout::MarkStale();
  ProcessInput();
}

// The updates may have moved rectangles, so the layout worked out at the frame's start no longer
// counts.
void EventSystem::AfterLateUpdate() { UILayout::MarkStale(); }

}  // namespace engine
