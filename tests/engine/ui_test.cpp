/*
 * Drives the UI layer with scripted pointer, text and key input in a small world and checks what
 * layout, hit testing, widgets and templates make of it. The shared fixture builds canvases and
 * rectangles in code, feeds input to the event system, then steps frames so the widgets react
 * before the checks read them. Two helper components turn callbacks into lists of strings, so a
 * test can compare both what ran and in which order. Expected rectangles are in screen pixels with
 * y growing upward, worked out from a 1280 by 720 screen unless a test resizes it. Screen size,
 * time scale, resource root and atlas cache are shared by the whole process, so whoever changes
 * one puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/input_devices.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Methods that templates bind to widget events.
class UiTarget : public Component {
 public:
  // Holds one entry per call in call order, so comparing the whole vector checks order, count and
  // arguments together. It is not registered as a bound field, and a component copied with its
  // object starts with an empty log.
  std::vector<std::string> log;
  void Clicked() { log.push_back("clicked"); }
  void Pick(int i) { log.push_back("pick " + std::to_string(i)); }
  // A null toggle logs the same text as one that is off, so a test has to switch the toggle on for
  // the entry to prove that the reference arrived.
  void TakeToggle(Toggle* t) { log.push_back(t && t->isOn ? "toggle on" : "toggle off"); }
  // The cast cuts off the fraction, so tests should pass a value that is exact in binary: 0.25
  // times 100 gives exactly 25.
  void Volume(float v) { log.push_back("volume " + std::to_string(static_cast<int>(v * 100))); }
  void Dragged(const PointerEventData& e) { log.push_back("drag " + std::to_string(static_cast<int>(e.position.x))); }
};

// Writes every pointer event it receives.
class PointerProbe : public Component, public IPointerHandler, public IBeginDragHandler {
 public:
  std::vector<std::string> log;
  // Returned by UseDragThreshold. True gives the behaviour of an ordinary widget, where small
  // moves are not a drag; false lets a drag begin with the first move, as a stick needs.
  bool threshold = true;
  // Overwritten by each drag event, so after several moves it holds the step of the last one, not
  // the distance from the press.
  Vector2 lastDelta;
  void OnPointerDown(const PointerEventData&) override { log.push_back("down"); }
  void OnPointerUp(const PointerEventData&) override { log.push_back("up"); }
  void OnPointerClick(const PointerEventData&) override { log.push_back("click"); }
  void OnBeginDrag(const PointerEventData&) override { log.push_back("begin"); }
  void OnDrag(const PointerEventData& e) override {
    log.push_back("drag");
    lastDelta = e.delta;
  }
  void OnEndDrag(const PointerEventData&) override { log.push_back("end"); }
  bool UseDragThreshold() const override { return threshold; }
};

}  // namespace

// The strings given here are the names that the "method" entries in the JSON templates are looked
// up by. A method left out cannot be bound, even if it exists in the class. The signature decides
// what a call needs: Pick wants an "arg" in the template, Clicked refuses one, and Volume and
// Dragged receive the value of the event itself.
ENGINE_REGISTER_COMPONENT(UiTarget) {
  t.Method("Clicked", &UiTarget::Clicked).Method("Pick", &UiTarget::Pick).Method("TakeToggle", &UiTarget::TakeToggle);
  t.Method("Volume", &UiTarget::Volume).Method("Dragged", &UiTarget::Dragged);
}

namespace {

// Gives each test a fresh world with its event system and short helpers for building a UI and
// feeding it input. Objects belong to the world, so tests keep raw pointers and delete nothing.
class UiTest : public WorldTest {
 protected:
  void SetUp() override {
    // The screen is reset before the base class builds the world, so that a size set elsewhere
    // cannot leak into the first layout.
    Screen::Reset();
    WorldTest::SetUp();
    es = EventSystem::current();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use es without
    // checking it.
    ASSERT_NE(es, nullptr);
  }
  void TearDown() override {
    WorldTest::TearDown();
    // Some tests resize the screen. The reset comes after the world is torn down, and leaves the
    // default size for the next test.
    Screen::Reset();
  }

  SceneObject* MakeCanvas(int sortingOrder = 0, const char* name = "Canvas") {
    SceneObject* o = world->CreateObject(name);
    o->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return o;
  }
  // A rectangle centred on its anchor point in the parent.
  SceneObject* MakeRect(SceneObject* parent, const char* name, Vector2 pos, Vector2 size, Vector2 anchor = {0.5f, 0.5f}) {
    // The parent is given at creation, so the new object becomes the last sibling, which also puts
    // it on top of its earlier siblings in drawing and hit testing.
    SceneObject* o = world->CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    // Both anchors sit on one point here, so sizeDelta is the size itself. Tests that spread the
    // anchors afterwards turn it into a difference from the parent's size: -40 then means 20 less
    // on each side.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = size;
    rt->setAnchoredPosition(pos);
    return o;
  }
  Image* MakeImage(SceneObject* parent, const char* name, Vector2 pos, Vector2 size) {
    return MakeRect(parent, name, pos, size)->AddComponent<Image>();
  }
  // Feeds a pressed state at a point. Calling FeedPointer again with true for the same id is a
  // move of that pointer, which is how the tests drag.
  void Down(Vector2 p, int id = 0) { es->FeedPointer(id, p, true); }
  void Up(Vector2 p, int id = 0) { es->FeedPointer(id, p, false); }
  // Press and release are fed before a single frame and both still count, in the order they were
  // fed. The Step is part of the helper, so the effects can be checked right after it returns.
  void Click(Vector2 p, int id = 0) {
    Down(p, id);
    Up(p, id);
    Step();
  }
  // An object without a world rectangle yields an empty one, so the comparison that follows fails
  // on its numbers instead of reading an empty optional.
  static Rect R(const SceneObject* o) { return UILayout::WorldRect(*o).value_or(Rect{}); }

  EventSystem* es = nullptr;
  // The middle of the default 1280 by 720 screen. It does not follow Screen::SetSize, so it is of
  // use only while a test keeps the default size.
  const Vector2 centre{640, 360};
};

// Compares within a thousandth of a pixel, since anchors, pivots and scale factors go through
// float arithmetic.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.width, w, 1e-3f);
  EXPECT_NEAR(r.height, h, 1e-3f);
}

}  // namespace

TEST_F(UiTest, LayoutFollowsTheScreenSizeAndScaler) {
  SceneObject* canvas = MakeCanvas();
  // Starts with both anchors at the lower left corner; the next line spreads them over the canvas.
  // The size becomes 1280 - 40 by 720 - 20, centred, which puts the lower left corner at 20, 10.
  SceneObject* panel = MakeRect(canvas, "Panel", {}, {-40, -20}, {0, 0});
  panel->GetComponent<RectTransform>()->setAnchorMax({1, 1});  // stretched, 20 and 10 in from the edges
  // Anchored to the panel's upper right corner, at 1260, 710. The offset of -10, -10 leads to
  // 1250, 700, and the pivot set below makes that point the upper right corner of the rectangle
  // instead of its middle.
  SceneObject* corner = MakeRect(panel, "Corner", {-10, -10}, {100, 50}, {1, 1});
  corner->GetComponent<RectTransform>()->setPivot({1, 1});
  ExpectRect(R(panel), 20, 10, 1240, 700);
  ExpectRect(R(corner), 1250 - 100, 700 - 50, 100, 50);

  Screen::SetSize(1920, 1080);
  Step();
  ExpectRect(R(panel), 20, 10, 1880, 1060);
  ExpectRect(R(corner), 1890 - 100, 1060 - 50, 100, 50);

  // A reference resolution scales everything with the screen width.
  auto* scaler = canvas->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  // With a screen 960 wide the factor is 960 / 1920 = 0.5. The canvas then measures 1920 by 1080
  // in its own units, so the panel is 1880 by 1060 there and 940 by 530 on screen, and its margins
  // shrink to 10 and 5.
  scaler->referenceResolution = {1920, 1080};
  Screen::SetSize(960, 540);
  Step();
  EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 0.5f);
  ExpectRect(R(panel), 10, 5, 940, 530);
  ExpectRect(R(corner), 945 - 50, 530 - 25, 50, 25);
}

TEST_F(UiTest, MovingTheTransformIsKeptByTheLayout) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* plate = MakeRect(canvas, "Plate", {}, {80, 20});
  // Writes the transform and not the RectTransform, so the layout has to turn the move into a new
  // anchored position instead of putting the plate back at its old one.
  plate->transform().setPosition({100, 200, -10});  // a screen point, as the HP plates do
  Step();
  EXPECT_EQ(plate->transform().position(), Vector3(100, 200, -10));
  // The layout runs when something reads it; the read takes the move in.
  ASSERT_TRUE(UILayout::WorldRect(*plate));
  EXPECT_EQ(plate->transform().position(), Vector3(100, 200, -10));
  // The anchor is the middle of the canvas, so the screen point 100, 200 is stored as the offset
  // -540, -160.
  EXPECT_EQ(plate->GetComponent<RectTransform>()->anchoredPosition, Vector2(100 - 640, 200 - 360));
  // Re-parenting with the world pose kept keeps it on screen too.
  SceneObject* holder = MakeRect(canvas, "Holder", {300, 0}, {10, 10});
  // The holder lies 300 right of the centre, so the same anchored position would now land
  // somewhere else. The plate staying at 100, 200 shows that the offset was worked out again for
  // the new parent.
  plate->transform().SetParent(&holder->transform());
  Step(2);
  EXPECT_NEAR(plate->transform().position().x, 100, 1e-3f);
  EXPECT_NEAR(plate->transform().position().y, 200, 1e-3f);
  // And the pop-up background pattern: stretched to its parent with zero offsets.
  SceneObject* bg = MakeRect(canvas, "BG", {50, 50}, {10, 10});
  // The rectangle had an offset of 50, 50 and a size of 10 by 10. Filling the canvas exactly shows
  // that Stretch clears both besides spreading the anchors.
  bg->GetComponent<RectTransform>()->Stretch();
  ExpectRect(R(bg), 0, 0, 1280, 720);
}

// Frames lay out nothing by themselves (a headless battle has a full HUD); every read that depends
// on the layout gets it up to date first.
TEST_F(UiTest, LayoutRunsWhenReadAndIsThenUpToDate) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* box = MakeRect(canvas, "Box", {}, {10, 10});
  Image* hit = MakeImage(canvas, "Hit", {-300, 0}, {20, 20});
  Step();
  box->GetComponent<RectTransform>()->anchoredPosition = {50, 0};  // a field, no setter
  hit->GetComponent<RectTransform>()->anchoredPosition = {300, 100};
  Step(3);
  // Reading a transform does not run the layout, unlike WorldRect and Raycast, so the position is
  // still the old one although three frames have passed.
  EXPECT_EQ(box->transform().localPosition().x, 0.f) << "nothing read the layout, so none ran";
  ExpectRect(R(box), 640 + 50 - 5, 360 - 5, 10, 10);
  EXPECT_EQ(es->Raycast(centre + Vector2{300, 100}), hit->gameObject()) << "a hit test lays out first";
  Step();
  // Changed after the frame and after an earlier read, so the hit test must notice a plain field
  // write that no setter reported.
  hit->GetComponent<RectTransform>()->anchoredPosition = {0, -200};
  EXPECT_EQ(es->Raycast(centre + Vector2{0, -200}), hit->gameObject());
}

// A read lays out again only what changed since the last layout (and what lies in a rectangle that
// changed), and ends where a layout of every canvas would.
TEST_F(UiTest, ReadsLayOutOnlyTheChangedSubtrees) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* left = MakeRect(canvas, "Left", {-300, 0}, {200, 400});
  SceneObject* right = MakeRect(canvas, "Right", {300, 0}, {200, 400});
  std::vector<SceneObject*> all{left, right};
  for (SceneObject* panel : {left, right})
    for (int i = 0; i < 3; ++i) {
      // The three rows sit at 100, 0 and -100 from the panel's top edge. Once the anchors are
      // spread below, each is 20 narrower than its panel, so a change of the panel's width reaches
      // the rows and, through them, the labels.
      SceneObject* row = MakeRect(panel, "Row", {0, 100.f - 100.f * static_cast<float>(i)}, {-20, 80}, {0.5f, 1.f});
      row->GetComponent<RectTransform>()->setAnchorMin({0.f, 1.f});  // as wide as the panel, less 20
      all.push_back(row);
      all.push_back(MakeRect(row, "Label", {5, 0}, {-10, -10}, {0.f, 0.f}));
      all.back()->GetComponent<RectTransform>()->setAnchorMax({1.f, 1.f});
    }
  SceneObject* hidden = MakeRect(right, "Hidden", {0, 0}, {-4, -4}, {0.f, 0.f});
  hidden->GetComponent<RectTransform>()->setAnchorMax({1.f, 1.f});
  hidden->SetActive(false);
  all.push_back(hidden);
  Step();
  // Brings the layout up to date once before the loop, so that the first placement of the objects
  // is not counted in any case.
  ASSERT_TRUE(UILayout::WorldRect(*left));
  // What a layout of every canvas gives, against what the reads gave.
  auto expectSameAsFullLayout = [&](const char* what) {
    std::vector<Vector3> positions;
    std::vector<Vector2> anchored;
    for (SceneObject* o : all) {
      positions.push_back(o->transform().localPosition());
      anchored.push_back(o->GetComponent<RectTransform>()->anchoredPosition);
    }
    Canvas::ForceUpdateCanvases();
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i]->transform().localPosition(), positions[i]) << what << ": " << all[i]->name();
      EXPECT_EQ(all[i]->GetComponent<RectTransform>()->anchoredPosition, anchored[i]) << what;
    }
  };
  auto* leftRow = left->transform().GetChild(0)->gameObject();
  // The cases build on each other, so their order matters. Resizing the left panel lays out the
  // panel, its three rows and their labels: 1 + 3 + 3 = 7. The row that moves to the right panel
  // counts with its label, as the narrower panel changes both widths. The right panel then holds
  // four rows, so resizing it gives 1 + 4 + 4 = 9, with the hidden object left out.
  const struct {
    const char* what;
    std::function<void()> change;
    int64_t laidOut;  // objects laid out again by the next read
  } cases[] = {
      {"nothing", [] {}, 0},
      {"a panel's field", [&] { left->GetComponent<RectTransform>()->sizeDelta = {260, 400}; }, 7},
      {"a row moved by its transform", [&] { leftRow->transform().setPosition({100, 500, 0}); }, 1},
      {"a row given another parent", [&] { leftRow->transform().SetParent(&right->transform()); }, 2},
      {"the screen", [] { Screen::SetSize(1920, 1080); }, 2},  // the panels move; what is in them does not
      // Hidden, it is not laid out; shown again, it is placed in the panel as it is now.
      {"a hidden one's panel", [&] { right->GetComponent<RectTransform>()->sizeDelta = {240, 300}; }, 9},
      {"shown again", [&] { hidden->SetActive(true); }, 1},
  };
  for (const auto& c : cases) {
    Step();
    c.change();
    UILayout::MarkStale();
    // The counter keeps running, so the work of one read is the difference around it. It is taken
    // after the change, just before the read.
    int64_t before = UILayout::LaidOutCount();
    // The read asks for the right panel even where the change was in the left one: one read brings
    // the changed parts of the whole canvas up to date.
    ASSERT_TRUE(UILayout::WorldRect(*right));
    EXPECT_EQ(UILayout::LaidOutCount() - before, c.laidOut) << c.what;
    expectSameAsFullLayout(c.what);
  }
  // On the 1920 by 1080 screen the right panel is centred at 1260, 540 and measures 240 by 300.
  // The hidden object is 4 smaller each way, hence 2 in from each edge, which shows that it took
  // the size set while it was inactive.
  ExpectRect(R(hidden), 960 + 300 - 120 + 2, 540 - 150 + 2, 236, 296);
}

TEST_F(UiTest, HitTestFollowsDrawingOrder) {
  SceneObject* canvas = MakeCanvas();
  Image* a = MakeImage(canvas, "A", {}, {200, 200});
  Image* b = MakeImage(canvas, "B", {50, 0}, {200, 200});
  Image* child = MakeImage(a->gameObject(), "AChild", {}, {50, 50});
  // A spans x from 540 to 740 and B from 590 to 790, so x = 700 lies in both, yet outside the
  // child of A, which ends at 665.
  const Vector2 inBoth = centre + Vector2{60, 0};

  EXPECT_EQ(es->Raycast(inBoth), b->gameObject()) << "the later sibling is on top";
  a->transform().SetAsLastSibling();
  EXPECT_EQ(es->Raycast(inBoth), a->gameObject()) << "an overlay moved to the last sibling takes the touches";
  EXPECT_EQ(es->Raycast(centre), child->gameObject()) << "children draw above their parent";
  a->transform().SetAsFirstSibling();
  b->raycastTarget = false;
  EXPECT_EQ(es->Raycast(inBoth), a->gameObject()) << "a graphic that does not catch lets the pointer through";
  b->raycastTarget = true;
  b->gameObject()->SetActive(false);
  EXPECT_EQ(es->Raycast(inBoth), a->gameObject()) << "inactive objects are not hit";
  b->gameObject()->SetActive(true);
  // The group differs from raycastTarget in that it is a separate component on the object; the
  // result for the pointer is the same, and A below is hit.
  b->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(es->Raycast(inBoth), a->gameObject());
  EXPECT_EQ(es->Raycast({5, 5}), nullptr);

  // A canvas sorted higher is above, whatever the creation order.
  SceneObject* top = MakeCanvas(10, "Top");
  // Created after Top but sorted lower. Its image covers the whole screen, so points that miss the
  // small popup fall on it and not on the first canvas.
  SceneObject* under = MakeCanvas(5, "Under");
  MakeImage(under, "Cover", {}, {2000, 2000});
  Image* popup = MakeImage(top, "Popup", {}, {10, 10});
  EXPECT_EQ(es->Raycast(centre), popup->gameObject());
  EXPECT_EQ(es->Raycast(inBoth)->name(), "Cover");

  // A mask clips what lies outside it.
  SceneObject* masked = MakeCanvas(20, "Masked");
  SceneObject* view = MakeRect(masked, "View", {}, {100, 100});
  view->AddComponent<RectMask2D>();
  // The row reaches from 10 to 110 above the centre while the view ends at 50. A point 80 up is
  // inside the row but clipped, so the hit goes on to the canvas below; a point 40 up is inside
  // both.
  MakeImage(view, "Row", {0, 60}, {100, 100});
  EXPECT_EQ(es->Raycast(centre + Vector2{0, 80})->name(), "Cover");
  EXPECT_EQ(es->Raycast(centre + Vector2{0, 40})->name(), "Row");
}

TEST_F(UiTest, ClickNeedsDownAndUpOnTheSameButton) {
  SceneObject* canvas = MakeCanvas();
  Image* bi = MakeImage(canvas, "Button", {}, {200, 100});
  auto* button = bi->gameObject()->AddComponent<Button>();
  // The label is a graphic too and lies on top of the button, so a press in the middle hits the
  // label first.
  MakeRect(bi->gameObject(), "Label", {}, {150, 40})->AddComponent<Text>()->text = "OK";
  MakeImage(canvas, "Other", {300, 0}, {100, 100});
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });

  Click(centre);  // on the label: the click goes up to the button
  EXPECT_EQ(clicks, 1);
  // Press and release must end on the same button. The two halves are tried in both directions,
  // since checking just one end would let the other mistake pass.
  Down(centre);
  Up(centre + Vector2{300, 0});
  Step();
  EXPECT_EQ(clicks, 1) << "released over another object";
  Down(centre + Vector2{300, 0});
  Up(centre);
  Step();
  EXPECT_EQ(clicks, 1) << "pressed elsewhere";
  button->setInteractable(false);
  Click(centre);
  EXPECT_EQ(clicks, 1);
  button->setInteractable(true);
  // The group sits on the canvas, not on the button, so the button has to look at its ancestors as
  // well as at its own flag.
  auto* group = canvas->AddComponent<CanvasGroup>();
  group->interactable = false;
  Click(centre);
  EXPECT_EQ(clicks, 1) << "a canvas group above switches it off";
  group->interactable = true;
  Click(centre);
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, TemplateCallsRunBeforeRunTimeListenersAndTakeArguments) {
  // References are resolved from the root of the template, so "." means Panel even in a call
  // written on a child. An argument given as a reference is turned into the component the method
  // takes: "Set" becomes the Toggle on that object.
  auto tmpl = ObjectTemplate::FromJson("UI/TestPanel", nlohmann::json::parse(R"(
    {"name": "Panel", "components": [{"type": "Canvas"}, {"type": "UiTarget"}],
      "children": [
        {"name": "Ok", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": {"ref": "."}, "component": "UiTarget", "method": "Clicked"},
                                         {"target": {"ref": "."}, "component": "UiTarget", "method": "Pick", "arg": 3}]}]},
        {"name": "Set", "components": [{"type": "Toggle",
          "onValueChanged": [{"target": {"ref": "."}, "component": "UiTarget", "method": "TakeToggle", "arg": {"ref": "Set"}}]}]},
        {"name": "Vol", "components": [{"type": "Slider",
          "onValueChanged": [{"target": {"ref": "."}, "component": "UiTarget", "method": "Volume"}]}]},
        {"name": "Stick", "position": [0, 0, 0], "components": [
          {"type": "RectTransform", "anchoredPosition": [300, 0], "sizeDelta": [100, 100]}, {"type": "Image"},
          {"type": "EventTrigger",
           "onDrag": [{"target": {"ref": "."}, "component": "UiTarget", "method": "Dragged"}],
           "onEndDrag": [{"target": {"ref": "."}, "component": "UiTarget", "method": "Clicked"}]}]}
      ]}
  )"));
  SceneObject* panel = Instantiate(*tmpl);
  ASSERT_NE(panel, nullptr);
  auto* target = panel->GetComponent<UiTarget>();
  auto* button = panel->transform().Find("Ok")->gameObject()->GetComponent<Button>();
  // Added before the click, yet its entry must come after both template calls, which run in the
  // order in which they are written.
  button->onClick.AddListener([&] { target->log.push_back("listener"); });
  Click(centre);
  panel->transform().Find("Set")->gameObject()->GetComponent<Toggle>()->SetIsOn(true);
  panel->transform().Find("Vol")->gameObject()->GetComponent<Slider>()->setValue(0.25f);
  EXPECT_EQ(target->log, (std::vector<std::string>{"clicked", "pick 3", "listener", "toggle on", "volume 25"}));
  target->log.clear();
  // A stick bound through an event trigger gets the drag's data, from the first move.
  Down(centre + Vector2{300, 0});
  // A move of 2 pixels is already a drag here, so the trigger does not wait for the usual
  // threshold. The entry reads 640 + 302 = 942, the pointer's position on screen and not the
  // distance moved.
  es->FeedPointer(0, centre + Vector2{302, 0}, true);
  Up(centre + Vector2{302, 0});
  Step();
  EXPECT_EQ(target->log, (std::vector<std::string>{"drag 942", "clicked"}));
  // Fills the log with five entries again, so that a stray call from the copy would show up as a
  // sixth.
  target->log = {"clicked", "pick 3", "listener", "toggle on", "volume 25"};

  // A copy's calls go to the copy's own components.
  SceneObject* copy = Instantiate(*panel);
  // The run-time listener is not copied: it would have written "listener" into the original's log,
  // as it captured that target. Only the two calls from the template run, and they find the copy's
  // own UiTarget.
  copy->transform().Find("Ok")->gameObject()->GetComponent<Button>()->Press();
  EXPECT_EQ(copy->GetComponent<UiTarget>()->log, (std::vector<std::string>{"clicked", "pick 3"}));
  EXPECT_EQ(target->log.size(), 5u);
}

TEST_F(UiTest, TemplateCallsAreCheckedWhenRead) {
  testsupport::TempDir dir;
  struct Case {
    const char* call;
    const char* expect;
  };
  // Each case breaks one thing about a call: the method, a missing, ill-typed or surplus argument,
  // a reference to no object, or an object without the component needed. B carries just a Button,
  // so it serves as the wrong object both as target and as argument.
  const Case cases[] = {
      {R"({"target": {"ref": "."}, "component": "UiTarget", "method": "Nope"})", "no bindable method"},
      {R"({"target": {"ref": "."}, "component": "UiTarget", "method": "Pick"})", "needs an \"arg\""},
      {R"({"target": {"ref": "."}, "component": "UiTarget", "method": "Pick", "arg": "x"})", "does not fit"},
      {R"({"target": {"ref": "."}, "component": "UiTarget", "method": "Clicked", "arg": 1})", "takes no argument"},
      {R"({"target": {"ref": "Missing"}, "component": "UiTarget", "method": "Clicked"})", "does not resolve"},
      {R"({"target": {"ref": "B"}, "component": "UiTarget", "method": "Clicked"})", "lacks"},
      {R"({"target": {"ref": "."}, "component": "UiTarget", "method": "TakeToggle", "arg": {"ref": "B"}})", "lacks"},
  };
  for (const Case& c : cases) {
    std::string file = dir / "t.json";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before it is validated. Every round writes the same file anew.
    std::ofstream(file) << R"({"kind": "template", "root": {"name": "R", "components": [{"type": "UiTarget"}],
      "children": [{"name": "B", "components": [{"type": "Button", "onClick": [)"
                        << c.call << "]}]}]}}";
    auto errors = ValidateResourceFile(file);
    // Exactly one error is wanted: the rest of the file is valid, and one mistake must not be
    // reported twice. The assertion also guards the index below.
    ASSERT_EQ(errors.size(), 1u) << c.call;
    EXPECT_NE(errors[0].find(c.expect), std::string::npos) << errors[0];
  }
}

TEST_F(UiTest, DragBeginsPastTheThresholdAndEndsOnRelease) {
  SceneObject* canvas = MakeCanvas();
  Image* pad = MakeImage(canvas, "Pad", {}, {300, 300});
  auto* probe = pad->gameObject()->AddComponent<PointerProbe>();
  Down(centre);
  es->FeedPointer(0, centre + Vector2{4, 0}, true);  // under the 10 px threshold
  Step();
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down"}));
  // The move that crosses the threshold gives both the begin and the first drag event; the next
  // one gives another drag with the step 0, 20 from the point before.
  es->FeedPointer(0, centre + Vector2{30, 0}, true);
  es->FeedPointer(0, centre + Vector2{30, 20}, true);
  Up(centre + Vector2{30, 20});
  Step();
  // The click still comes after a drag because the press, the drag and the release all belong to
  // the same object. It falls between the up and the end of the drag.
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down", "begin", "drag", "drag", "up", "click", "end"}));
  EXPECT_EQ(probe->lastDelta, Vector2(0, 20));

  // Sticks drag from the first move, each finger on its own.
  probe->log.clear();
  // From here on a move of one pixel is enough. The two pads do not overlap: the first ends 150
  // right of the centre and the second begins at 300.
  probe->threshold = false;
  Image* pad2 = MakeImage(canvas, "Pad2", {400, 0}, {200, 200});
  auto* probe2 = pad2->gameObject()->AddComponent<PointerProbe>();
  probe2->threshold = false;
  Down(centre, 1);
  Down(centre + Vector2{400, 0}, 2);
  es->FeedPointer(1, centre + Vector2{1, 0}, true);
  es->FeedPointer(2, centre + Vector2{400, 1}, true);
  // Just finger 1 is lifted. The second pad's log must stop at its drag, which shows that one
  // finger's release does not end another's drag.
  Up(centre + Vector2{1, 0}, 1);
  Step();
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down", "begin", "drag", "up", "click", "end"}));
  EXPECT_EQ(probe2->log, (std::vector<std::string>{"down", "begin", "drag"}));
  EXPECT_TRUE(es->IsPointerDown(2));
  EXPECT_FALSE(es->IsPointerDown(1));
}

TEST_F(UiTest, ScrollingAListCancelsTheClickOnARow) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* view = MakeRect(canvas, "View", {}, {300, 300});
  view->AddComponent<Image>();
  SceneObject* content = MakeRect(view, "Content", {}, {300, 900});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content->GetComponent<RectTransform>();
  scroll->horizontal = false;
  // The content must be assigned before this, as the position is relative to it. 1 means the top
  // of the content lines up with the top of the view, 0 the same at the bottom.
  scroll->setVerticalNormalizedPosition(1.f);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.f, 1e-5f);
  Image* row = MakeImage(content, "Row", {0, 400}, {300, 100});  // the first row, at the top
  int clicks = 0;
  row->gameObject()->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  // Taken while the list is at the top and used as a fixed screen point afterwards, although the
  // row itself moves when the list scrolls.
  Vector2 rowAt{row->transform().position().x, row->transform().position().y};
  Click(rowAt);
  EXPECT_EQ(clicks, 1);
  Down(rowAt);
  // The button does not handle drags, so the drag goes up to the scroll view, and the press on the
  // row no longer counts as a click. The content is 900 high in a view of 300, so 150 of the 600
  // hidden pixels move the position from 1 to 0.75.
  es->FeedPointer(0, rowAt + Vector2{0, 150}, true);
  Up(rowAt + Vector2{0, 150});
  Step();
  EXPECT_EQ(clicks, 1) << "the drag went to the scroll view";
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.75f, 1e-4f);  // 150 of 600 hidden
  // Dragging past the end stops at the end.
  Down(rowAt);
  es->FeedPointer(0, rowAt + Vector2{0, 2000}, true);
  Up(rowAt + Vector2{0, 2000});
  Step();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.f, 1e-4f);
}

TEST_F(UiTest, ToggleGroupKeepsExactlyOneOn) {
  SceneObject* canvas = MakeCanvas();
  auto* group = canvas->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    Image* img = MakeImage(canvas, "T", {i * 120.f, 0}, {100, 100});
    auto* t = img->gameObject()->AddComponent<Toggle>();
    t->SetGroup(group);
    // The index is captured by value, since the loop variable is gone by the time the listener
    // runs, while events is shared by all three.
    t->onValueChanged.AddListener([&events, i](bool on) { events.push_back(std::to_string(i) + (on ? " on" : " off")); });
    toggles.push_back(t);
  }
  Step();  // the group starts: the first toggle is switched on
  EXPECT_TRUE(toggles[0]->isOn);
  Click(centre + Vector2{240, 0});
  // The toggle that loses its place reports before the new one does. The "0 on" at the front came
  // from the group's start, so that change is notified as well.
  EXPECT_EQ(events, (std::vector<std::string>{"0 on", "0 off", "2 on"}));
  EXPECT_FALSE(toggles[0]->isOn);
  EXPECT_TRUE(toggles[2]->isOn);
  Click(centre + Vector2{240, 0});
  EXPECT_TRUE(toggles[2]->isOn) << "the last toggle on cannot be switched off";
  group->allowSwitchOff = true;
  Click(centre + Vector2{240, 0});
  EXPECT_TRUE(group->ActiveToggles().empty());
  // Switches a toggle on without an event, so the last entry is still that of the toggle switched
  // off by the click.
  toggles[1]->SetIsOnWithoutNotify(true);
  EXPECT_EQ(events.back(), "2 off");
}

TEST_F(UiTest, PasswordFieldMasksAndLimitsCharacters) {
  SceneObject* canvas = MakeCanvas();
  Image* box = MakeImage(canvas, "Field", {}, {300, 60});
  auto* label = MakeRect(box->gameObject(), "Text", {}, {280, 50})->AddComponent<Text>();
  label->raycastTarget = false;
  auto* field = box->gameObject()->AddComponent<InputField>();
  field->textComponent = label;
  field->contentType = InputContentType::Password;
  field->characterLimit = 8;
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });

  es->FeedText("ignored");  // not focused yet
  Click(centre);
  EXPECT_TRUE(field->isFocused());
  // Ten characters against a limit of eight, so the last two are dropped. The two umlauts take two
  // bytes each in UTF-8, and a limit counted in bytes would have cut the text earlier.
  es->FeedText("pässwörd12");
  Step();
  EXPECT_EQ(field->text, "pässwörd") << "eight characters, not eight bytes";
  EXPECT_EQ(field->displayText(), "********");
  EXPECT_EQ(label->text, "********");
  // Removes one whole character. Enter then ends the edit, which drops the focus and reports the
  // text once.
  es->FeedEditKey(KeyCode::Backspace);
  es->FeedEditKey(KeyCode::Enter);
  Step();
  EXPECT_EQ(field->text, "pässwör");
  EXPECT_EQ(label->text, "*******");
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{"pässwör"}));

  // Escape gives back the text it had; a press elsewhere ends the edit.
  Click(centre);
  es->FeedText("xyz");
  es->FeedEditKey(KeyCode::Escape);
  Step();
  EXPECT_EQ(field->text, "pässwör");
  Click(centre);
  // The field holds seven characters again after the Escape, so this one just fits under the
  // limit. The press at 5, 5 hits nothing and still ends the edit, keeping the text, unlike
  // Escape.
  es->FeedText("!");
  Click({5, 5});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended.back(), "pässwör!");

  field->contentType = InputContentType::Standard;
  // Zero means no limit: the ten characters that remain after the line break is dropped are all
  // shown.
  field->characterLimit = 0;
  field->SetText("a\nb<b>c</b>");
  EXPECT_EQ(field->displayText(), "ab<b>c</b>") << "one line, shown as typed";
}

TEST_F(UiTest, RecycleListReusesRowsWhileScrolling) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* view = MakeRect(canvas, "List", {}, {300, 300});
  view->AddComponent<Image>();
  view->AddComponent<RectMask2D>();
  SceneObject* content = MakeRect(view, "Content", {}, {0, 0});
  // The content is pinned to the top edge of the view and takes its width; its height of zero is
  // left for the list to set from the number of rows.
  content->GetComponent<RectTransform>()->setAnchorMin({0, 1});
  content->GetComponent<RectTransform>()->setAnchorMax({1, 1});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content->GetComponent<RectTransform>();
  scroll->horizontal = false;
  SceneObject* row = MakeRect(canvas, "RowTemplate", {}, {300, 60});
  row->AddComponent<Text>();
  // Inactive, so the template itself is neither shown nor hit. It is not counted among the created
  // cells either.
  row->SetActive(false);
  auto* list = view->AddComponent<RecycleListView>();
  list->cellTemplate = row;
  list->cellSize = 60;
  int fills = 0;
  // Runs whenever a cell is given a data index, including when a used cell gets a new one, so
  // fills grows with scrolling while the number of cells does not.
  list->SetSimpleSource(100, [&](SceneObject& r, int i) {
    r.GetComponent<Text>()->text = "row " + std::to_string(i);
    ++fills;
  });
  // No frame is needed before these reads. Five rows of 60 fill the view of 300, giving rows 0 to
  // 4. The content is 100 times 60 = 6000 high and hangs down from the view's top edge at 360 +
  // 150.
  EXPECT_EQ(list->StartDataIndex(), 0);
  EXPECT_EQ(list->EndDataIndex(), 4);
  EXPECT_EQ(list->createdCellCount(), 5);
  ExpectRect(R(content), 490, 360 + 150 - 6000, 300, 6000);

  for (int step = 1; step <= 60; ++step) {  // scroll down a good way, a few pixels a frame
    // Each step is 1% of the 6000 - 300 = 5700 hidden pixels, so 57 pixels, a little less than a
    // row. After 60 steps about 3420 pixels have passed, near row 57; the check below is loose so
    // that rounding does not matter.
    scroll->setVerticalNormalizedPosition(1.f - step * 0.01f);
    Step();
  }
  int first = list->StartDataIndex();
  EXPECT_GT(first, 30);
  auto cells = list->VisibleCells();
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells.front()->dataIndex, first);
  EXPECT_EQ(cells.front()->GetComponent<Text>()->text, "row " + std::to_string(first));
  EXPECT_LE(list->createdCellCount(), 7) << "rows are recycled, not made anew";
  EXPECT_GT(fills, 30);
  // The row shown is where its data index says.
  Rect vr = R(view);
  Rect cr = R(cells.front()->gameObject());
  // The first visible row must cover the view's top edge: it starts at or below that edge and ends
  // less than one row height below it or higher.
  EXPECT_LE(cr.yMin(), vr.yMax());
  EXPECT_GT(cr.yMax(), vr.yMax() - 60.f);

  list->JumpToDataIndex(90);
  EXPECT_EQ(list->StartDataIndex(), 90);
  // Three rows are 180 high and fit in the view, so the list has to come back from row 90 and show
  // all of them.
  list->SetCount(3);
  EXPECT_EQ(list->EndDataIndex(), 2);
  EXPECT_EQ(list->VisibleCells().size(), 3u);
}

TEST_F(UiTest, RadarChartPlacesSixAxesClockwiseFromTheTop) {
  SceneObject* canvas = MakeCanvas();
  auto* chart = MakeRect(canvas, "Radar", {}, {200, 240})->AddComponent<RadarChart>();
  const float values[6] = {1.f, 0.5f, 0.f, 1.f, 2.f, 0.25f};
  for (int i = 0; i < 6; ++i) chart->SetValue(i, values[i]);
  chart->Redraw();
  const float s = std::sqrt(3.f) / 2.f;
  // The radius is half the smaller side, 100. Axis i points 60 times i degrees clockwise from
  // straight up, at value times 100 times (sin, cos): axis 1 with 0.5 gives 50 times (s, 0.5), or
  // 43.3, 25. Axis 4 is given 2 and drawn as 1.
  const Vector2 expect[6] = {{0, 100}, {50 * s, 25}, {0, 0}, {0, -100}, {-100 * s, -50}, {-25 * s, 12.5f}};
  ASSERT_EQ(chart->points().size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(chart->points()[i].x, expect[i].x, 1e-3f) << i;
    EXPECT_NEAR(chart->points()[i].y, expect[i].y, 1e-3f) << i;
  }
  EXPECT_FLOAT_EQ(chart->GetValue(4), 1.f) << "values are cut to 0..1";
}

TEST_F(UiTest, SliderAndDropdownFollowThePointer) {
  SceneObject* canvas = MakeCanvas();
  auto* slider = MakeImage(canvas, "Slider", {}, {200, 20})->gameObject()->AddComponent<Slider>();
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  std::vector<float> values;
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  // The press is 50 of 200 pixels from the left end: 0.25 of 10 is 2.5, which rounds to 3. The
  // move to 60 right of the centre gives 160 / 200, so 8. The release at the same point changes
  // nothing and sends no third event.
  Down(centre + Vector2{-100 + 50, 0});
  es->FeedPointer(0, centre + Vector2{60, 0}, true);
  Up(centre + Vector2{60, 0});
  Step();
  EXPECT_EQ(values, (std::vector<float>{3.f, 8.f}));

  auto* ddImage = MakeImage(canvas, "Language", {0, 200}, {200, 40});
  auto* caption = MakeRect(ddImage->gameObject(), "Caption", {}, {200, 40})->AddComponent<Text>();
  caption->raycastTarget = false;
  auto* dd = ddImage->gameObject()->AddComponent<Dropdown>();
  dd->captionText = caption;
  dd->AddOptions({"한국어", "English", "日本語", "中文"});
  std::vector<int> picks;
  dd->onValueChanged.AddListener([&](int v) { picks.push_back(v); });
  // Adding the options already shows the first one in the caption, without an event for it.
  EXPECT_EQ(caption->text, "한국어");
  Click(centre + Vector2{0, 200});
  ASSERT_TRUE(dd->isExpanded());
  // The list opens under the drop-down, one row of 40 per option: the third row is 100 below its top.
  Click(centre + Vector2{0, 200 - 20 - 100});
  EXPECT_FALSE(dd->isExpanded());
  EXPECT_EQ(picks, (std::vector<int>{2}));
  EXPECT_EQ(caption->text, "日本語");
  Click(centre + Vector2{0, 200});
  Click({5, 5});  // outside: closes without a change
  EXPECT_FALSE(dd->isExpanded());
  EXPECT_EQ(picks.size(), 1u);
}

TEST_F(UiTest, PlayEffectRunsInRealTimeAndEndsAtRest) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* banner = MakeRect(canvas, "Banner", {0, 100}, {300, 80});
  auto* fx = banner->AddComponent<UIPlayEffect>();
  fx->preset = "slideUp";
  fx->duration = 0.5f;
  Time::setTimeScale(0.f);  // paused game: the effect still plays
  fx->Play();
  // The starting pose is set by Play itself, before any frame, so the banner is never seen at rest
  // first. The test adds no CanvasGroup; the effect provides the one read here.
  EXPECT_FLOAT_EQ(banner->GetComponent<CanvasGroup>()->alpha, 0.f);
  // The effect starts its distance below the place where the banner was put, so that place, 100,
  // has to be remembered and reached again at the end.
  EXPECT_NEAR(banner->GetComponent<RectTransform>()->anchoredPosition.y, 100 - fx->distance, 1e-4f);
  Step(15);
  EXPECT_TRUE(fx->isPlaying());
  EXPECT_GT(fx->progress(), 0.4f);
  Step(30);
  EXPECT_FALSE(fx->isPlaying());
  EXPECT_FLOAT_EQ(banner->GetComponent<CanvasGroup>()->alpha, 1.f);
  EXPECT_NEAR(banner->GetComponent<RectTransform>()->anchoredPosition.y, 100, 1e-4f);
  fx->Play("popIn");
  EXPECT_NEAR(banner->transform().localScale().x, 0.6f, 1e-4f);
  // No frame runs after this. Hiding the banner must put the scale back at once, or it would
  // reappear at the 0.6 it starts from.
  banner->SetActive(false);  // hidden mid-way: back at rest
  EXPECT_NEAR(banner->transform().localScale().x, 1.f, 1e-4f);
  // The time scale is global, so it is set back for the tests that follow.
  Time::setTimeScale(1.f);
}

TEST(UiText, LinesBreakOnNewlinesAndNothingElseIsRead) {
  Text t;
  // The line ends in a backslash and the letter n, not a line break, so it stays as text, as does
  // the colour tag. The carriage return and line feed count as one break and leave nothing behind
  // in the first line.
  t.text = "3 COMBO\r\n<color=red>Kim</color>\\n";
  EXPECT_EQ(t.lines(), (std::vector<std::string>{"3 COMBO", "<color=red>Kim</color>\\n"}));
}

namespace {

// Writes the 8-byte PNG signature and one IHDR chunk: 4 bytes of length, 4 of type, 13 of data and
// 4 of checksum, 33 in all. What is not set stays zero, so the file can tell its size but holds no
// picture.
void WritePngHeader(const std::string& file, uint32_t w, uint32_t h) {
  unsigned char bytes[33] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 4; ++i) {
    // PNG stores numbers with the highest byte first, so a width of 128 becomes 0, 0, 0, 128 at
    // offsets 16 to 19; the height follows at 20.
    bytes[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    bytes[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
  }
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

TEST_F(UiTest, AtlasSpritesAreFoundByName) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "AtlasSprite");
  WritePngHeader(dir / "AtlasSprite/Icons.png", 128, 64);
  std::ofstream(dir / "AtlasSprite/Icons.json")
      << R"({"kind": "spriteAtlas", "image": "AtlasSprite/Icons.png", "sprites": {"kr": [0, 0, 64, 64], "un": [64, 0, 64, 64]}})";
  // The sprite "big" would reach 100 + 64 = 164 in an image 128 wide. The valid "kr" beside it
  // does not save the atlas: it fails to load as a whole.
  std::ofstream(dir / "AtlasSprite/Broken.json")
      << R"({"kind": "spriteAtlas", "image": "AtlasSprite/Icons.png", "sprites": {"kr": [0, 0, 64, 64], "big": [100, 0, 64, 64]}})";
  std::string oldRoot = Resources::Root();
  Resources::SetRoot(dir.path().string());
  // Atlases are cached by name, so the cache is emptied whenever the root changes; otherwise a
  // name could return an atlas loaded from the other directory.
  SpriteAtlas::ClearCache();

  auto atlas = SpriteAtlas::Load("AtlasSprite/Icons");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->width(), 128);
  ASSERT_NE(atlas->GetSprite("un"), nullptr);
  EXPECT_EQ(atlas->GetSprite("un")->rect, Rect(64, 0, 64, 64));
  EXPECT_EQ(atlas->GetSprite("xx"), nullptr);
  EXPECT_EQ(SpriteAtlas::Load("AtlasSprite/Icons"), atlas) << "cached";

  SceneObject* canvas = MakeCanvas();
  auto* img = MakeImage(canvas, "Flag", {}, {64, 64});
  EXPECT_TRUE(img->SetSprite("AtlasSprite/Icons", "kr"));
  EXPECT_EQ(img->GetSprite()->name, "kr");
  // The image held "kr" until here, so the failed call must clear it, not keep the old sprite.
  EXPECT_FALSE(img->SetSprite("AtlasSprite/Icons", "zz"));
  EXPECT_EQ(img->GetSprite(), nullptr) << "a missing sprite leaves the image without one";

  EXPECT_EQ(SpriteAtlas::Load("AtlasSprite/Broken"), nullptr);
  auto errors = ValidateResourceFile(dir / "AtlasSprite/Broken.json");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"big\""), std::string::npos) << errors[0];
  EXPECT_TRUE(ValidateResourceFile(dir / "AtlasSprite/Icons.json").empty());

  // Restored before the temporary directory goes away with this test, so that later loads do not
  // look in a directory that no longer exists.
  Resources::SetRoot(oldRoot);
  SpriteAtlas::ClearCache();
}

TEST_F(UiTest, TemplateSetsTheImageTypeUnderItsOwnName) {
  // In a component entry the key "type" already names the component class, so the image's own type
  // field is read from "imageType", where 3 stands for Filled.
  auto tmpl = ObjectTemplate::FromJson("UI/TestBar", nlohmann::json::parse(R"(
    {"name": "Bar", "components": [{"type": "RectTransform"},
      {"type": "Image", "imageType": 3, "fillMethod": 0, "fillAmount": 0.5}]}
  )"));
  SceneObject* bar = Instantiate(*tmpl);
  ASSERT_NE(bar, nullptr);
  auto* img = bar->GetComponent<Image>();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->type, ImageType::Filled);
  EXPECT_FLOAT_EQ(img->fillAmount, 0.5f);
}
