#include "engine/ui_rect.h"

#include <cmath>

#include "engine/screen.h"
#include "engine/ui_event_system.h"
#include "engine/world.h"

namespace engine {
namespace {

bool g_layoutStale = false;

SceneObject* ParentObject(const SceneObject& o) {
  Transform* p = o.transform().parent();
  return p ? p->gameObject() : nullptr;
}

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
Vector2 LerpV(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

Rect AroundPivot(Vector2 size, Vector2 pivot) { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

}  // namespace

// ---- RectTransform ----

Rect RectTransform::rect() const {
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
  Vector2 d = v - offsetMin();
  sizeDelta -= d;
  anchoredPosition += Mul(d, Vector2{1 - pivot.x, 1 - pivot.y});
  Relayout();
}

void RectTransform::setOffsetMax(Vector2 v) {
  Vector2 d = v - offsetMax();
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
  if (axis == 0) sizeDelta.x = size - parentSize.x * (anchorMax.x - anchorMin.x);
  else sizeDelta.y = size - parentSize.y * (anchorMax.y - anchorMin.y);
  Relayout();
}

void RectTransform::Relayout() {
  if (gameObject()) UILayout::ApplySubtree(*gameObject());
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
  return f > 1e-4f ? f : 1.f;
}

Vector2 Canvas::size() const {
  if (isRootCanvas() && isScreenSpace()) {
    float f = scaleFactor();
    return {static_cast<float>(Screen::width()) / f, static_cast<float>(Screen::height()) / f};
  }
  auto r = UILayout::LocalRect(*gameObject());
  return r ? Vector2{r->width, r->height} : Vector2{};
}

void Canvas::ApplyRootPose() {
  if (!isRootCanvas() || !isScreenSpace()) return;
  Transform& t = transform();
  float f = scaleFactor();
  t.setPosition({Screen::width() * 0.5f, Screen::height() * 0.5f, 0.f});
  t.setRotation(Quaternion::identity());
  t.setLocalScale({f, f, f});
}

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
  float lw = std::log2(static_cast<float>(Screen::width()) / referenceResolution.x);
  float lh = std::log2(static_cast<float>(Screen::height()) / referenceResolution.y);
  float m = Mathf::Clamp01(matchWidthOrHeight);
  return std::exp2(lw + (lh - lw) * m);
}

// ---- layout ----

void UILayout::MarkStale() { g_layoutStale = true; }

void UILayout::EnsureUpdated() {
  if (g_layoutStale) Canvas::ForceUpdateCanvases();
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
  Vector3 local = t.InverseTransformPoint({p.x, p.y, t.position().z});
  return local.x >= r->xMin() && local.x <= r->xMax() && local.y >= r->yMin() && local.y <= r->yMax();
}

Canvas* UILayout::RootCanvasOf(const SceneObject& o) {
  Canvas* found = nullptr;
  for (const SceneObject* p = &o; p; p = ParentObject(*p))
    if (auto* c = p->GetComponent<Canvas>()) found = c;
  return found;
}

void UILayout::Apply(RectTransform& rt) {
  SceneObject& o = *rt.gameObject();
  if (auto* c = o.GetComponent<Canvas>(); c && c->isRootCanvas()) return;  // the canvas places itself
  SceneObject* parent = ParentObject(o);
  if (!parent) return;
  Rect pr;
  if (auto r = LocalRect(*parent)) pr = *r;
  ApplyIn(rt, pr);
}

void UILayout::ApplyIn(RectTransform& rt, const Rect& pr) {
  Transform& t = rt.transform();
  Vector3 lp = t.localPosition();
  if (rt.m_hasWritten && (lp.x != rt.m_written.x || lp.y != rt.m_written.y))
    rt.anchoredPosition += Vector2{lp.x - rt.m_written.x, lp.y - rt.m_written.y};
  Vector2 anchor = LerpV(rt.anchorMin, rt.anchorMax, rt.pivot);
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
  } else if (rt) {
    const Rect pr = parentRect ? *parentRect : Rect{};
    if (ParentObject(o)) ApplyIn(*rt, pr);
    own = AroundPivot(Mul({pr.width, pr.height}, rt->anchorMax - rt->anchorMin) + rt->sizeDelta, rt->pivot);
  }
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) ApplyTree(*t.GetChild(i)->gameObject(), own);
}

}  // namespace engine
