/*
 * Computes the rectangles of UI objects from their parent's rectangle and their anchors, and
 * writes the resulting local positions to the transforms. Every layout of a RectTransform goes
 * through Lay, which records the inputs it used and the rectangle it made. Setters lay out their
 * subtree at once; plain field writes wait until MarkStale has been called and a reader such as
 * WorldCorners goes through EnsureUpdated. UpdateChanged then compares the registered
 * RectTransforms with their records and lays out again only what differs, or falls back to all
 * root canvases when a canvas was made or destroyed.
 */
#include "engine/ui_rect.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/screen.h"
#include "engine/ui_event_system.h"
#include "engine/world.h"

namespace engine {
namespace {

// Cleared before a layout starts, not after it, so a read made from inside the layout returns at
// once and a MarkStale during it is kept for the next read.
bool g_layoutStale = false;
int64_t g_laidOut = 0;
// The RectTransforms on active objects, for the check of what changed since their last layout
// (hidden ones are not laid out; shown again, they are checked again). Never freed: objects may
// outlive the program's statics.
std::vector<RectTransform*>& g_rects = *new std::vector<RectTransform*>;
// Canvases made or destroyed change what is a root canvas: the next read lays out everything.
uint64_t g_canvasGeneration = 0, g_laidCanvasGeneration = ~uint64_t{0};
// Raised at the start of each incremental update, so the first one is 1 and a RectTransform still
// carrying m_laidPass 0 does not pass for one already handled.
uint32_t g_pass = 0;

// Bit for bit: the same inputs give the same layout, and a NaN is no change.
bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool Same(Vector2 a, Vector2 b) { return Same(a.x, b.x) && Same(a.y, b.y); }
bool Same(const Rect& a, const Rect& b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.width, b.width) && Same(a.height, b.height);
}

SceneObject* ParentObject(const SceneObject& o) {
  Transform* p = o.transform().parent();
  return p ? p->gameObject() : nullptr;
}

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
Vector2 LerpV(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

// Places the rectangle so that the pivot falls on the local origin: size (200, 100) with pivot
// (0.5, 1) gives x -100, y -100, width 200, height 100.
Rect AroundPivot(Vector2 size, Vector2 pivot) { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

}  // namespace

// ---- RectTransform ----

Rect RectTransform::rect() const {
  // Works from the current fields and climbs the parents through LocalRect until a root canvas or
  // an object without a rectangle ends the recursion. It does not read the m_laid record, so it is
  // right even while the layout is stale, at the cost of one climb per call.
  const SceneObject& o = *gameObject();
  if (auto* c = o.GetComponent<Canvas>(); c && c->isRootCanvas()) {
    if (c->isScreenSpace()) {
      Vector2 s = c->size();
      return AroundPivot(s, {0.5f, 0.5f});
    }
    return AroundPivot(sizeDelta, pivot);
  }
  Vector2 parentSize;
  if (SceneObject* p = ParentObject(o))
    if (auto r = UILayout::LocalRect(*p)) parentSize = {r->width, r->height};
  Vector2 size = Mul(parentSize, anchorMax - anchorMin) + sizeDelta;
  return AroundPivot(size, pivot);
}

void RectTransform::setOffsetMin(Vector2 v) {
  // Moves the lower left edges and leaves the upper right ones. With size 100, pivot 0.5 and
  // position 0 the offsets are -50 and 50; setting the minimum to -30 gives d = 20, size 80 and
  // position 10, so the offsets become -30 and 50.
  Vector2 d = v - offsetMin();
  sizeDelta -= d;
  anchoredPosition += Mul(d, Vector2{1 - pivot.x, 1 - pivot.y});
  Relayout();
}

void RectTransform::setOffsetMax(Vector2 v) {
  Vector2 d = v - offsetMax();
  // The mirror case: the size grows by d and the pivot point shifts by only d × pivot, which
  // cancels out in offsetMin and keeps the lower left edges still.
  sizeDelta += d;
  anchoredPosition += Mul(d, pivot);
  Relayout();
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
  Relayout();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Vector2 parentSize;
  if (SceneObject* p = ParentObject(*gameObject()))
    if (auto r = UILayout::LocalRect(*p)) parentSize = {r->width, r->height};
  // Solves the size formula of rect() for sizeDelta. In a parent 400 wide with anchors 0.25 and
  // 0.75 the anchors already give 200, so asking for 300 stores 100.
  if (axis == 0) sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
  else sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
  Relayout();
}

void RectTransform::Relayout() {
  if (gameObject()) UILayout::ApplySubtree(*gameObject());
}

RectTransform::RectTransform() = default;
RectTransform::~RectTransform() { Unregister(); }

void RectTransform::Unregister() {
  // Fills the gap with the last entry, so removal takes constant time but the list keeps no order.
  // When this is itself the last entry it is copied onto itself, which is why its own index is
  // reset only at the end.
  if (m_registryIndex == SIZE_MAX) return;
  RectTransform* last = g_rects.back();
  g_rects[m_registryIndex] = last;
  last->m_registryIndex = m_registryIndex;
  g_rects.pop_back();
  m_registryIndex = SIZE_MAX;
}

void RectTransform::OnEnable() {
  // Still registered if only the component was switched off and on while its object stayed active;
  // a second entry would break the one index kept per RectTransform.
  if (m_registryIndex != SIZE_MAX) return;
  m_registryIndex = g_rects.size();
  g_rects.push_back(this);
}

// Switching the component off does not take it out of the layout; its object going inactive does.
void RectTransform::OnDisable() {
  if (!gameObject()->activeInHierarchy()) Unregister();
}

void RectTransform::Awake() { UILayout::Apply(*this); }

// ---- Canvas ----

bool Canvas::isRootCanvas() const {
  for (SceneObject* p = ParentObject(*gameObject()); p; p = ParentObject(*p))
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

float Canvas::scaleFactor() const {
  if (!isRootCanvas() || !isScreenSpace()) return 1.f;
  auto* s = GetComponent<CanvasScaler>();
  float f = s ? s->ComputeScale() : 1.f;
  // Keeps the divisions in size() finite. A screen of zero width or height turns the blended scale
  // of ComputeScale into 0 or NaN, and both fail this comparison and give 1.
  return f > 1e-4f ? f : 1.f;
}

Vector2 Canvas::size() const {
  if (isRootCanvas() && isScreenSpace()) {
    float f = scaleFactor();
    // A 1920 × 1080 screen at factor 1.5 is 1280 × 720 canvas units.
    return {static_cast<float>(Screen::width()) / f, static_cast<float>(Screen::height()) / f};
  }
  auto r = UILayout::LocalRect(*gameObject());
  return r ? Vector2{r->width, r->height} : Vector2{};
}

void Canvas::ApplyRootPose() {
  if (!isRootCanvas() || !isScreenSpace()) return;
  Transform& t = transform();
  float f = scaleFactor();
  const Vector3 centre{Screen::width() * 0.5f, Screen::height() * 0.5f, 0.f};
  // Setting the pose it already has would only mark the whole UI's world poses for working out again.
  if (!t.parent() && t.localPosition() == centre && t.localRotation() == Quaternion::identity() &&
      t.localScale() == Vector3{f, f, f})
    return;
  // The test above compares local values, which equal the world pose only without a parent. A root
  // canvas under an ordinary object therefore has its pose written on each call.
  t.setPosition(centre);
  t.setRotation(Quaternion::identity());
  t.setLocalScale({f, f, f});
}

Canvas::Canvas() { ++g_canvasGeneration; }
Canvas::~Canvas() { ++g_canvasGeneration; }

void Canvas::Awake() { ApplyRootPose(); }

void Canvas::OnEnable() {
  if (auto* es = EventSystem::current()) es->AddCanvas(this);
  UILayout::ApplySubtree(*gameObject());
}

void Canvas::OnDisable() {
  if (auto* es = EventSystem::current()) es->RemoveCanvas(this);
}

void Canvas::ForceUpdateCanvases() {
  auto* es = EventSystem::current();
  g_layoutStale = false;
  if (!es) return;
  // Runs twice a frame: the list is kept, and a nested call (a layout asking again) takes its own.
  static std::vector<Canvas*> kept;
  static bool busy = false;
  std::vector<Canvas*> nested;
  std::vector<Canvas*>& canvases = busy ? nested : kept;
  const bool outer = !busy;
  busy = true;
  es->RootCanvasesInDrawOrder(canvases);
  for (Canvas* c : canvases) UILayout::ApplySubtree(*c->gameObject());
  // Emptied but with its capacity kept, so the next frame need not allocate and no canvas pointer
  // stays behind between calls.
  canvases.clear();
  if (outer) busy = false;
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
  auto* es = EventSystem::current();
  return es ? es->RootCanvasesInDrawOrder() : std::vector<Canvas*>{};
}

float CanvasScaler::ComputeScale() const {
  if (uiScaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.f;
  // Logarithms make the blend a geometric one. On a 3840 × 1080 screen with a 1920 × 1080
  // reference the width asks for 2 and the height for 1; a match of 0.5 gives 2^0.5, about 1.41,
  // rather than 1.5.
  float lw = std::log2(static_cast<float>(Screen::width()) / referenceResolution.x);
  float lh = std::log2(static_cast<float>(Screen::height()) / referenceResolution.y);
  float m = Mathf::Clamp01(matchWidthOrHeight);
  return std::exp2(lw + (lh - lw) * m);
}

// ---- layout ----

void UILayout::MarkStale() { g_layoutStale = true; }

void UILayout::EnsureUpdated() {
  if (g_layoutStale) UpdateChanged();
}

int64_t UILayout::LaidOutCount() { return g_laidOut; }

bool UILayout::Changed(const RectTransform& rt) {
  // Compares the present inputs with those of the last layout, the object's own fields first. A
  // root canvas depends only on its own rectangle, so it is settled before the tests of position
  // and parent rectangle.
  const RectTransform::Laid& l = rt.m_laid;
  if (!l.valid) return true;
  if (!Same(l.anchorMin, rt.anchorMin) || !Same(l.anchorMax, rt.anchorMax) || !Same(l.pivot, rt.pivot) ||
      !Same(l.anchoredPosition, rt.anchoredPosition) || !Same(l.sizeDelta, rt.sizeDelta))
    return true;
  const SceneObject& o = *rt.gameObject();
  if (ParentObject(o) != l.parent) return true;
  if (l.rootCanvas != nullptr || l.hadRootCanvas) {
    Canvas* c = l.rootCanvas.get();
    // The flag says there was a canvas, so an empty reference means that it is gone.
    if (!c) return true;
    Rect own = c->isScreenSpace() ? AroundPivot(c->size(), {0.5f, 0.5f}) : AroundPivot(rt.sizeDelta, rt.pivot);
    return !Same(own, l.own);
  }
  if (l.parent) {
    Vector3 lp = o.transform().localPosition();
    // Differs from what ApplyIn wrote, so other code has moved the object. z is left out because
    // the layout does not set it.
    if (!Same(lp.x, rt.m_written.x) || !Same(lp.y, rt.m_written.y)) return true;
  }
  Rect pr;
  if (l.hadParentRt) {
    const RectTransform* p = l.parentRt.get();
    if (!p) return true;
    // The parent's recorded rectangle, not a fresh one. If the parent is out of date itself, it is
    // found on its own account, and a new rectangle there brings its children along in
    // UpdateChanged.
    pr = p->m_laid.own;
  } else if (l.hadParentCanvas) {
    const Canvas* c = l.parentCanvas.get();
    if (!c || !c->isRootCanvas() || !c->isScreenSpace()) return true;
    pr = AroundPivot(c->size(), {0.5f, 0.5f});
  }
  return !Same(pr, l.parentRect);
}

void UILayout::UpdateChanged() {
  auto* es = EventSystem::current();
  static bool busy = false;
  // A canvas made or gone (or a layout asking for one inside another): every canvas, as before.
  if (!es || busy || g_canvasGeneration != g_laidCanvasGeneration) {
    // Noted before the layout runs, so a canvas made while it runs still counts as a difference at
    // the next update.
    g_laidCanvasGeneration = g_canvasGeneration;
    Canvas::ForceUpdateCanvases();
    return;
  }
  g_layoutStale = false;
  busy = true;
  static std::vector<Canvas*> roots;
  static std::vector<RectTransform*> changed;
  static std::vector<SceneObject*> path;
  static std::vector<std::pair<size_t, RectTransform*>> order;
  es->RootCanvasesInDrawOrder(roots);
  // Done for every root up front, since an unchanged canvas is not visited below although the
  // screen or its scale may have changed.
  for (Canvas* c : roots) c->ApplyRootPose();
  ++g_pass;
  changed.clear();
  // The list is completed before anything is laid out, because Lay rewrites the records that
  // Changed reads for the children.
  for (RectTransform* rt : g_rects)
    if (Changed(*rt)) changed.push_back(rt);
  // The changed objects the layout of every canvas would reach, the highest first.
  order.clear();
  for (RectTransform* rt : changed) {
    path.clear();
    size_t top = SIZE_MAX;
    Canvas* topCanvas = nullptr;
    for (SceneObject* p = rt->gameObject(); p; p = ParentObject(*p)) {
      // Overwritten by each canvas further up, so the loop ends with the highest one and its index
      // in path.
      if (auto* c = p->GetComponent<Canvas>()) top = path.size(), topCanvas = c;
      path.push_back(p);
    }
    if (!topCanvas || std::find(roots.begin(), roots.end(), topCanvas) == roots.end()) continue;
    bool reached = true;
    // The same test ApplyTree makes at each level, from the object up to its root canvas. An
    // object that fails keeps its old record and is found again once it is shown.
    for (size_t i = 0; i <= top && reached; ++i) reached = !path[i]->destroyPending() && path[i]->activeSelf();
    if (reached) order.push_back({path.size(), rt});
  }
  // path.size() counts the levels up to the scene root, so a parent always sorts before its
  // children and its new rectangle is ready when they are reached.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [depth, rt] : order) {
    if (rt->m_laidPass == g_pass) continue;  // laid out with a changed object above it
    SceneObject& o = *rt->gameObject();
    SceneObject* parent = ParentObject(o);
    const RectTransform::Laid& l = rt->m_laid;
    // The canvas lookup below can be skipped in this case: a canvas added to the object would have
    // raised the generation and led to the full layout.
    const bool sameParent = l.valid && parent == l.parent && !l.hadRootCanvas;
    if (!sameParent)
      if (Canvas* c = o.GetComponent<Canvas>(); c && c->isRootCanvas()) {
        ApplySubtree(o);
        continue;
      }
    // Children sit in this object's rectangle, whatever its position: they are laid out again
    // only when that rectangle changed (or when they changed themselves).
    const bool wasLaid = l.valid;
    // A copy, since l refers to the record that Lay is about to overwrite.
    const Rect before = l.own;
    // Under the same parent, its rectangle is the one it was last laid out with: it is unchanged,
    // or it was laid out again above (the highest first).
    Rect pr;
    bool sameLinks = false;
    if (sameParent && l.hadParentRt) {
      if (const RectTransform* p = l.parentRt.get()) pr = p->m_laid.own, sameLinks = true;
    } else if (sameParent && l.hadParentCanvas) {
      if (const Canvas* c = l.parentCanvas.get(); c && c->isRootCanvas() && c->isScreenSpace())
        pr = AroundPivot(c->size(), {0.5f, 0.5f}), sameLinks = true;
    }
    if (!sameLinks && parent)
      if (auto r = LocalRect(*parent)) pr = *r;
    Lay(*rt, pr, true, sameLinks);
    rt->m_laidPass = g_pass;
    ++g_laidOut;
    if (wasLaid && Same(before, rt->m_laid.own)) continue;
    // An object whose rectangle changed takes its whole subtree with it. ApplyTree stamps each
    // RectTransform it visits with g_pass, and those further down in order are then skipped.
    const std::optional<Rect> own = rt->m_laid.own;
    Transform& t = o.transform();
    for (int i = 0; i < t.childCount(); ++i) ApplyTree(*t.GetChild(i)->gameObject(), own);
  }
  busy = false;
}

std::optional<Rect> UILayout::LocalRect(const SceneObject& o) {
  if (auto* rt = o.GetComponent<RectTransform>()) return rt->rect();
  if (auto* c = o.GetComponent<Canvas>(); c && c->isRootCanvas() && c->isScreenSpace())
    return AroundPivot(c->size(), {0.5f, 0.5f});
  return std::nullopt;
}

bool UILayout::WorldCorners(const SceneObject& o, Vector3 corners[4]) {
  EnsureUpdated();
  auto r = LocalRect(o);
  // The corners are left unwritten here, so callers must test the result before using them.
  if (!r) return false;
  const Transform& t = o.transform();
  corners[0] = t.TransformPoint({r->xMin(), r->yMin(), 0});
  corners[1] = t.TransformPoint({r->xMin(), r->yMax(), 0});
  corners[2] = t.TransformPoint({r->xMax(), r->yMax(), 0});
  corners[3] = t.TransformPoint({r->xMax(), r->yMin(), 0});
  return true;
}

std::optional<Rect> UILayout::WorldRect(const SceneObject& o) {
  Vector3 c[4];
  if (!WorldCorners(o, c)) return std::nullopt;
  // The box encloses the four corners, so a turned object gets more than its own area: a 100 × 100
  // square at 45 degrees gives about 141 × 141.
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::fmin(x0, c[i].x);
    x1 = std::fmax(x1, c[i].x);
    y0 = std::fmin(y0, c[i].y);
    y1 = std::fmax(y1, c[i].y);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool UILayout::Contains(const SceneObject& o, Vector2 p) {
  EnsureUpdated();
  auto r = LocalRect(o);
  if (!r) return false;
  const Transform& t = o.transform();
  // Testing in local space takes rotation and scale into account. The edges count as inside, so a
  // point on the border shared by two neighbours is in both.
  Vector3 local = t.InverseTransformPoint({p.x, p.y, t.position().z});
  return local.x >= r->xMin() && local.x <= r->xMax() && local.y >= r->yMin() && local.y <= r->yMax();
}

Canvas* UILayout::RootCanvasOf(const SceneObject& o) {
  Canvas* found = nullptr;
  // Climbs on after a hit, so the highest canvas wins and a nested one is passed over.
  for (const SceneObject* p = &o; p; p = ParentObject(*p))
    if (auto* c = p->GetComponent<Canvas>()) found = c;
  return found;
}

void UILayout::Apply(RectTransform& rt) {
  // Lays out this one object and not its children. That is enough after a pure move, since
  // children are placed relative to it; ScrollRect relies on this.
  SceneObject& o = *rt.gameObject();
  if (auto* c = o.GetComponent<Canvas>(); c && c->isRootCanvas()) return;  // the canvas places itself
  SceneObject* parent = ParentObject(o);
  if (!parent) return;
  Rect pr;
  if (auto r = LocalRect(*parent)) pr = *r;
  Lay(rt, pr, true, false);
}

void UILayout::Lay(RectTransform& rt, const Rect& pr, bool place, bool sameLinks) {
  SceneObject& o = *rt.gameObject();
  SceneObject* p = ParentObject(o);
  // Must come before the fields are recorded: ApplyIn may add an outside move to anchoredPosition,
  // and recording the old value would make the object look changed at the next check.
  if (p && place) ApplyIn(rt, pr);
  RectTransform::Laid& l = rt.m_laid;
  l.valid = true;
  l.anchorMin = rt.anchorMin;
  l.anchorMax = rt.anchorMax;
  l.pivot = rt.pivot;
  l.anchoredPosition = rt.anchoredPosition;
  l.sizeDelta = rt.sizeDelta;
  l.parent = p;
  l.parentRect = pr;
  if (sameLinks) {
    // A parent 400 × 300 with anchors (0, 0) to (1, 0) and sizeDelta (-20, 50) gives 380 × 50. The
    // recorded links still hold here, which saves looking up the parent's components.
    l.own = AroundPivot(Mul({pr.width, pr.height}, rt.anchorMax - rt.anchorMin) + rt.sizeDelta, rt.pivot);
    return;
  }
  RectTransform* prt = p ? p->GetComponent<RectTransform>() : nullptr;
  l.parentRt = prt;
  // Kept beside the reference to tell a parent that had no RectTransform from one whose
  // RectTransform has since been destroyed.
  l.hadParentRt = prt != nullptr;
  Canvas* pc = nullptr;
  if (p && !prt)
    if (auto* c = p->GetComponent<Canvas>(); c && c->isRootCanvas() && c->isScreenSpace()) pc = c;
  l.parentCanvas = pc;
  l.hadParentCanvas = pc != nullptr;
  l.rootCanvas = nullptr;
  l.hadRootCanvas = false;
  l.own = AroundPivot(Mul({pr.width, pr.height}, rt.anchorMax - rt.anchorMin) + rt.sizeDelta, rt.pivot);
}

void UILayout::ApplyIn(RectTransform& rt, const Rect& pr) {
  Transform& t = rt.transform();
  Vector3 lp = t.localPosition();
  // If the layout wrote x = 10 and game code moved the object to 25, anchoredPosition.x grows by
  // 15 and the sum below comes to 25 again. Before the first write there is nothing to compare
  // with, so the starting position does not count as a move.
  if (rt.m_hasWritten && (lp.x != rt.m_written.x || lp.y != rt.m_written.y))
    rt.anchoredPosition += Vector2{lp.x - rt.m_written.x, lp.y - rt.m_written.y};
  Vector2 anchor = LerpV(rt.anchorMin, rt.anchorMax, rt.pivot);
  // In a parent rectangle from (-200, -150) with size 400 × 300, both anchors at (0, 1) and
  // anchoredPosition (10, -10) give (-190, 140), just inside the upper left corner.
  Vector2 pos = Vector2{pr.x, pr.y} + Mul({pr.width, pr.height}, anchor) + rt.anchoredPosition;
  t.setLocalPosition({pos.x, pos.y, lp.z});
  rt.m_written = pos;
  rt.m_hasWritten = true;
}

void UILayout::ApplySubtree(SceneObject& o) {
  std::optional<Rect> parentRect;
  if (SceneObject* p = ParentObject(o)) parentRect = LocalRect(*p);
  ApplyTree(o, parentRect);
}

void UILayout::ApplyTree(SceneObject& o, const std::optional<Rect>& parentRect) {
  // Hidden parts (pooled numbers and plates, closed panels) are laid out by the first pass after
  // they are shown, which comes before anything draws or hit-tests them.
  if (o.destroyPending() || !o.activeSelf()) return;
  // Each rectangle is worked out once here from its parent's, which is handed down, rather than
  // by rect() asking every parent up the tree again for every element.
  std::optional<Rect> own;
  Canvas* canvas = o.GetComponent<Canvas>();
  RectTransform* rt = o.GetComponent<RectTransform>();
  if (canvas && canvas->isRootCanvas()) {
    canvas->ApplyRootPose();
    if (canvas->isScreenSpace()) own = AroundPivot(canvas->size(), {0.5f, 0.5f});
    else if (rt) own = AroundPivot(rt->sizeDelta, rt->pivot);
    if (rt) {
      Lay(*rt, Rect{}, false, false);  // the canvas places itself
      rt->m_laid.rootCanvas = canvas;
      rt->m_laid.hadRootCanvas = true;
      // Replaces the rectangle Lay worked out from an empty parent with the canvas's own, which is
      // the one the children are placed in.
      rt->m_laid.own = own ? *own : Rect{};
    }
  } else if (rt) {
    Lay(*rt, parentRect ? *parentRect : Rect{}, true, false);
    own = rt->m_laid.own;
  }
  if (rt) {
    rt->m_laidPass = g_pass;
    ++g_laidOut;
  }
  Transform& t = o.transform();
  // For an object with neither a RectTransform nor a root canvas own is still empty, so its
  // children are placed around its origin and sized by sizeDelta alone.
  for (int i = 0; i < t.childCount(); ++i) ApplyTree(*t.GetChild(i)->gameObject(), own);
}

}  // namespace engine
