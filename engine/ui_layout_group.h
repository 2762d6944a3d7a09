#pragma once
// Layout groups: a container that places its children in a row, a column or a grid, so rows of
// slots, cards and labels are laid out by the engine rather than by hand-placed coordinates, and
// a fitter that sizes the container to what its group needs.
//
// A group places its active children that have a RectTransform and no LayoutElement with
// ignoreLayout, in sibling order, inside its own rectangle less the padding, from the top left.
// A child's size is its LayoutElement's preferred size where one is set, else its current size;
// a group that controls the child's size along an axis sets it (filling the cross axis, or
// sharing out the free length by flexible size along the axis). What is left over is placed by
// childAlignment (a TextAnchor: 0..8, rows top to bottom, columns left to right).
//
// Children get top-left anchors; their pivot is kept. The group lays out again when its own size
// or its children's set changes (checked once a frame), when SetDirty is called, and at once
// through LayoutRebuilder::ForceRebuildLayoutImmediate.
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class RectTransform;

// Overrides what a group takes for a child. Negative values are unset.
class LayoutElement : public Component {
 public:
  bool ignoreLayout = false;
  float preferredWidth = -1.f;
  float preferredHeight = -1.f;
  float flexibleWidth = -1.f;
  float flexibleHeight = -1.f;
};

class LayoutGroup : public Component {
 public:
  float paddingLeft = 0.f;
  float paddingRight = 0.f;
  float paddingTop = 0.f;
  float paddingBottom = 0.f;
  int childAlignment = 0;  // TextAnchor, upper left by default

  // Lays the children out now (and sizes this object first when a ContentSizeFitter asks).
  void Rebuild();
  void SetDirty() { m_dirty = true; }
  // The size the children need with the padding, along x and y.
  virtual Vector2 PreferredSize() const = 0;

  void OnEnable() override { m_dirty = true; }
  void LateUpdate() override;

 protected:
  // Places the children inside `area` (this object's local rectangle less the padding).
  virtual void Place(const Rect& area) = 0;
  // The children the group places, in sibling order.
  std::vector<RectTransform*> LaidOutChildren() const;
  // A child's size as the group takes it (preferred where set, else current).
  static Vector2 ChildSize(const RectTransform& child);
  static float Flexible(const RectTransform& child, int axis);
  // Puts a child's rectangle with its top-left corner at `topLeft` (area coordinates: x right,
  // y down from the area's top left) with the given size.
  void PutChild(RectTransform& child, const Rect& area, Vector2 topLeft, Vector2 size) const;
  // Where a block of `used` size starts inside `free` along an axis, by the alignment.
  float AlignOffset(int axis, float free) const;

 private:
  size_t Signature() const;
  bool m_dirty = true;
  size_t m_signature = 0;
};

// Children side by side (horizontal) or one under the other (vertical).
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0.f;
  bool childControlWidth = false;   // set the children's widths
  bool childControlHeight = false;  // set the children's heights
  bool childForceExpandWidth = false;   // share out free length along the axis to every child
  bool childForceExpandHeight = false;

  Vector2 PreferredSize() const override;

 protected:
  explicit HorizontalOrVerticalLayoutGroup(int axis) : m_axis(axis) {}
  void Place(const Rect& area) override;

 private:
  int m_axis;  // 0 horizontal, 1 vertical
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(0) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(1) {}
};

enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
enum class GridAxis { Horizontal = 0, Vertical = 1 };  // which way the cells fill first

// Cells of one size in rows and columns, filled from the top left.
class GridLayoutGroup : public LayoutGroup {
 public:
  Vector2 cellSize{100.f, 100.f};
  Vector2 spacing;
  GridAxis startAxis = GridAxis::Horizontal;
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;

  // Columns and rows for `count` children in a rectangle `width` wide (and `height` high).
  void GridShape(int count, float width, float height, int& columns, int& rows) const;
  Vector2 PreferredSize() const override;

 protected:
  void Place(const Rect& area) override;
};

enum class FitMode { Unconstrained = 0, PreferredSize = 2 };

// Sizes its object to the preferred size of the layout group on it, along the axes asked for.
class ContentSizeFitter : public Component {
 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

struct LayoutRebuilder {
  // Lays out every group in the subtree, innermost first, so fitted children have their size
  // before their parents place them.
  static void ForceRebuildLayoutImmediate(RectTransform& root);
};

}  // namespace engine
