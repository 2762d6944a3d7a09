#pragma once
// UI layout: canvases and rectangles.
//
// Coordinates: a screen-space canvas places its objects in screen pixels, origin at the bottom
// left, y up (the convention of camera screen points and pointer positions). The root canvas
// object is driven: it sits at the screen centre, scaled by its CanvasScaler, and its rectangle is
// the screen in canvas units. So `transform().position()` of any object under it reads in screen
// pixels, and setting it moves the object there.
//
// A RectTransform lays its object out inside the parent's rectangle by anchors:
//   size          = parent size × (anchorMax − anchorMin) + sizeDelta
//   pivot point   = parent rect min + parent size × lerp(anchorMin, anchorMax, pivot) + anchoredPosition
//   local rect    = (−pivot × size, size), around the pivot point
// The layout writes the transform's local position (x, y; z is kept). When game code moves the
// transform itself (setPosition, SetParent keeping the world pose), the next layout adopts the
// move into anchoredPosition, so both ways of placing an object agree.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine {

class Canvas;

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100.f, 100.f};

  // Setters lay out this object and its children at once.
  void setAnchorMin(Vector2 v) { anchorMin = v; Relayout(); }
  void setAnchorMax(Vector2 v) { anchorMax = v; Relayout(); }
  void setPivot(Vector2 v) { pivot = v; Relayout(); }
  void setAnchoredPosition(Vector2 v) { anchoredPosition = v; Relayout(); }
  void setSizeDelta(Vector2 v) { sizeDelta = v; Relayout(); }
  // Edges relative to the anchors (lower left and upper right), as offsets.
  Vector2 offsetMin() const { return anchoredPosition - Vector2{sizeDelta.x * pivot.x, sizeDelta.y * pivot.y}; }
  Vector2 offsetMax() const {
    return anchoredPosition + Vector2{sizeDelta.x * (1 - pivot.x), sizeDelta.y * (1 - pivot.y)};
  }
  void setOffsetMin(Vector2 v);
  void setOffsetMax(Vector2 v);
  // Anchors 0..1 with zero offsets: fills the parent.
  void Stretch();
  // Keeps the anchors and sets the size the rectangle ends up with along the axis.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // The rectangle in the object's own local space (around its pivot), in canvas units.
  Rect rect() const;
  // Applies the layout to this object and everything below it now.
  void Relayout();

  RectTransform();
  ~RectTransform() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Unregister();
  friend struct UILayout;
  Vector2 m_written;
  bool m_hasWritten = false;
  // What this object's last layout used and made. A read of the layout lays out again only the
  // objects where one of these differs now, with everything below them.
  struct Laid {
    bool valid = false;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    const SceneObject* parent = nullptr;
    Rect parentRect;               // the rectangle it was placed in, from one of:
    Ref<RectTransform> parentRt;   //   the parent's rectangle
    Ref<Canvas> parentCanvas;      //   the parent screen canvas's (a canvas object without a RectTransform)
    Ref<Canvas> rootCanvas;        // this object is a root canvas: its rectangle is the canvas's
    bool hadParentRt = false, hadParentCanvas = false, hadRootCanvas = false;
    Rect own;                      // its own rectangle, which its children were placed in
  } m_laid;
  size_t m_registryIndex = SIZE_MAX;  // in the list of those on active objects
  uint32_t m_laidPass = 0;  // the last incremental layout that laid it out
};

enum class CanvasRenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// A root canvas (one without a canvas above it) draws its subtree; canvases nested inside another
// are drawn with it in hierarchy order. Overlay canvases draw above camera canvases; within a
// mode the higher sortingOrder draws on top, equal orders in the order they were enabled. A camera canvas is
// laid out and hit like an overlay one (it only draws behind overlays). A world-space canvas keeps
// its own pose, takes its size from its RectTransform and is not hit by pointers.
class Canvas : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;

  bool isRootCanvas() const;
  bool isScreenSpace() const { return renderMode != CanvasRenderMode::WorldSpace; }
  // Canvas units per screen pixel, from a CanvasScaler on the same object (1 without one).
  float scaleFactor() const;
  // Size in canvas units: the screen divided by the scale factor for screen-space roots.
  Vector2 size() const;

  Canvas();
  ~Canvas() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Lays out every canvas now. The engine marks the layout stale before and after the frame's
  // updates; whatever reads the result (drawing, hit tests, world rectangles) lays it out first,
  // so a headless frame lays out nothing.
  static void ForceUpdateCanvases();
  // Root canvases in drawing order, bottom first.
  static std::vector<Canvas*> RootCanvasesInDrawOrder();
  void ApplyRootPose();
};

// Scales a screen-space canvas with the screen: with a reference resolution the canvas keeps that
// many units, blending between matching the width (0) and the height (1) on a log scale.
enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
class CanvasScaler : public Component {
 public:
  CanvasScaleMode uiScaleMode = CanvasScaleMode::ConstantPixelSize;
  float scaleFactor = 1.f;  // constant-pixel mode
  Vector2 referenceResolution{1920.f, 1080.f};
  float matchWidthOrHeight = 0.f;

  float ComputeScale() const;
};

// Fades and blocks a subtree: alpha multiplies into every graphic below; interactable false
// disables the widgets below; blocksRaycasts false lets pointers through the whole subtree.
class CanvasGroup : public Component {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// Clips its subtree to its own rectangle: drawing is cut there and pointers outside it miss.
class RectMask2D : public Component {};

struct UILayout {
  // The object's rectangle in its local space: a screen-space root canvas's own, a RectTransform's,
  // none for other objects (they have no extent).
  static std::optional<Rect> LocalRect(const SceneObject& o);
  // The four corners in world space (screen pixels under a screen-space canvas): lower left,
  // upper left, upper right, lower right.
  static bool WorldCorners(const SceneObject& o, Vector3 corners[4]);
  // Screen-aligned bounds of the world corners.
  static std::optional<Rect> WorldRect(const SceneObject& o);
  // Whether a world point (x, y at the object's depth) is inside the object's rectangle.
  static bool Contains(const SceneObject& o, Vector2 worldPoint);
  // The canvas the object is drawn with (nearest root canvas above or on it), if any.
  static Canvas* RootCanvasOf(const SceneObject& o);

  static void Apply(RectTransform& rt);
  static void ApplySubtree(SceneObject& o);
  // The layout's positions may be out of date (fields changed, the frame went on): the next read
  // through EnsureUpdated lays out again what changed since it was last laid out. An object is
  // laid out again when one of its fields, its local position, its parent or the rectangle it
  // sits in differs from its last layout, and its children with it when its own rectangle came
  // out different (a layout group or size fitter that resizes a parent changes that rectangle for
  // the children). A canvas made or destroyed lays out every canvas, a screen-space canvas whose
  // size changed its whole tree; hidden subtrees wait until shown.
  static void MarkStale();
  static void EnsureUpdated();
  // Objects laid out so far (each visit of the layout to a RectTransform's object counts).
  static int64_t LaidOutCount();

 private:
  // Places rt inside its parent's rectangle pr.
  static void ApplyIn(RectTransform& rt, const Rect& pr);
  // Lays out o and its subtree; parentRect is the rectangle of o's parent (none: no extent).
  static void ApplyTree(SceneObject& o, const std::optional<Rect>& parentRect);
  // Places rt in pr (when `place` and it has a parent) and keeps what the layout used;
  // `sameLinks`: where pr came from is what the last layout found.
  static void Lay(RectTransform& rt, const Rect& pr, bool place, bool sameLinks);
  // Whether rt's last layout is out of date.
  static bool Changed(const RectTransform& rt);
  // Lays out again the objects whose layout is out of date, under the canvases being drawn.
  static void UpdateChanged();
};

}  // namespace engine
