/*
 * Exercises the layout checker on small canvases made in code. Each test places labels about the
 * canvas centre, asks for the list of faults and looks for words in it. Texts are judged by where
 * their letters are drawn, panels passed in separately by their rectangles.
 */
#include <gtest/gtest.h>

#include "engine/screen.h"
#include "engine/ui.h"
#include "support/ui_layout_check.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

class UiLayoutCheckTest : public WorldTest {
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
  SceneObject* Label(const char* name, Vector2 pos, Vector2 size, const std::string& s, int fontSize = 20) {
    SceneObject* o = world->CreateObject(name, &canvas->transform());
    auto* rt = o->AddComponent<RectTransform>();
    // Equal anchors make sizeDelta the full size and the position an offset from the canvas
    // centre.
    rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
    rt->sizeDelta = size;
    rt->setAnchoredPosition(pos);
    Text* t = o->AddComponent<Text>();
    t->fontSize = fontSize;
    t->setText(s);
    return o;
  }
  SceneObject* canvas = nullptr;
};

}  // namespace

TEST_F(UiLayoutCheckTest, FindsOverlappingInkNotOverlappingRectangles) {
  // Wide rectangles that overlap, but short texts drawn at opposite ends: no fault.
  Label("Left", {-50, 0}, {300, 40}, "EXP", 20)->GetComponent<Text>()->alignment = 3;
  // Both rectangles are 300 wide with centres 100 apart, so they share 200 units.
  Label("Right", {50, 0}, {300, 40}, "+1", 20)->GetComponent<Text>()->alignment = 5;
  EXPECT_TRUE(uicheck::LayoutFaults(*canvas).empty());
  // A third text starting where the first one is drawn.
  Label("Centre", {-60, 0}, {300, 40}, "LEVEL UP!", 20)->GetComponent<Text>()->alignment = 3;
  // Same width and alignment as Left but 10 units further left, so the longer text runs across
  // "EXP".
  std::vector<std::string> faults = uicheck::LayoutFaults(*canvas);
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("Centre"), std::string::npos);
}

TEST_F(UiLayoutCheckTest, FindsTextsThatDoNotFitAndOverlappingPanels) {
  // Four Hangul syllables at 30 px need about 120 px.
  Label("Narrow", {0, 200}, {80, 40}, "레벨업다", 30);
  // Panels 150 wide with centres 100 apart overlap by 50; their texts are empty, so they add no
  // text faults.
  SceneObject* a = Label("PanelA", {-100, -100}, {150, 100}, "");
  SceneObject* b = Label("PanelB", {0, -100}, {150, 100}, "");
  std::vector<std::string> faults = uicheck::LayoutFaults(*canvas, {a, b});
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("does not fit"), std::string::npos);
  EXPECT_NE(faults[1].find("panels overlap"), std::string::npos);
}
