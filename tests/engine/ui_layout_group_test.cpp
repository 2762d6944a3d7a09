// Layout groups and the fitter, the recycling list's grid mode, input-method composition in a
// text field, and layers set on a subtree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input_devices.h"
#include "engine/layers.h"
#include "engine/object_layer.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "engine/ui_layout_group.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

class LayoutGroupTest : public WorldTest {
 protected:
  void SetUp() override {
    Screen::Reset();
    WorldTest::SetUp();
    canvas = world->CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
  }
  void TearDown() override {
    WorldTest::TearDown();
    Screen::Reset();
  }
  // A rectangle of `size` centred on the screen (1280x720 by default) or in its parent's centre.
  SceneObject* Box(SceneObject* parent, const std::string& name, Vector2 size) {
    SceneObject* o = world->CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->Relayout();
    return o;
  }
  static Rect R(const SceneObject* o) { return UILayout::WorldRect(*o).value_or(Rect{}); }
  // A child's rectangle relative to its container's top-left corner, y down.
  static Rect InBox(const SceneObject* box, const SceneObject* child) {
    Rect b = R(box), c = R(child);
    return {c.x - b.x, b.yMax() - c.yMax(), c.width, c.height};
  }
  SceneObject* canvas = nullptr;
};

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.width, w, 1e-3f);
  EXPECT_NEAR(r.height, h, 1e-3f);
}

}  // namespace

TEST_F(LayoutGroupTest, LinesPlaceChildrenWithPaddingSpacingAlignmentAndControl) {
  struct Case {
    const char* what;
    int alignment;
    bool controlCross, expandAlong;
    Rect first, second;  // in the box, y down
  };
  // A 400x300 column, padding 10 left, 20 top, 30 right, 40 bottom (area 360x240), spacing 5,
  // children 100x50 and 60x70 (160 x 125 with the gap).
  const Case cases[] = {
      {"upper left", 0, false, false, {10, 20, 100, 50}, {10, 75, 60, 70}},
      {"middle centre", 4, false, false, {140, 77.5f, 100, 50}, {160, 132.5f, 60, 70}},
      {"lower right", 8, false, false, {270, 135, 100, 50}, {310, 190, 60, 70}},
      {"cross filled", 0, true, false, {10, 20, 360, 50}, {10, 75, 360, 70}},
      // Forced expansion shares the 115 free pixels: each slot grows by 57.5, sizes kept.
      {"expanded slots, centred", 4, false, true, {140, 48.75f, 100, 50}, {160, 161.25f, 60, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneObject* box = Box(canvas, "Column", {400, 300});
    auto* g = box->AddComponent<VerticalLayoutGroup>();
    g->paddingLeft = 10, g->paddingTop = 20, g->paddingRight = 30, g->paddingBottom = 40;
    g->spacing = 5;
    g->childAlignment = c.alignment;
    g->childControlWidth = c.controlCross;
    g->childForceExpandHeight = c.expandAlong;
    SceneObject* a = Box(box, "A", {100, 50});
    SceneObject* b = Box(box, "B", {60, 70});
    Step();
    ExpectRect(InBox(box, a), c.first.x, c.first.y, c.first.width, c.first.height);
    ExpectRect(InBox(box, b), c.second.x, c.second.y, c.second.width, c.second.height);
    EXPECT_EQ(g->PreferredSize(), Vector2(40 + (c.controlCross ? 360 : 100), 60 + 125));
    Destroy(box);
    Step();
  }
}

TEST_F(LayoutGroupTest, RowsShareFreeLengthByFlexibleSizeAndFollowTheirChildren) {
  SceneObject* box = Box(canvas, "Row", {500, 80});
  auto* g = box->AddComponent<HorizontalLayoutGroup>();
  g->spacing = 10;
  g->childControlWidth = true;
  SceneObject* fixed = Box(box, "Fixed", {100, 80});
  SceneObject* one = Box(box, "One", {50, 80});
  SceneObject* three = Box(box, "Three", {50, 80});
  SceneObject* floating = Box(box, "Floating", {30, 30});
  one->AddComponent<LayoutElement>()->flexibleWidth = 1;
  three->AddComponent<LayoutElement>()->flexibleWidth = 3;
  floating->AddComponent<LayoutElement>()->ignoreLayout = true;
  Step();
  // 500 - 200 - 20 = 280 free: a quarter to One, three quarters to Three.
  ExpectRect(InBox(box, fixed), 0, 0, 100, 80);
  ExpectRect(InBox(box, one), 110, 0, 120, 80);
  ExpectRect(InBox(box, three), 240, 0, 260, 80);
  // An ignored child keeps its place.
  ExpectRect(InBox(box, floating), 235, 25, 30, 30);

  // A child switched off leaves the row; the group notices at the next frame.
  g->childControlWidth = false;
  one->SetActive(false);
  Step();
  ExpectRect(InBox(box, fixed), 0, 0, 100, 80);
  // Not controlled: Three keeps the width it was last given (260) at the start of its slot, which
  // takes all 130 free pixels (upper-left alignment).
  ExpectRect(InBox(box, three), 110, 0, 260, 80);
}

TEST_F(LayoutGroupTest, GridLaysOutAHundredSlotsAndTheFitterGrowsTheContent) {
  SceneObject* content = Box(canvas, "Content", {560, 100});
  auto* grid = content->AddComponent<GridLayoutGroup>();
  grid->paddingLeft = grid->paddingTop = grid->paddingRight = grid->paddingBottom = 8;
  grid->cellSize = {100, 100};
  grid->spacing = {10, 12};
  auto* fit = content->AddComponent<ContentSizeFitter>();
  fit->verticalFit = FitMode::PreferredSize;
  std::vector<SceneObject*> slots;
  for (int i = 0; i < 100; ++i) slots.push_back(Box(content, "Slot" + std::to_string(i), {40, 40}));
  LayoutRebuilder::ForceRebuildLayoutImmediate(*content->GetComponent<RectTransform>());
  // (560 - 16 + 10) / 110 = 5 columns, 20 rows: 8 + 20*100 + 19*12 + 8 = 2244 high.
  EXPECT_NEAR(R(content).height, 2244.f, 1e-3f);
  ExpectRect(InBox(content, slots[0]), 8, 8, 100, 100);
  ExpectRect(InBox(content, slots[6]), 118, 120, 100, 100);
  ExpectRect(InBox(content, slots[99]), 448, 8 + 19 * 112, 100, 100);

  // Fixed three columns, centred; filled column first.
  grid->constraint = GridConstraint::FixedColumnCount;
  grid->constraintCount = 3;
  grid->childAlignment = 1;
  for (int i = 7; i < 100; ++i) slots[static_cast<size_t>(i)]->SetActive(false);
  grid->Rebuild();
  // 3*100 + 2*10 = 320 in 544: 112 to the left.
  ExpectRect(InBox(content, slots[0]), 120, 8, 100, 100);
  ExpectRect(InBox(content, slots[4]), 230, 120, 100, 100);
  ExpectRect(InBox(content, slots[6]), 120, 232, 100, 100);
  EXPECT_NEAR(R(content).height, 16 + 3 * 100 + 2 * 12, 1e-3f);

  int columns = 0, rows = 0;
  grid->constraint = GridConstraint::FixedRowCount;
  grid->GridShape(7, 544, 0, columns, rows);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 3);
}

TEST_F(LayoutGroupTest, RecycleListGridModeShowsSeveralCellsPerLine) {
  SceneObject* view = Box(canvas, "List", {330, 250});
  view->AddComponent<Image>();
  view->AddComponent<RectMask2D>();
  SceneObject* content = Box(view, "Content", {0, 0});
  content->GetComponent<RectTransform>()->setAnchorMin({0, 1});
  content->GetComponent<RectTransform>()->setAnchorMax({1, 1});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content->GetComponent<RectTransform>();
  scroll->horizontal = false;
  SceneObject* cell = Box(canvas, "CardTemplate", {10, 10});
  cell->AddComponent<Text>();
  cell->SetActive(false);
  auto* list = view->AddComponent<RecycleListView>();
  list->cellTemplate = cell;
  list->cellSize = 120;
  list->spacing = 10;
  list->cellsPerLine = 3;
  list->crossSpacing = 15;
  list->SetSimpleSource(31, [](SceneObject& r, int i) { r.GetComponent<Text>()->text = "card " + std::to_string(i); });
  // 11 lines of 120 with 10 between: 1420; lines 0 and 1 are in sight (250 high).
  EXPECT_EQ(list->lineCount(), 11);
  EXPECT_NEAR(R(content).height, 1420.f, 1e-3f);
  EXPECT_EQ(list->StartDataIndex(), 0);
  EXPECT_EQ(list->EndDataIndex(), 5);
  auto cells = list->VisibleCells();
  ASSERT_EQ(cells.size(), 6u);
  // (330 - 30) / 3 = 100 wide.
  ExpectRect(InBox(view, cells[0]->gameObject()), 0, 0, 100, 120);
  ExpectRect(InBox(view, cells[2]->gameObject()), 230, 0, 100, 120);
  ExpectRect(InBox(view, cells[4]->gameObject()), 115, 130, 100, 120);

  list->JumpToDataIndex(30);
  EXPECT_EQ(list->EndDataIndex(), 30) << "the last line holds one card";
  cells = list->VisibleCells();
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells.back()->GetComponent<Text>()->text, "card 30");
  EXPECT_LE(list->createdCellCount(), 9) << "cells are recycled line by line";
  EXPECT_NEAR(list->CellOffset(30), 10 * 130.f, 1e-3f);
}

TEST_F(LayoutGroupTest, TextFieldShowsTheCompositionUntilItIsCommitted) {
  SceneObject* box = Box(canvas, "Field", {300, 60});
  box->AddComponent<Image>();
  auto* label = Box(box, "Text", {280, 50})->AddComponent<Text>();
  label->raycastTarget = false;
  auto* field = box->AddComponent<InputField>();
  field->textComponent = label;
  field->characterLimit = 4;
  std::vector<std::string> changes;
  field->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
  EventSystem* es = EventSystem::current();

  es->FeedComposition("ㅎ");  // not focused: nothing
  es->FeedPointer(0, {640, 360}, true);
  es->FeedPointer(0, {640, 360}, false);
  Step();
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(label->text, "");
  // Typing 한글: each key reshapes the syllable under composition; the text changes only on commit.
  for (const char* step : {"ㅎ", "하", "한"}) es->FeedComposition(step);
  Step();
  EXPECT_EQ(label->text, "한");
  EXPECT_EQ(field->text, "");
  EXPECT_TRUE(changes.empty());
  es->FeedText("한");
  es->FeedComposition("ㄱ");
  Step();
  EXPECT_EQ(field->text, "한");
  EXPECT_EQ(label->text, "한ㄱ");
  es->FeedText("글");
  es->FeedComposition("");
  Step();
  EXPECT_EQ(label->text, "한글");
  EXPECT_EQ(changes, (std::vector<std::string>{"한", "한글"}));

  // The limit counts the composition too; a composition still open when the edit ends is dropped.
  es->FeedComposition("日本語");
  Step();
  EXPECT_EQ(label->text, "한글日本");
  es->FeedEditKey(KeyCode::Enter);
  Step();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(field->text, "한글");
  EXPECT_EQ(label->text, "한글");

  // Escape leaves the field (restoring its text) and is not a key press for the scene.
  es->FeedPointer(0, {640, 360}, true);
  es->FeedPointer(0, {640, 360}, false);
  Step();
  es->FeedText("x");
  es->FeedEditKey(KeyCode::Escape);
  Step();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(field->text, "한글");
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
}

TEST_F(LayoutGroupTest, LayerGoesOnTheWholeSubtree) {
  SceneObject* root = world->CreateObject("Model");
  SceneObject* arm = world->CreateObject("Arm", &root->transform());
  SceneObject* hand = world->CreateObject("Hand", &arm->transform());
  SetLayerRecursively(*root, 14);
  for (SceneObject* o : {root, arm, hand}) EXPECT_EQ(o->layer(), 14);
  EXPECT_TRUE(SetLayerRecursively(*arm, "Unit"));
  EXPECT_EQ(root->layer(), 14);
  EXPECT_EQ(arm->layer(), Layers::NameToLayer("Unit"));
  EXPECT_EQ(hand->layer(), Layers::NameToLayer("Unit"));
  EXPECT_FALSE(SetLayerRecursively(*root, "NoSuchLayer"));
  SetLayerRecursively(*root, 40);
  EXPECT_EQ(root->layer(), 14) << "out of range: unchanged";
}
