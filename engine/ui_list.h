#pragma once
// A recycling list view: only the rows in sight exist. It sits on a ScrollRect's object and lays
// rows out along the scroll direction (vertical unless only horizontal scrolling is on) inside the
// ScrollRect's content, whose length it sets to the sum of the rows. Rows scrolled out of sight go
// back to a pool and are handed out again for the rows coming into sight.
//
// Rows come from a data source (count, size of row i, a filled row for data index i) or, without
// one, from `cellTemplate` with a fixed `cellSize`, a count and a fill callback.
//
// Grid mode: with `cellsPerLine` above 1, that many cells stand side by side across the scroll
// direction (columns of a vertical list, rows of a horizontal one), in data order, splitting the
// content's width (height) evenly after `crossSpacing`; a line is as long as its longest cell.
#include <functional>
#include <vector>

#include "engine/ui_widgets.h"

namespace engine {

class RecycleListView;

// A row. A game row component may derive from it; a plain row gets one added.
class RecycleListCell : public Component {
 public:
  int dataIndex = -1;
  int cellIndex = -1;  // running number of the row's use, for the data source
  int templateId = 0;  // which template the row was made from
};

class IRecycleListSource {
 public:
  virtual ~IRecycleListSource() = default;
  virtual int GetNumberOfCells(RecycleListView& list) = 0;
  virtual float GetCellViewSize(RecycleListView& list, int dataIndex) = 0;
  // A row for the data index, normally list.GetCellView(template) filled with that data.
  virtual RecycleListCell* GetCellView(RecycleListView& list, int dataIndex, int cellIndex) = 0;
};

class RecycleListView : public Component {
 public:
  Ref<SceneObject> cellTemplate;
  float cellSize = 60.f;
  float spacing = 0.f;
  float padding = 0.f;  // before the first and after the last row
  int cellsPerLine = 1;  // grid mode above 1
  float crossSpacing = 0.f;  // between the cells of a line

  void SetDataSource(IRecycleListSource* source) { m_source = source; }
  // Without a data source: `count` rows of `cellSize` from `cellTemplate`, filled by `fill`.
  void SetSimpleSource(int count, std::function<void(SceneObject& row, int dataIndex)> fill);
  void SetCount(int count);

  // A row made from the template: a pooled one when there is one, else a new copy.
  RecycleListCell* GetCellView(const SceneObject& rowTemplate);
  // Throws away the shown rows and asks the source again; keeps the scroll position.
  void ReloadData();
  // Scrolls so that the row starts at the top (left) of the view.
  void JumpToDataIndex(int dataIndex);
  // Data indices of the first and last rows in sight (−1 when none).
  int StartDataIndex() const { return m_first; }
  int EndDataIndex() const { return m_last; }
  int NumberOfCells() const { return m_count; }
  // Rows shown now, in data order.
  std::vector<RecycleListCell*> VisibleCells() const;
  // How many row objects exist (shown and pooled).
  int createdCellCount() const { return m_created; }
  // Offset of the line holding data index i from the content's start.
  float CellOffset(int dataIndex) const;
  int lineCount() const { return m_offsets.empty() ? 0 : static_cast<int>(m_offsets.size()) - 1; }
  bool isVertical() const;

  void Awake() override;
  void LateUpdate() override { Refresh(); }
  // Brings the shown rows in line with the scroll position.
  void Refresh();

 private:
  class SimpleSource;
  ScrollRect* Scroll() const;
  void Measure();
  void Recycle(RecycleListCell* c);
  void PlaceCell(RecycleListCell& c, int dataIndex);

  IRecycleListSource* m_source = nullptr;
  std::unique_ptr<IRecycleListSource> m_simple;
  int PerLine() const { return cellsPerLine > 1 ? cellsPerLine : 1; }
  std::vector<float> m_offsets;  // start of each line; one extra entry for the end
  std::vector<Ref<RecycleListCell>> m_visible;
  std::vector<Ref<RecycleListCell>> m_pool;
  int m_count = 0;
  int m_first = -1;
  int m_last = -1;
  int m_created = 0;
  int m_nextCellIndex = 0;
  bool m_measured = false;
};

}  // namespace engine
