/*
 * Computes positions and sizes for the children of row, column and grid containers and writes them
 * into the children's RectTransforms. Work starts in LateUpdate, when a group is dirty or its
 * signature has changed, or in a forced rebuild of a subtree. Both lead to Rebuild, which fits the
 * container, hands the padded area to the subclass's Place and then stores a fresh signature.
 * Place works in coordinates running right and down from the area's top left, and PutChild turns
 * these into anchored positions. The registrations at the end name the fields of each component.
 */
#include "engine/ui_layout_group.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/type_registry.h"
#include "engine/ui_rect.h"

namespace engine {

namespace {

float Axis(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// The running hash feeds into each step, so the order of the values counts: the same children in
// another sibling order give a different signature.
void HashMix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
void HashMix(size_t& h, float v) { HashMix(h, std::hash<float>{}(v)); }

}  // namespace

// ---- LayoutGroup ----

std::vector<RectTransform*> LayoutGroup::LaidOutChildren() const {
  std::vector<RectTransform*> out;
  const Transform& t = gameObject()->transform();
  for (int i = 0; i < t.childCount(); ++i) {
    SceneObject* c = t.GetChild(i)->gameObject();
    // This tests the child's own switch, not that of its parents, so a group inside a hidden panel
    // can still be laid out before the panel is shown.
    if (!c->activeSelf()) continue;
    auto* rt = c->GetComponent<RectTransform>();
    if (!rt) continue;
    if (auto* le = c->GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
    out.push_back(rt);
  }
  return out;
}

// Each axis is overridden on its own, so a child may have a preferred width and keep its current
// height. Zero counts as set; only negative values fall back to the current rectangle.
Vector2 LayoutGroup::ChildSize(const RectTransform& child) {
  Vector2 size{child.rect().width, child.rect().height};
  if (auto* le = child.GetComponent<LayoutElement>()) {
    if (le->preferredWidth >= 0.f) size.x = le->preferredWidth;
    if (le->preferredHeight >= 0.f) size.y = le->preferredHeight;
  }
  return size;
}

// A missing LayoutElement and a negative (unset) value both come out as 0, so callers can add the
// results up as weights without checking them.
float LayoutGroup::Flexible(const RectTransform& child, int axis) {
  auto* le = child.GetComponent<LayoutElement>();
  if (!le) return 0.f;
  return std::max(0.f, axis == 0 ? le->flexibleWidth : le->flexibleHeight);
}

// Both anchors sit on the parent's top left corner, so sizeDelta is the size itself and the
// position is that of the pivot. Anchored y rises upwards while the area's y runs down, hence the
// minus signs. Example: a 100 x 40 child with a centred pivot and its corner at x 10, y 20 gets
// the position (60, -40).
void LayoutGroup::PutChild(RectTransform& child, const Rect& area, Vector2 topLeft, Vector2 size) const {
  const float x = area.x + topLeft.x, y = area.y + topLeft.y;
  child.anchorMin = child.anchorMax = {0.f, 1.f};
  child.sizeDelta = size;
  child.anchoredPosition = {x + child.pivot.x * size.x, -y - (1.f - child.pivot.y) * size.y};
}

// Splits the anchor number into a column (a % 3) and a row (a / 3), each 0, 1 or 2 halves of the
// free length. Example: alignment 5 is column 2, row 1, so 100 free gives an offset of 100 along x
// and 50 along y. A negative free length gives a negative offset, which lets an oversized child
// overhang the area.
float LayoutGroup::AlignOffset(int axis, float free) const {
  const int a = std::clamp(childAlignment, 0, 8);
  const int step = axis == 0 ? a % 3 : a / 3;
  return free * 0.5f * static_cast<float>(step);
}

// Covers the group's own size and the identity, order and size of its children. Padding, spacing,
// alignment and flexible sizes are not part of it, so code that changes those must call SetDirty
// to get a new layout.
size_t LayoutGroup::Signature() const {
  size_t h = 0;
  if (auto* rt = GetComponent<RectTransform>()) {
    HashMix(h, rt->rect().width);
    HashMix(h, rt->rect().height);
  }
  for (RectTransform* c : LaidOutChildren()) {
    HashMix(h, static_cast<size_t>(c->gameObject()->GetInstanceID()));
    const Vector2 s = ChildSize(*c);
    HashMix(h, s.x);
    HashMix(h, s.y);
  }
  return h;
}

void LayoutGroup::Rebuild() {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  // Fitting comes before the rectangle is read below, because Place must work with the fitted
  // size. Both preferred lengths are taken before either axis is resized.
  if (auto* fit = GetComponent<ContentSizeFitter>()) {
    const Vector2 pref = PreferredSize();
    if (fit->horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(0, pref.x);
    if (fit->verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(1, pref.y);
  }
  const Rect r = rt->rect();
  // Local area with x and y measured from the top left corner; padding larger than the rectangle
  // leaves a length of 0, not a negative one.
  const Rect area(paddingLeft, paddingTop, std::max(0.f, r.width - paddingLeft - paddingRight),
                  std::max(0.f, r.height - paddingTop - paddingBottom));
  Place(area);
  rt->Relayout();
  m_dirty = false;
  // Taken last because Place may itself change the children's sizes; a signature from before it
  // would differ on the next frame and cause another rebuild.
  m_signature = Signature();
}

void LayoutGroup::LateUpdate() {
  if (m_dirty || Signature() != m_signature) Rebuild();
}

// ---- HorizontalOrVerticalLayoutGroup ----

Vector2 HorizontalOrVerticalLayoutGroup::PreferredSize() const {
  const int a = m_axis, c = 1 - m_axis;
  float along = 0.f, cross = 0.f;
  const auto children = LaidOutChildren();
  for (RectTransform* child : children) {
    const Vector2 s = ChildSize(*child);
    along += Axis(s, a);
    cross = std::max(cross, Axis(s, c));
  }
  // The size is unsigned, so subtracting 1 from an empty list would wrap round to a huge number.
  if (!children.empty()) along += spacing * static_cast<float>(children.size() - 1);
  Vector2 out;
  SetAxis(out, a, along + (a == 0 ? paddingLeft + paddingRight : paddingTop + paddingBottom));
  SetAxis(out, c, cross + (c == 0 ? paddingLeft + paddingRight : paddingTop + paddingBottom));
  return out;
}

// Gives each child a slot along the axis, widens the slots by the free length, then places each
// child in its slot. The slots, not the child sizes, advance the position.
void HorizontalOrVerticalLayoutGroup::Place(const Rect& area) {
  const int a = m_axis, c = 1 - m_axis;
  const bool controlAlong = a == 0 ? childControlWidth : childControlHeight;
  const bool controlCross = c == 0 ? childControlWidth : childControlHeight;
  const bool expandAlong = a == 0 ? childForceExpandWidth : childForceExpandHeight;
  const float areaAlong = a == 0 ? area.width : area.height;
  const float areaCross = c == 0 ? area.width : area.height;
  const auto children = LaidOutChildren();
  if (children.empty()) return;

  std::vector<Vector2> sizes;
  std::vector<float> slots;
  float used = spacing * static_cast<float>(children.size() - 1);
  float weights = 0.f;
  for (RectTransform* child : children) {
    sizes.push_back(ChildSize(*child));
    slots.push_back(Axis(sizes.back(), a));
    used += slots.back();
    // Forced expansion gives each child a weight of at least 1, so children without flexible sizes
    // share equally. The same formula must be used when the shares are handed out below, or they
    // would not add up to the free length.
    weights += expandAlong ? std::max(1.f, Flexible(*child, a)) : Flexible(*child, a);
  }
  float free = areaAlong - used;
  // Free length goes to the flexible children (to every child when forced), as extra slot room.
  if (free > 0.f && weights > 0.f) {
    // Example: an area of 300 with children of 50 and 70 and spacing 10 leaves 170 free. With
    // equal weights the slots become 135 and 155, which fill the area together with the gap.
    for (size_t i = 0; i < children.size(); ++i) {
      const float w = expandAlong ? std::max(1.f, Flexible(*children[i], a)) : Flexible(*children[i], a);
      slots[i] += free * w / weights;
    }
    free = 0.f;
  }
  // When the children need more than the area, the row starts at the near edge and runs over the
  // far one, whatever the alignment.
  float pos = AlignOffset(a, std::max(0.f, free));
  for (size_t i = 0; i < children.size(); ++i) {
    Vector2 size = sizes[i];
    float inSlot = 0.f;
    // A controlled child takes the whole slot; otherwise it keeps its size and is aligned within
    // the slot. Example: a 50 wide child centred in a slot of 135 starts 42.5 into it.
    if (controlAlong) SetAxis(size, a, slots[i]);
    else inSlot = AlignOffset(a, slots[i] - Axis(size, a));
    float crossAt = 0.f;
    if (controlCross) SetAxis(size, c, areaCross);
    else crossAt = AlignOffset(c, areaCross - Axis(size, c));
    Vector2 topLeft;
    SetAxis(topLeft, a, pos + inSlot);
    SetAxis(topLeft, c, crossAt);
    PutChild(*children[i], area, topLeft, size);
    pos += slots[i] + spacing;
  }
}

// ---- GridLayoutGroup ----

void GridLayoutGroup::GridShape(int count, float width, float height, int& columns, int& rows) const {
  // A run of n cells has only n - 1 gaps, so one gap is added to the length before dividing: 320
  // with cells of 100 and gaps of 10 gives 330 / 110 = 3. The small addition keeps rounding from
  // losing a cell that just fits, and the result is at least 1 even for a negative length.
  auto fit = [](float length, float cell, float gap) {
    return std::max(1, static_cast<int>(std::floor((length + gap + 0.001f) / std::max(1e-3f, cell + gap))));
  };
  // Division rounded up: 7 children with 3 across need 3 lines.
  auto lines = [count](int across) { return count <= 0 ? 0 : (count + across - 1) / across; };
  const int n = std::max(1, constraintCount);
  if (constraint == GridConstraint::FixedColumnCount) {
    columns = n;
    rows = lines(columns);
  } else if (constraint == GridConstraint::FixedRowCount) {
    rows = n;
    columns = lines(rows);
  } else if (startAxis == GridAxis::Horizontal) {
    // Capped by the child count, so that two children in a wide area make two columns and can be
    // aligned as a block.
    columns = std::min(std::max(1, count), fit(width, cellSize.x, spacing.x));
    rows = lines(columns);
  } else {
    rows = std::min(std::max(1, count), fit(height, cellSize.y, spacing.y));
    columns = lines(rows);
  }
}

Vector2 GridLayoutGroup::PreferredSize() const {
  const auto* rt = GetComponent<RectTransform>();
  const Rect r = rt ? rt->rect() : Rect{};
  int columns = 1, rows = 0;
  GridShape(static_cast<int>(LaidOutChildren().size()), r.width - paddingLeft - paddingRight,
            r.height - paddingTop - paddingBottom, columns, rows);
  // No lines take no room; without the test, zero lines would give minus one gap.
  auto block = [](int n, float cell, float gap) { return n <= 0 ? 0.f : static_cast<float>(n) * cell + static_cast<float>(n - 1) * gap; };
  return {paddingLeft + paddingRight + block(columns, cellSize.x, spacing.x),
          paddingTop + paddingBottom + block(rows, cellSize.y, spacing.y)};
}

void GridLayoutGroup::Place(const Rect& area) {
  const auto children = LaidOutChildren();
  const int count = static_cast<int>(children.size());
  if (count == 0) return;
  int columns = 1, rows = 1;
  GridShape(count, area.width, area.height, columns, rows);
  // A fixed count may leave fewer lines in use than it names.
  const int usedColumns = startAxis == GridAxis::Horizontal ? std::min(columns, count) : columns;
  const int usedRows = startAxis == GridAxis::Vertical ? std::min(rows, count) : rows;
  const float blockW = static_cast<float>(usedColumns) * cellSize.x + static_cast<float>(usedColumns - 1) * spacing.x;
  const float blockH = static_cast<float>(usedRows) * cellSize.y + static_cast<float>(usedRows - 1) * spacing.y;
  const float x0 = AlignOffset(0, std::max(0.f, area.width - blockW));
  const float y0 = AlignOffset(1, std::max(0.f, area.height - blockH));
  for (int i = 0; i < count; ++i) {
    // Example with 3 columns filled row by row: child 4 lands in column 1, row 1. Filled column by
    // column with 2 rows, it lands in column 2, row 0.
    const int col = startAxis == GridAxis::Horizontal ? i % columns : i / rows;
    const int row = startAxis == GridAxis::Horizontal ? i / columns : i % rows;
    PutChild(*children[static_cast<size_t>(i)], area,
             {x0 + static_cast<float>(col) * (cellSize.x + spacing.x), y0 + static_cast<float>(row) * (cellSize.y + spacing.y)},
             cellSize);
  }
}

// ---- LayoutRebuilder ----

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
  // Children are visited before the object's own groups, since a parent reads its children's sizes
  // while placing them. Disabled groups are skipped, but their subtrees are still visited.
  std::function<void(SceneObject&)> visit = [&](SceneObject& o) {
    Transform& t = o.transform();
    for (int i = 0; i < t.childCount(); ++i) visit(*t.GetChild(i)->gameObject());
    for (const auto& c : o.components())
      if (auto* g = dynamic_cast<LayoutGroup*>(c.get()); g && g->enabled()) g->Rebuild();
  };
  visit(*root.gameObject());
}

ENGINE_REGISTER_COMPONENT(LayoutElement) {
  t.Field("ignoreLayout", &LayoutElement::ignoreLayout);
  t.Field("preferredWidth", &LayoutElement::preferredWidth).Field("preferredHeight", &LayoutElement::preferredHeight);
  t.Field("flexibleWidth", &LayoutElement::flexibleWidth).Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

namespace {
// The shared fields are registered through each concrete type, so a field added to LayoutGroup
// needs a line here to be registered for all three groups.
template <typename T>
void GroupFields(TypeInfo& t) {
  t.Field("paddingLeft", &T::paddingLeft).Field("paddingRight", &T::paddingRight);
  t.Field("paddingTop", &T::paddingTop).Field("paddingBottom", &T::paddingBottom);
  t.Field("childAlignment", &T::childAlignment);
}
template <typename T>
void LineFields(TypeInfo& t) {
  GroupFields<T>(t);
  t.Field("spacing", &T::spacing);
  t.Field("childControlWidth", &T::childControlWidth).Field("childControlHeight", &T::childControlHeight);
  t.Field("childForceExpandWidth", &T::childForceExpandWidth).Field("childForceExpandHeight", &T::childForceExpandHeight);
}
}  // namespace

ENGINE_REGISTER_COMPONENT(HorizontalLayoutGroup) { LineFields<HorizontalLayoutGroup>(t); }
ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup) { LineFields<VerticalLayoutGroup>(t); }
ENGINE_REGISTER_COMPONENT(GridLayoutGroup) {
  GroupFields<GridLayoutGroup>(t);
  t.Field("cellSize", &GridLayoutGroup::cellSize).Field("spacing", &GridLayoutGroup::spacing);
  t.Field("startAxis", &GridLayoutGroup::startAxis).Field("constraint", &GridLayoutGroup::constraint);
  t.Field("constraintCount", &GridLayoutGroup::constraintCount);
}
ENGINE_REGISTER_COMPONENT(ContentSizeFitter) {
  t.Field("horizontalFit", &ContentSizeFitter::horizontalFit).Field("verticalFit", &ContentSizeFitter::verticalFit);
}

}  // namespace engine
