// The UI renderer on a real OpenGL context: text in the four languages, line breaks and
// alignment, image fills, sprites, masks, the caret of a focused input, bare widgets and the
// world-positioned canvas.
#include <stb_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/resources.h"
#include "engine/sprite_atlas.h"
#include "engine/ui.h"
#include "gl_fixture.h"

using namespace engine;

namespace {

// Builds widgets under a canvas, draws them with DrawUi and reads pixels from the Frame. Box
// places a rectangle from its parent's lower-left corner, and Label and Fill add a component to
// such a box. DrawUi updates the canvases before drawing, so changes made just before it are in
// the picture. With the UI drawn alone the background is black, so a sum of 0 means that nothing
// was drawn there. Line breaking and glyph lookup are also checked directly, without going through
// pixels.
class UiRenderTest : public GlTest {
 protected:
  SceneObject* MakeCanvas() {
    SceneObject* c = world->CreateObject("Canvas");
    c->AddComponent<Canvas>();
    return c;
  }
  // A rectangle placed by its lower-left corner inside the parent's rectangle.
  SceneObject* Box(SceneObject* parent, Rect r, const char* name = "Box") {
    SceneObject* o = world->CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    // With anchors and pivot all at the lower left, r.x and r.y are plain offsets from the
    // parent's corner.
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->anchoredPosition = {r.x, r.y};
    rt->sizeDelta = {r.width, r.height};
    // Brings the rectangle up to date at once, before components or children that depend on it are
    // added.
    rt->Relayout();
    return o;
  }
  // Alignment 3, 4 and 5 put the text at the left, centre and right of the rectangle.
  Text* Label(SceneObject* parent, Rect r, const std::string& s, int size = 28, int alignment = 3) {
    auto* t = Box(parent, r, "Label")->AddComponent<Text>();
    t->text = s;
    t->fontSize = size;
    t->alignment = alignment;
    return t;
  }
  Image* Fill(SceneObject* parent, Rect r, Color c) {
    auto* img = Box(parent, r, "Image")->AddComponent<Image>();
    img->color = c;
    return img;
  }
  Frame DrawUi() {
    Canvas::ForceUpdateCanvases();
    return Draw(false, true);
  }
  // Horizontal extent of the bright pixels in a band: {min x, max x}, or {-1, -1}.
  static std::pair<int, int> InkSpan(const Frame& f, int y0, int y1) {
    int lo = -1, hi = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < f.width; ++x)
        if (f.at(x, y).sum() > 120) {
          // -1 stands for no ink yet and needs its own case: std::min with -1 would keep -1 for
          // good.
          lo = lo < 0 ? x : std::min(lo, x);
          hi = std::max(hi, x);
        }
    return {lo, hi};
  }
};

TEST_F(UiRenderTest, TextInAllFourLanguagesDrawsEveryGlyph) {
  struct Case {
    const char* language;
    const char* text;
  };
  const Case cases[] = {{"Korean", "강철 랭크 전투"}, {"English", "Steel Rank Battle"},
                        {"Japanese", "鋼鉄ランク 戦闘"}, {"Chinese", "钢铁排名 战斗"}};
  SceneObject* canvas = MakeCanvas();
  // The rows start at y 300, 230, 160 and 90 and are 50 high, which leaves 20 empty pixels between
  // them and nothing below 90.
  for (int i = 0; i < 4; ++i) Label(canvas, Rect(20, 300 - 70.f * static_cast<float>(i), 600, 50), cases[i].text);
  Frame f = DrawUi();
  std::vector<std::vector<bool>> masks;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].language);
    int y0 = 300 - 70 * i;
    int ink = f.CountBright(20, y0, 620, y0 + 50);
    // The band holds 600 × 50 = 30000 pixels. Ink must cover more than 400 and fewer than 10000 of
    // them.
    EXPECT_GT(ink, 400) << "glyph pixels appear";
    EXPECT_LT(ink, 600 * 50 / 3) << "glyphs, not filled boxes";
    std::vector<uint32_t> cps;
    DecodeUtf8(cases[i].text, cps);
    for (uint32_t cp : cps) {
      // Looked up at the quantised form of 28, the size Label uses by default.
      const Glyph* g = s_font->GetGlyph(cp, FontAtlas::QuantiseSize(28));
      ASSERT_NE(g, nullptr);
      // A glyph can be returned without the font having it, so a non-null result is not enough and
      // the flag is checked too.
      EXPECT_TRUE(g->provided) << "U+" << std::hex << cp << " is missing from the font";
    }
    std::vector<bool> m;
    for (int y = y0; y < y0 + 50; ++y)
      for (int x = 20; x < 620; ++x) m.push_back(f.at(x, y).sum() > 120);
    masks.push_back(m);
  }
  // Compares the six different pairs. Two equal masks would mean that the picture does not depend
  // on the text.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(masks[a], masks[b]) << cases[a].language << " and " << cases[b].language;
  // Nothing is drawn between the lines.
  EXPECT_EQ(f.CountBright(0, 0, kWidth, 80), 0);
}

TEST_F(UiRenderTest, TextBreaksLinesAndKeepsItsAlignment) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    int alignment;
    int lines;
  };
  // Line counts above 1 are minimums, because where a line breaks depends on the font's glyph
  // widths. A count of 1 is exact.
  const Case cases[] = {
      {"one short line", "Steel Rank", 400, 0, 1},
      {"newline characters", "first\nsecond\r\nthird", 400, 0, 3},
      {"words wrap at spaces", "alpha beta gamma delta epsilon zeta", 180, 0, 3},
      {"Japanese wraps between characters", "日本語の文章は空白なしで折り返します", 160, 0, 3},
      {"a word longer than the line breaks inside", "Supercalifragilistic", 90, 0, 2},
      {"no width, no wrapping", "alpha beta gamma delta", 0, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayout layout;
    TextLayoutOptions o;
    o.fontSize = 24;
    o.alignment = c.alignment;
    Rect r(10, 10, c.width, 200);
    LayoutText(*s_font, c.text, r, o, layout);
    EXPECT_GE(layout.lineCount, c.lines);
    if (c.lines == 1) {
      EXPECT_EQ(layout.lineCount, 1);
    }
    // A width of 0 turns wrapping off and leaves no right edge to hold the glyphs to. Elsewhere 2
    // pixels are allowed for glyphs that overhang slightly.
    if (c.width > 0)
      for (const auto& q : layout.quads) {
        EXPECT_GE(q.x0, r.x - 2.f);
        EXPECT_LE(q.x1, r.xMax() + 2.f) << "a glyph runs out of the rectangle";
      }
  }

  // Left, centre and right alignment on screen.
  SceneObject* canvas = MakeCanvas();
  // The three rectangles span x 100 to 540, so the ink should start near 100, be centred near 320
  // and end near 540.
  Label(canvas, Rect(100, 280, 440, 40), "Rank", 28, 3);
  Label(canvas, Rect(100, 200, 440, 40), "Rank", 28, 4);
  Label(canvas, Rect(100, 120, 440, 40), "Rank", 28, 5);
  Frame f = DrawUi();
  auto left = InkSpan(f, 280, 320), centre = InkSpan(f, 200, 240), right = InkSpan(f, 120, 160);
  // InkSpan gives -1 for an empty band, so the test stops here instead of comparing positions that
  // do not exist.
  ASSERT_GE(left.first, 0);
  ASSERT_GE(centre.first, 0);
  ASSERT_GE(right.first, 0);
  EXPECT_NEAR(left.first, 100, 6);
  EXPECT_NEAR((centre.first + centre.second) / 2, 320, 6);
  EXPECT_NEAR(right.second, 540, 6);
  EXPECT_NEAR(left.second - left.first, right.second - right.first, 2) << "the same word, the same width";
}

TEST_F(UiRenderTest, FilledImagesShowTheirShare) {
  struct Case {
    const char* name;
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    // Which quadrant centres show colour: lower left, upper left, upper right, lower right.
    bool quadrant[4];
  };
  // The sweeps follow a clock face. A quarter clockwise from the top covers the upper right; three
  // quarters clockwise from the bottom pass the lower left, upper left and upper right. The
  // half-filled radial 180 turns about the middle of the bottom edge, starting at the left, so it
  // covers the left half.
  const Case cases[] = {
      {"horizontal from the left", FillMethod::Horizontal, 0, true, 0.5f, {true, true, false, false}},
      {"horizontal from the right", FillMethod::Horizontal, 1, true, 0.5f, {false, false, true, true}},
      {"vertical from the top", FillMethod::Vertical, 1, true, 0.5f, {false, true, true, false}},
      {"radial 360 from the top, clockwise", FillMethod::Radial360, 2, true, 0.25f, {false, false, true, false}},
      {"radial 360 from the top, counter-clockwise", FillMethod::Radial360, 2, false, 0.25f, {false, true, false, false}},
      {"radial 360 three quarters", FillMethod::Radial360, 0, true, 0.75f, {true, true, true, false}},
      {"radial 180 from the bottom, clockwise", FillMethod::Radial180, 0, true, 0.5f, {true, true, false, false}},
      {"radial 90 from the lower left", FillMethod::Radial90, 0, true, 1.0f, {true, true, true, true}},
      {"empty", FillMethod::Horizontal, 0, true, 0.f, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new world the previous case's image would still be drawn along with this one.
    world.reset();
    world = std::make_unique<World>();
    SceneObject* canvas = MakeCanvas();
    Image* img = Fill(canvas, Rect(200, 60, 240, 240), Color(1, 1, 1, 1));
    img->type = ImageType::Filled;
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->fillAmount = c.amount;
    Frame f = DrawUi();
    // The image covers x 200 to 440 and y 60 to 300, with its centre at (320, 180). Each sample is
    // 60 pixels from the centre lines, well away from the borders of the half and quarter fills.
    const int qx[4] = {260, 260, 380, 380}, qy[4] = {120, 240, 240, 120};
    for (int q = 0; q < 4; ++q) EXPECT_EQ(f.at(qx[q], qy[q]).sum() > 600, c.quadrant[q]) << "quadrant " << q;
    EXPECT_EQ(f.at(150, 180).sum(), 0) << "nothing outside the image";
  }
}

TEST_F(UiRenderTest, SpritesComeFromTheAtlasAndMasksClip) {
  auto atlas = SpriteAtlas::Load("AtlasSprite/BattleUI");
  ASSERT_NE(atlas, nullptr);
  const Sprite* round = atlas->GetSprite("ui_round");
  ASSERT_NE(round, nullptr);
  int w = 0, h = 0, n = 0;
  // The atlas picture is decoded here a second time to learn the sprite's alpha without the
  // renderer. Asking for 4 channels gives RGBA whatever the file holds, so alpha is at offset 3; n
  // receives the file's own channel count.
  unsigned char* px = stbi_load((Resources::Root() + "/" + atlas->imagePath()).c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  auto atlasAlpha = [&](float fx, float fy) {
    // Scaling by width - 1 keeps a fraction of 1 on the sprite's last pixel instead of the first
    // one after it.
    int x = static_cast<int>(round->rect.x + fx * (round->rect.width - 1));
    int y = static_cast<int>(round->rect.y + fy * (round->rect.height - 1));
    return px[(y * w + x) * 4 + 3];
  };
  int centreAlpha = atlasAlpha(0.5f, 0.5f), cornerAlpha = atlasAlpha(0.f, 0.f);
  // Freed after both lambda calls, which read from px, and before the assertions, which would
  // leave the function early on failure and leak it.
  stbi_image_free(px);
  ASSERT_GT(centreAlpha, 200);
  ASSERT_LT(cornerAlpha, 40);

  SceneObject* canvas = MakeCanvas();
  // Placed at 40 and 128 wide, the sprite has its middle at 104; 42 is just inside its corner.
  Image* sprite = Fill(canvas, Rect(40, 40, 128, 128), Color(1, 1, 1, 1));
  ASSERT_TRUE(sprite->SetSprite("AtlasSprite/BattleUI", "ui_round"));
  // A masked view: its child is three times its size.
  SceneObject* view = Box(canvas, Rect(300, 100, 100, 100), "View");
  // The view covers x 300 to 400 and y 100 to 200, while its child reaches from 200 to 500 and 0
  // to 300. The three points checked outside the view lie within the child, so they would be green
  // without the mask.
  view->AddComponent<RectMask2D>();
  Fill(view, Rect(-100, -100, 300, 300), Color(0, 1, 0, 1));
  Frame f = DrawUi();
  EXPECT_GT(f.at(104, 104).sum(), 600) << "the sprite's middle";
  EXPECT_LT(f.at(42, 42).sum(), 120) << "the sprite's transparent corner";
  EXPECT_GT(f.at(350, 150).g, 200) << "inside the mask";
  EXPECT_EQ(f.at(290, 150).sum(), 0) << "left of the mask";
  EXPECT_EQ(f.at(350, 210).sum(), 0) << "above the mask";
  EXPECT_EQ(f.at(410, 90).sum(), 0) << "below right of the mask";
}

TEST_F(UiRenderTest, FocusedInputShowsACaretAndPasswordsShowTheirMask) {
  SceneObject* canvas = MakeCanvas();
  SceneObject* fieldObj = Box(canvas, Rect(100, 150, 300, 50), "Field");
  fieldObj->AddComponent<Image>()->color = Color(0.1f, 0.1f, 0.1f, 1);
  Text* label = Label(fieldObj, Rect(10, 0, 280, 50), "", 28, 3);
  auto* field = fieldObj->AddComponent<InputField>();
  field->textComponent = label;
  field->contentType = InputContentType::Password;
  field->SetText("abc");
  // The label is read after a frame has run, which gives the field the chance to write its masked
  // text there.
  Step();
  EXPECT_EQ(label->text, "***") << "the label shows the mask, never the password";
  // Drawn before the field is activated, so the two frames differ by the focus alone.
  Frame idle = DrawUi();
  auto masked = InkSpan(idle, 150, 200);
  ASSERT_GE(masked.first, 0);

  field->ActivateInputField();
  ASSERT_TRUE(field->isFocused());
  Frame focused = DrawUi();
  auto withCaret = InkSpan(focused, 150, 200);
  EXPECT_GT(withCaret.second, masked.second + 1) << "the caret stands after the last character";
  // The caret must end 2 to 19 pixels beyond the last mask character: clearly apart from it, yet
  // still next to the text.
  EXPECT_LT(withCaret.second, masked.second + 20);
  EXPECT_GT(focused.CountBright(100, 150, 400, 200), idle.CountBright(100, 150, 400, 200));
}

TEST_F(UiRenderTest, BareSliderAndToggleGetAPlainLook) {
  SceneObject* canvas = MakeCanvas();
  auto* slider = Box(canvas, Rect(100, 250, 400, 20), "Slider")->AddComponent<Slider>();
  // A quarter of the 400-pixel width ends at x 200, so the sample at 150 is in the filled part and
  // the one at 350 is on the bare track.
  slider->setValue(0.25f);
  auto* on = Box(canvas, Rect(100, 100, 200, 30), "On")->AddComponent<Toggle>();
  on->SetIsOn(true);
  // This toggle is left in its starting state, which the test expects to be off.
  Box(canvas, Rect(350, 100, 200, 30), "Off")->AddComponent<Toggle>();
  Frame f = DrawUi();
  EXPECT_GT(f.at(150, 260).b, 200) << "filled up to a quarter";
  EXPECT_LT(f.at(350, 260).b, 100) << "the track beyond the value";
  // Both samples lie 14 pixels in from the left edge and halfway up their toggle, so they differ
  // only by its state.
  Pixel onMark = f.at(114, 115), offMark = f.at(364, 115);
  EXPECT_GT(onMark.b, 200) << "the check of a toggle that is on";
  EXPECT_LT(offMark.b, 100);
}

TEST_F(UiRenderTest, WorldCanvasIsDrawnWhereTheCameraSeesIt) {
  SceneObject* cam = world->CreateObject("Main Camera");
  cam->setTag("MainCamera");
  auto* camera = cam->AddComponent<Camera>();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = Color(0, 0, 0, 1);
  Vector3 anchor{2, 1, 10};
  SceneObject* plate = world->CreateObject("Plate");
  plate->AddComponent<RectTransform>()->setSizeDelta({200, 40});
  plate->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
  // Placed once it is a world canvas: a new canvas starts as a screen overlay, laid over the screen.
  plate->transform().setPosition(anchor);
  // The scale turns the 200 × 40 units of the rectangle into 2 × 0.4 metres.
  plate->transform().setLocalScale({0.01f, 0.01f, 0.01f});
  SceneObject* bar = world->CreateObject("Bar", &plate->transform());
  // Stretched over its parent, the bar colours the whole plate, so the pixel at the anchor has to
  // be red.
  bar->AddComponent<RectTransform>()->Stretch();
  bar->AddComponent<Image>()->color = Color(1, 0, 0, 1);
  Canvas::ForceUpdateCanvases();
  Frame f = Draw(true, true);
  // The anchor is the plate's position in the world, so its projection tells where on screen the
  // plate must appear.
  Vector3 s = camera->WorldToScreenPoint(anchor);
  Pixel p = f.at(static_cast<int>(s.x), static_cast<int>(s.y));
  EXPECT_GT(p.r, 200);
  EXPECT_LT(p.g, 60);
  // 2 m wide at 10 m: a fifth of the view's height across (60 degrees), so well under half the screen.
  EXPECT_EQ(f.at(static_cast<int>(s.x) - 150, static_cast<int>(s.y)).sum(), 0);
}

}  // namespace
