/*
 * Keeps row objects only for the lines that overlap the scroll view and reuses them as the list
 * moves. Measure asks the source for the count and sizes and turns them into line offsets, which
 * stay in use until ReloadData. Refresh runs each LateUpdate: it compares the offsets with the
 * scroll position, returns rows that left to the pool, and asks the source for the missing ones.
 * The source normally calls back into the view's GetCellView, which takes from that pool before
 * making a copy.
 */
#include "engine/ui_list.h"

#include <algorithm>

#include "engine/object_template.h"

namespace engine {

// Adapts a count and a fill callback to the source interface, so that the view has a single path
// for rows. The callback runs before Refresh sets the row's dataIndex and rectangle, so it must
// rely on the index passed to it.
class RecycleListView::SimpleSource : public IRecycleListSource {
 public:
  SimpleSource(int count, std::function<void(SceneObject&, int)> fill) : count(count), fill(std::move(fill)) {}
  int GetNumberOfCells(RecycleListView&) override { return count; }
  float GetCellViewSize(RecycleListView& list, int) override { return list.cellSize; }
  RecycleListCell* GetCellView(RecycleListView& list, int dataIndex, int) override {
    SceneObject* tmpl = list.cellTemplate.get();
    if (!tmpl) return nullptr;
    RecycleListCell* cell = list.GetCellView(*tmpl);
    if (cell && fill) fill(*cell->gameObject(), dataIndex);
    return cell;
  }
  int count;
  std::function<void(SceneObject&, int)> fill;
};

ScrollRect* RecycleListView::Scroll() const { return GetComponent<ScrollRect>(); }

// Vertical wins when both directions are on, when neither is, and when there is no ScrollRect.
bool RecycleListView::isVertical() const {
  ScrollRect* s = Scroll();
  return !s || s->vertical || !s->horizontal;
}

void RecycleListView::Awake() {
  // The content grows from the start edge: the top of a vertical list, the left of a horizontal one.
  ScrollRect* s = Scroll();
  RectTransform* c = s ? s->content.get() : nullptr;
  if (!c) return;
  if (isVertical()) {
    c->anchorMin.y = c->anchorMax.y = 1.f;
    c->pivot.y = 1.f;
    c->anchoredPosition.y = 0.f;
  } else {
    c->anchorMin.x = c->anchorMax.x = 0.f;
    c->pivot.x = 0.f;
    c->anchoredPosition.x = 0.f;
  }
  c->Relayout();
}

void RecycleListView::SetSimpleSource(int count, std::function<void(SceneObject& row, int dataIndex)> fill) {
  m_simple = std::make_unique<SimpleSource>(count, std::move(fill));
  // The view owns the simple source through m_simple, while m_source is a plain pointer. A source
  // given to SetDataSource is not owned and must outlive its use here.
  m_source = m_simple.get();
  ReloadData();
}

void RecycleListView::SetCount(int count) {
  // The count is stored only while the simple source is the one in use; with another source this
  // is just a reload, and that source reports its own number.
  if (auto* s = dynamic_cast<SimpleSource*>(m_simple.get()); s && m_source == s) s->count = count;
  ReloadData();
}

// Pooled rows match by the template's instance ID, so one list can mix several templates. A row
// handed out leaves the pool, and Refresh tracks it again only if the source returns it.
RecycleListCell* RecycleListView::GetCellView(const SceneObject& rowTemplate) {
  int id = rowTemplate.GetInstanceID();
  for (size_t i = 0; i < m_pool.size(); ++i) {
    RecycleListCell* c = m_pool[i].get();
    if (!c || c->templateId != id) continue;
    m_pool.erase(m_pool.begin() + static_cast<std::ptrdiff_t>(i));
    c->gameObject()->SetActive(true);
    return c;
  }
  ScrollRect* s = Scroll();
  RectTransform* content = s ? s->content.get() : nullptr;
  if (!content) return nullptr;
  SceneObject* o = Instantiate(rowTemplate, &content->transform());
  if (!o) return nullptr;
  o->SetActive(true);
  auto* cell = o->GetComponent<RecycleListCell>();
  if (!cell) cell = o->AddComponent<RecycleListCell>();
  cell->templateId = id;
  ++m_created;
  return cell;
}

// Example: 5 cells, 2 per line, size 60, spacing 10 and padding 5 make 3 lines with offsets 5, 75
// and 145, an end entry of 205 and a content length of 210. Changes to sizes, spacing or
// cellsPerLine need a ReloadData, as the offsets are kept until then.
void RecycleListView::Measure() {
  m_count = m_source ? std::max(0, m_source->GetNumberOfCells(*this)) : 0;
  const int n = PerLine();
  const int lines = (m_count + n - 1) / n;
  m_offsets.assign(static_cast<size_t>(lines) + 1, 0.f);
  float pos = padding;
  for (int l = 0; l < lines; ++l) {
    m_offsets[static_cast<size_t>(l)] = pos;
    float size = 0.f;
    for (int d = l * n; d < std::min(m_count, (l + 1) * n); ++d)
      size = std::max(size, m_source->GetCellViewSize(*this, d));
    pos += size;
    if (l + 1 < lines) pos += spacing;
  }
  m_offsets[static_cast<size_t>(lines)] = pos;
  m_measured = true;
  if (ScrollRect* s = Scroll())
    if (RectTransform* c = s->content.get()) {
      c->SetSizeWithCurrentAnchors(isVertical() ? 1 : 0, pos + padding);
      // The content may have become shorter than the current scroll position allows.
      s->ClampContent();
    }
}

float RecycleListView::CellOffset(int dataIndex) const {
  const int line = dataIndex < 0 ? -1 : dataIndex / PerLine();
  if (line < 0 || static_cast<size_t>(line) >= m_offsets.size()) return 0.f;
  return m_offsets[static_cast<size_t>(line)];
}

void RecycleListView::Recycle(RecycleListCell* c) {
  c->dataIndex = -1;
  c->gameObject()->SetActive(false);
  m_pool.emplace_back(c);
}

// Needs current offsets and an index below the count, since it reads the start of the following
// line as well.
void RecycleListView::PlaceCell(RecycleListCell& c, int dataIndex) {
  auto* rt = c.GetComponent<RectTransform>();
  if (!rt) rt = c.gameObject()->AddComponent<RectTransform>();
  const int n = PerLine();
  const int line = dataIndex / n;
  float start = m_offsets[static_cast<size_t>(line)];
  float size = m_offsets[static_cast<size_t>(line) + 1] - start;
  // The distance to the next line includes the gap, except on the last line, whose end entry has
  // none.
  if (line + 1 < lineCount()) size -= spacing;
  if (n > 1) {
    // A grid cell: its share of the content's cross extent, from the start corner.
    ScrollRect* s = Scroll();
    RectTransform* content = s ? s->content.get() : nullptr;
    const Rect cr = content ? content->rect() : Rect{};
    // Example: content 320 wide, 3 cells per line and crossSpacing 10 give cells of (320 - 20) / 3
    // = 100, and cell 4 starts at 1 * 110.
    const float cross = ((isVertical() ? cr.width : cr.height) - crossSpacing * static_cast<float>(n - 1)) / static_cast<float>(n);
    const float at = static_cast<float>(dataIndex % n) * (cross + crossSpacing);
    if (isVertical()) {
      rt->anchorMin = rt->anchorMax = {0.f, 1.f};
      rt->pivot = {0.f, 1.f};
      rt->sizeDelta = {cross, size};
      rt->anchoredPosition = {at, -start};
    } else {
      rt->anchorMin = rt->anchorMax = {0.f, 1.f};
      rt->pivot = {0.f, 1.f};
      rt->sizeDelta = {size, cross};
      rt->anchoredPosition = {start, -at};
    }
  } else if (isVertical()) {
    // Anchors spread across the content make the row follow its width, so the cross part of
    // sizeDelta is 0.
    rt->anchorMin = {0.f, 1.f};
    rt->anchorMax = {1.f, 1.f};
    rt->pivot = {0.5f, 1.f};
    rt->sizeDelta = {0.f, size};
    rt->anchoredPosition = {0.f, -start};
  } else {
    rt->anchorMin = {0.f, 0.f};
    rt->anchorMax = {0.f, 1.f};
    rt->pivot = {0.f, 0.5f};
    rt->sizeDelta = {size, 0.f};
    rt->anchoredPosition = {start, 0.f};
  }
  rt->Relayout();
}

void RecycleListView::Refresh() {
  if (!m_measured) Measure();
  ScrollRect* s = Scroll();
  m_first = m_last = -1;
  if (s && m_count > 0) {
    Rect view = s->ViewRect(), cb = s->ContentBounds();
    // Distance from the content's start edge to the view's. y rises upwards, so a vertical list
    // compares the top edges: content top at 150 and view top at 0 means 150 scrolled.
    float scrolled = isVertical() ? cb.yMax() - view.yMax() : view.xMin() - cb.xMin();
    float extent = isVertical() ? view.height : view.width;
    const int n = PerLine();
    for (int l = 0; l < lineCount(); ++l) {
      float a = m_offsets[static_cast<size_t>(l)], b = m_offsets[static_cast<size_t>(l) + 1];
      if (b > scrolled && a < scrolled + extent) {
        if (m_first < 0) m_first = l * n;
        m_last = std::min(m_count, (l + 1) * n) - 1;
      } else if (m_first >= 0) {
        break;
      }
    }
  }
  // Rows that left the view go back to the pool; rows that came into it are asked for.
  std::vector<Ref<RecycleListCell>> keep;
  // Returning rows first lets the requests below reuse them in the same pass. With nothing in
  // sight both bounds are -1, so every remaining row is recycled.
  for (auto& r : m_visible) {
    RecycleListCell* c = r.get();
    if (!c) continue;
    if (c->dataIndex < m_first || c->dataIndex > m_last) Recycle(c);
    else keep.push_back(r);
  }
  m_visible = std::move(keep);
  if (m_first < 0 || !m_source) return;
  for (int d = m_first; d <= m_last; ++d) {
    bool shown = std::any_of(m_visible.begin(), m_visible.end(), [d](const Ref<RecycleListCell>& r) { return r && r->dataIndex == d; });
    if (shown) continue;
    int cellIndex = m_nextCellIndex++;
    RecycleListCell* c = m_source->GetCellView(*this, d, cellIndex);
    // A source that returns null leaves a gap, and the index is asked for again on the next
    // Refresh with a new cellIndex.
    if (!c) continue;
    c->dataIndex = d;
    c->cellIndex = cellIndex;
    PlaceCell(*c, d);
    m_visible.emplace_back(c);
  }
  // New rows were appended behind the kept ones, for example 3, 4, 2 after scrolling back, and
  // VisibleCells promises data order.
  std::sort(m_visible.begin(), m_visible.end(),
            [](const Ref<RecycleListCell>& a, const Ref<RecycleListCell>& b) { return a->dataIndex < b->dataIndex; });
}

// Recycling even the rows that stay in sight forces the source to fill them anew, and clearing
// m_measured makes Refresh ask for count and sizes again.
void RecycleListView::ReloadData() {
  for (auto& r : m_visible)
    if (RecycleListCell* c = r.get()) Recycle(c);
  m_visible.clear();
  m_measured = false;
  Refresh();
}

void RecycleListView::JumpToDataIndex(int dataIndex) {
  if (!m_measured) Measure();
  ScrollRect* s = Scroll();
  if (!s || m_count == 0) return;
  dataIndex = Mathf::Clamp(dataIndex, 0, m_count - 1);
  Rect view = s->ViewRect();
  float total = m_offsets.back() + padding;
  float hidden = total - (isVertical() ? view.height : view.width);
  if (hidden > 0.f) {
    // Example: content 210 and view 100 leave 110 hidden, so a line at 75 gives t = 0.68, or 0.32
    // vertically, where 1 is the top. A line at 145 is clamped to the end of the list, so it does
    // not reach the view's start.
    float t = Mathf::Clamp01(CellOffset(dataIndex) / hidden);
    if (isVertical()) s->setVerticalNormalizedPosition(1.f - t);
    else s->setHorizontalNormalizedPosition(t);
  }
  Refresh();
}

std::vector<RecycleListCell*> RecycleListView::VisibleCells() const {
  std::vector<RecycleListCell*> out;
  for (const auto& r : m_visible)
    if (RecycleListCell* c = r.get()) out.push_back(c);
  return out;
}

}  // namespace engine
