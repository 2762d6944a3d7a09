// The five mech families side by side, each in its own paint and with a different kind of weapon,
// as drawn at 1280x720 (the pictures are kept under the build folder, screens/, for a look): the
// paint lands on the painted panels only, so seams, trim and bare metal keep their own colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/template_manager.h"
#include "data/unit_save_data.h"
#include "desktop/gl_fixture.h"
#include "engine/camera.h"
#include "engine/desktop/gl_util.h"
#include "engine/object_template.h"
#include "engine/render.h"
#include "units/unit.h"

namespace {

using WideGlTest = GlTestSized<1280, 720>;

// The fixture builds whole mechs without loading a game scene: item ids come from the template
// rows by model name, a save made of those ids is assembled into a unit, and a plain stage with
// one camera and one light shows it.
class MechLookScreenTest : public WideGlTest {
 protected:
  void SetUp() override {
    WideGlTest::SetUp();
    // The template manager is a singleton, so it is reset here and again in TearDown to keep one
    // test's rows out of the next. IdOf reads these rows, which is why a failed load stops the
    // set-up.
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadItemParamTemplate()) << TemplateManager::instance().lastError();
  }
  void TearDown() override {
    TemplateManager::ResetInstance();
    WideGlTest::TearDown();
  }

  // The item id whose model list starts with `model`.
  int IdOf(const std::string& model) {
    // With position 0, rfind tests for a prefix. The first matching row wins, so table order
    // decides when a name begins several models: "riple_1" would also match "riple_10".
    for (const auto& row : TemplateManager::instance().itemParamRows())
      if (row.renderFileName.rfind(model, 0) == 0) return row.index;
    // A miss fails the test but does not stop it, and the 0 below goes on as an item id, so read
    // this message before any later failure.
    ADD_FAILURE() << "no item row for " << model;
    return 0;
  }

  // The family name gets a suffix for each body part, so "Titan" looks up "Titan_RIG_Leg" and so
  // on. The sword and backpack are the same for every mech. Returns null when the unit template
  // cannot be instantiated.
  Unit* MakeMech(const std::string& family, const std::string& gun, const std::string& sub, engine::Color32 paint,
                 engine::Vector3 at) {
    auto save = std::make_shared<UnitSaveData>();
    auto item = [&](const std::string& model) { return std::make_shared<InvenData>(IdOf(model)); };
    save->inven_leg = item(family + "_RIG_Leg");
    save->inven_body = item(family + "_RIG_Body");
    save->inven_head = item(family + "_RIG_Head");
    save->inven_arms = item(family + "_RIG_Larm");
    save->inven_weapon = item(gun);
    save->inven_sword = item("beamSabel_3");
    save->inven_subWeapon = item(sub);
    save->inven_backpack = item("Backpack_Jetpack_1x");
    save->mechColor = paint;
    engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
    if (!obj) return nullptr;
    obj->transform().setPosition(at);
    Unit* u = obj->GetComponent<Unit>();
    u->SetMechAssembly(save);
    // Painting follows the assembly, so the fitted parts are there to take the colour.
    u->SetPartsColor(paint);
    return u;
  }

  void MakeStage() {
    engine::SceneObject* cam = world->CreateObject("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->AddComponent<engine::Camera>();
    c->clearFlags = engine::CameraClearFlags::SolidColor;
    // In bytes this is about (41, 46, 56), as 0.16 * 255 = 40.8. The neutral count in the test
    // excludes the background by those three numbers, so change them together.
    c->backgroundColor = engine::Color(0.16f, 0.18f, 0.22f, 1);
    c->fieldOfView = 40.f;
    engine::SceneObject* sun = world->CreateObject("Sun");
    sun->transform().setEulerAngles({40, 25, 0});
    auto* l = sun->AddComponent<engine::Light>();
    l->type = engine::LightType::Directional;
    // Without shadows, no mech darkens the panels of its neighbour, which would shift the pixel
    // counts.
    l->shadows = engine::LightShadows::None;
  }

  void Keep(const Frame& f, const std::string& name) {
    const auto dir = std::filesystem::path(STEELRANK_BINARY_DIR) / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(engine::WritePng((dir / (name + ".png")).string(), f.rgba, f.width, f.height));
  }
};

struct Pick {
  const char* family;
  const char* gun;
  const char* sub;
  engine::Color32 paint;
};

// The strongest channels are blue, red, red, green and red in this order. The hue check compares
// that channel alone, so a new paint needs one that clearly leads.
const Pick kLineup[] = {
    {"FirstMan", "riple_3", "roundShield_lv2", engine::Color32(40, 110, 230, 255)},
    {"Salamander", "plasmaGun", "shockRifles_2", engine::Color32(235, 120, 30, 255)},
    {"Titan", "cannon_3", "metalShield_lv2", engine::Color32(200, 30, 30, 255)},
    {"Octopus", "minigun_1", "energyShield_lv2", engine::Color32(60, 170, 80, 255)},
    {"Tanker", "shotgun_2", "riple_1", engine::Color32(210, 190, 60, 255)},
};

}  // namespace

TEST_F(MechLookScreenTest, FiveFamiliesInTheirPaintWithBareMetalAndSeamsUnpainted) {
  std::vector<Unit*> mechs;
  for (size_t i = 0; i < std::size(kLineup); ++i) {
    const Pick& p = kLineup[i];
    // The row is centred on x = 0: the first mech stands at -5.2, the third at 0 and the fifth at
    // 5.2.
    Unit* u = MakeMech(p.family, p.gun, p.sub, p.paint, {(static_cast<float>(i) - 2.f) * 2.6f, 0, 0});
    ASSERT_NE(u, nullptr) << p.family;
    // facing the camera, a little turned
    u->gameObject()->transform().setEulerAngles({0, 200, 0});
    mechs.push_back(u);
  }
  MakeStage();
  engine::Camera* cam = world->FindObjectOfType<engine::Camera>();
  ASSERT_NE(cam, nullptr);
  Step(5);
  struct View {
    const char* name;
    engine::Vector3 pos, euler;
  };
  for (const View& v : {View{"mechs_front", {0, 2.6f, -12.5f}, {8, 0, 0}},
                        View{"mechs_close", {-3.2f, 2.2f, -5.2f}, {10, 12, 0}},
                        View{"mechs_close_right", {3.6f, 2.4f, -5.6f}, {12, -10, 0}},
                        // about as far and as high as the battle's follow camera
                        View{"mechs_battle_distance", {0, 11.f, -13.f}, {38, 0, 0}}}) {
    SCOPED_TRACE(v.name);
    cam->transform().setPosition(v.pos);
    cam->transform().setEulerAngles(v.euler);
    Step();
    Frame f = Draw(true, false);
    Keep(f, v.name);
    // The other views are kept as pictures without pixel counts, since the columns below are laid
    // out for the front view.
    if (std::string(v.name) != "mechs_front") continue;
    for (size_t i = 0; i < mechs.size(); ++i) {
      SCOPED_TRACE(kLineup[i].family);
      // the mech's column on screen, from its feet to its head
      engine::Vector3 foot = cam->WorldToScreenPoint(mechs[i]->transform().position() + engine::Vector3(-1.1f, 0.1f, 0));
      // The box is 2.2 units wide against a spacing of 2.6, so a neighbour's paint stays out of
      // the count.
      engine::Vector3 head = cam->WorldToScreenPoint(mechs[i]->transform().position() + engine::Vector3(1.1f, 2.8f, 0));
      int x0 = static_cast<int>(std::min(foot.x, head.x)), x1 = static_cast<int>(std::max(foot.x, head.x));
      // The loop needs the head's y above the foot's; otherwise it would visit no pixel and both
      // counts would stay 0.
      int y0 = static_cast<int>(foot.y), y1 = static_cast<int>(head.y);
      const engine::Color32 c = kLineup[i].paint;
      int painted = 0, neutral = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          Pixel px = f.at(x, y);
          // the paint's hue: a clear colour whose strongest channel is the paint's
          int hi = std::max({px.r, px.g, px.b}), lo = std::min({px.r, px.g, px.b});
          // A spread of 18 to 40 counts neither as paint nor as neutral, which keeps faintly
          // tinted pixels out of both.
          bool chroma = hi - lo > 40;
          // For the paint (40, 110, 230) blue must lead, so a pixel (30, 80, 170) counts: its
          // spread is 140 and its blue is the highest.
          bool sameHue = (c.r >= c.g && c.r >= c.b) ? px.r == hi : (c.g >= c.b ? px.g == hi : px.b == hi);
          if (chroma && sameHue) ++painted;
          // lit metal, seams and trim: grey, neither black nor the background
          if (hi - lo < 18 && hi > 30 && !(std::abs(px.r - 41) < 4 && std::abs(px.g - 46) < 4 && std::abs(px.b - 56) < 4))
            ++neutral;
        }
      EXPECT_GT(painted, 1500) << "the painted panels";
      EXPECT_GT(neutral, 1500) << "bare metal, seams and trim stay unpainted";
    }
  }
}
