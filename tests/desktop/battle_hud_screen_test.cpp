// The battle as a desktop player sees it, drawn on SDL's offscreen driver at three screen sizes:
// a ranking battle with many plates and arrows, a defense battle, a wall between the camera and
// the mech, the key help, and the result panel in the four languages. Each picture comes with the
// check computed from the layout: the fixed HUD pieces and the result texts overlap nowhere, and
// the floating plates and arrows keep clear of the fixed pieces.
//
// The pictures go to $STEELRANK_SCREEN_DIR when it is set (to look at them), else to a temporary
// folder that is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_desktop_controls.h"
#include "battle/battle_launcher.h"
#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/ui_joystic.h"
#include "battle/hud_free_area.h"
#include "battle/occluder_fade.h"
#include "battle/radar_control.h"
#include "battle/status_displays.h"
#include "battle/ui_panel_results.h"
#include "battle/ui_skill_icon.h"
#include "core/object_pool_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/platform.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "gl_fixture.h"
#include "online/web_request_manager.h"
#include "support/temp_dir.h"
#include "support/ui_layout_check.h"
#include "units/unit.h"

namespace fs = std::filesystem;
using engine::SceneObject;
using engine::Vector3;

namespace {

struct ScreenSize {
  int width, height;
};
constexpr ScreenSize kSizes[] = {{1280, 720}, {1920, 1080}, {1024, 768}};
constexpr const char* kLanguages[] = {"ko", "en", "jp", "ch"};

class BattleScreenTest : public GlTest {
 protected:
  static void SetUpTestSuite() { OpenSuite(1920, 1080, 768); }

  // The world without GlTest's own screen size: each battle sets its own.
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(s_window) << "no OpenGL 3.3 context on SDL's offscreen driver";
    world->GetSystem<engine::RenderSystem>()->setSimulateEffects(true);
    world->GetSystem<engine::RenderSystem>()->setDrawn(true);
    auto platform = std::make_unique<engine::FakePlatform>();
    platform->dataPath = (tmp.path() / "data").string();
    platform->configPath = (tmp.path() / "cfg").string();
    fs::create_directories(platform->dataPath);
    fs::create_directories(platform->configPath);
    oldPlatform = engine::Platform::Install(std::move(platform));
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadTemplates());
    const char* dir = std::getenv("STEELRANK_SCREEN_DIR");
    shotDir = dir && *dir ? fs::path(dir) : tmp.path() / "shots";
    fs::create_directories(shotDir);
  }
  void TearDown() override {
    WorldTest::TearDown();
    TemplateManager::ResetInstance();
    engine::Platform::Install(std::move(oldPlatform));
    engine::Screen::Reset();
  }

  // A battle of the mode at the size, set up from made-up opponents and started.
  BattleScene* StartBattle(BattleType mode, ScreenSize size) {
    engine::Screen::SetResolution(size.width, size.height);
    GameDataManager& m = GameDataManager::instance();
    m.gameData = GameData();
    m.gameData.ResetGameData();
    m.gameData.isTutorialState = false;
    m.gameData.nickname = "Pilot";
    BattleLauncher::PrepareBattleData(mode, {}, 7);
    WebRequestManager::instance()->serverInfoFailed = true;
    if (!world->LoadScene("BattleScene")) return nullptr;
    Step(3);
    BattleScene* battle = world->FindObjectOfType<BattleScene>();
    if (!battle) return nullptr;
    // The 3-2-1 count waits in real seconds; the fight starts at once here.
    battle->isReadyForBattle = true;
    if (battle->uiStartCounter) battle->uiStartCounter->gameObject()->SetActive(false);
    Step(20);
    return battle;
  }

  std::string Shoot(const std::string& name, ScreenSize size, bool ui = true) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.width, size.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine::Canvas::ForceUpdateCanvases();
    world->GetSystem<engine::RenderSystem>()->Collect(frame);
    s_scene->Render(frame, size.width, size.height);
    if (ui && s_scene->hasMainCamera()) s_ui->RenderWorldCanvases(&s_scene->mainViewProjection(), size.width, size.height);
    if (ui) s_ui->RenderScreenCanvases(size.width, size.height);
    glReadBuffer(GL_BACK);
    const std::vector<unsigned char> px = engine::ReadFramePixels(size.width, size.height);
    const std::string file =
        (shotDir / (name + "_" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png")).string();
    EXPECT_TRUE(engine::WritePng(file, px, size.width, size.height)) << file;
    lastPixels = px;
    return file;
  }

  // The fixed pieces of the battle HUD that must not overlap each other.
  static std::vector<const SceneObject*> FixedPanels(BattleScene& b) {
    std::vector<const SceneObject*> out;
    auto add = [&](const SceneObject* o) {
      if (o) out.push_back(o);
    };
    add(b.panel_myInfo.get());
    if (b.uiEnemyInfo) add(b.uiEnemyInfo->gameObject());
    if (b.uiCoreInfo) add(b.uiCoreInfo->gameObject());
    if (b.timeLimitText) add(b.timeLimitText->transform().parent()->gameObject());
    if (b.killUnitCount) add(b.killUnitCount->transform().parent()->gameObject());
    add(b.btn_close.get());
    if (b.radarControl) add(b.radarControl->gameObject());
    if (b.attackSkill) add(b.attackSkill->gameObject());
    for (const auto& s : b.skillIconList)
      if (s) add(s->gameObject());
    if (b.ammoCountText) add(b.ammoCountText->gameObject());
    if (b.helpHint) add(b.helpHint->gameObject());
    if (b.moveJoystic) add(b.moveJoystic->gameObject());
    if (b.attackJoystic) add(b.attackJoystic->gameObject());
    return out;
  }

  static SceneObject* panel_buttons(BattleScene* b) {
    UIPanelResults* p = b->uiPanelResults.get();
    return p && p->buttonGroup ? p->buttonGroup->gameObject() : nullptr;
  }
  static SceneObject* HudCanvas() { return engine::World::Get().Find("BattleCanvas"); }

  // Plates and arrows on screen, and whether each keeps clear of the fixed HUD.
  void ExpectFloatingPiecesClear(BattleScene& b, int& plates, int& arrows) {
    engine::Canvas::ForceUpdateCanvases();
    const std::vector<engine::Rect> blocked = hud_free_area::BlockedRects(b);
    plates = arrows = 0;
    for (UIHpInfo* p : world->FindObjectsOfType<UIHpInfo>()) {
      if (!p->showObject || !p->showObject->activeInHierarchy()) continue;
      ++plates;
      auto r = hud_free_area::PieceRect(*p->gameObject());
      ASSERT_TRUE(r);
      EXPECT_TRUE(hud_free_area::IsClear(*r, blocked)) << "a plate over the fixed HUD: " << uicheck::PathOf(*p->gameObject());
    }
    if (!b.arrowControl) return;
    for (const auto& a : b.arrowControl->arrowObjectList) {
      if (!a || !a->gameObject()->activeInHierarchy()) continue;
      ++arrows;
      auto r = hud_free_area::PieceRect(*a->gameObject());
      ASSERT_TRUE(r);
      EXPECT_TRUE(hud_free_area::IsClear(*r, blocked)) << "an arrow over the fixed HUD";
    }
  }

  testsupport::TempDir tmp;
  fs::path shotDir;
  std::unique_ptr<engine::Platform> oldPlatform;
  std::vector<unsigned char> lastPixels;
};

TEST_F(BattleScreenTest, RankingBattleHudOverlapsNowhereAndItsResultPanelReadsInEveryLanguage) {
  for (const ScreenSize size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    TemplateManager::instance().SetLocalIndex(1);
    BattleScene* b = StartBattle(BattleType::ranking, size);
    ASSERT_NE(b, nullptr);
    Shoot("ranking", size);
    SceneObject* canvas = HudCanvas();
    ASSERT_NE(canvas, nullptr);
    for (const std::string& f : uicheck::LayoutFaults(*canvas, FixedPanels(*b))) ADD_FAILURE() << f;
    int plates = 0, arrows = 0;
    ExpectFloatingPiecesClear(*b, plates, arrows);
    EXPECT_GT(plates, 1) << "the player's and some opponents' plates";
    EXPECT_GT(arrows, 0) << "arrows towards the opponents out of view";

    // The result panel over the battle, in each language.
    for (int lang = 0; lang < 4; ++lang) {
      SCOPED_TRACE(kLanguages[lang]);
      TemplateManager::instance().SetLocalIndex(lang);
      b->mainUnit->energyPoint = 1234;
      b->mainUnit->temp_destroyCount = 7;
      b->ShowBattleResults(12);
      Step(150);  // the count-up runs: the level-up mark, the box badge and then the buttons
      ASSERT_NE(panel_buttons(b), nullptr);
      EXPECT_TRUE(panel_buttons(b)->activeInHierarchy()) << "the count-up is over";
      UIPanelResults* panel = b->uiPanelResults.get();
      ASSERT_NE(panel, nullptr);
      Shoot(std::string("results_") + kLanguages[lang], size);
      for (const std::string& f : uicheck::LayoutFaults(*panel->gameObject())) ADD_FAILURE() << f;
      // Nothing of the battle HUD shows through behind it.
      EXPECT_FALSE(b->panel_control->activeInHierarchy());
      EXPECT_FALSE(b->ammoCountText->gameObject()->activeInHierarchy());
      EXPECT_FALSE(b->btn_close->activeInHierarchy());
      int p = 0, a = 0;
      ExpectFloatingPiecesClear(*b, p, a);
      EXPECT_EQ(p, 0) << "plates behind the result panel";
      EXPECT_EQ(a, 0) << "arrows behind the result panel";
      panel->gameObject()->SetActive(false);
    }
  }
}

TEST_F(BattleScreenTest, TutorialMessagesLeaveTheStopButtonAndTheHudInSightInEveryLanguage) {
  for (const ScreenSize size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    engine::Screen::SetResolution(size.width, size.height);
    GameDataManager& m = GameDataManager::instance();
    m.gameData = GameData();
    m.gameData.ResetGameData();
    m.gameData.nickname = "Pilot";
    ASSERT_TRUE(m.gameData.isTutorialState) << "a new player's first battle is the tutorial";
    BattleLauncher::PrepareBattleData(BattleType::ranking, {}, 7);
    m.gameData.isTutorialState = true;  // the launcher skips a pending tutorial; the title does not
    WebRequestManager::instance()->serverInfoFailed = true;
    ASSERT_TRUE(world->LoadScene("BattleScene"));
    Step(3);
    BattleScene* b = world->FindObjectOfType<BattleScene>();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isTutorial);
    ASSERT_NE(b->tutorial_panel.get(), nullptr);
    // Every step's message, the longest ones included, in each language.
    for (int lang = 0; lang < 4; ++lang) {
      SCOPED_TRACE(kLanguages[lang]);
      TemplateManager::instance().SetLocalIndex(lang);
      for (int step = 0; step < 8; ++step) {
        b->tutorialMessage->text = TemplateManager::instance().GetText(5001 + step);
        b->tutorial_panel->SetActive(true);
        Step(20);  // past the panel's pop-in, which overshoots its size for a moment
        if (step == 0 || step == 6) Shoot("tutorial" + std::to_string(step) + "_" + kLanguages[lang], size);
        std::vector<const SceneObject*> panels = FixedPanels(*b);
        panels.push_back(b->tutorial_panel.get());
        for (const std::string& f : uicheck::LayoutFaults(*HudCanvas(), panels)) ADD_FAILURE() << "step " << step << ": " << f;
        int plates = 0, arrows = 0;
        ExpectFloatingPiecesClear(*b, plates, arrows);
      }
    }
    EXPECT_TRUE(b->btn_close->activeInHierarchy()) << "the way back to the lobby stays in sight";
  }
}

TEST_F(BattleScreenTest, DefenseBattleHudOverlapsNowhereAndAlliesCarryTheSideColour) {
  for (const ScreenSize size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    BattleScene* b = StartBattle(BattleType::defense, size);
    ASSERT_NE(b, nullptr);
    // The first wave is at the core at once; the player's mech stays up for the picture.
    b->mainUnit->maxHP = b->mainUnit->curHP = 1000000;
    // Straight past the six-second overview of the map, in which no plates show.
    if (b->defenseCamera) b->defenseCamera->gameObject()->SetActive(false);
    if (b->mainCamera) b->mainCamera->gameObject()->SetActive(true);
    Step(30);
    Shoot("defense", size);
    for (const std::string& f : uicheck::LayoutFaults(*HudCanvas(), FixedPanels(*b))) ADD_FAILURE() << f;
    int plates = 0, arrows = 0;
    ExpectFloatingPiecesClear(*b, plates, arrows);
    EXPECT_GT(plates, 1);
    // Allies on the player's side have bars in another colour than the enemies'.
    int allies = 0;
    for (const auto& ref : b->enemyUnitList) {
      Unit* u = ref.get();
      if (!u || !u->uiHpInfo || !Unit::CheckSameTeam(b->mainUnit.get(), u)) continue;
      ++allies;
      const engine::Color c = u->uiHpInfo->hpGauge->color;
      EXPECT_GT(c.b, c.r) << "an ally's bar in the side's blue";
    }
    EXPECT_GT(allies, 0);
  }
}

TEST_F(BattleScreenTest, AWallBetweenTheCameraAndTheFightTurnsToGlass) {
  const ScreenSize size{1280, 720};
  BattleScene* b = StartBattle(BattleType::ranking, size);
  ASSERT_NE(b, nullptr);
  OccluderFade* fade = b->occluderFade.get();
  ASSERT_NE(fade, nullptr);
  // A block of the map and a spot close behind it as the camera sees it: the segment from the
  // camera to the mech's middle passes through the block.
  Unit* me = b->mainUnit.get();
  ASSERT_NE(b->followCam.get(), nullptr);
  b->followCam->SetTarget(me->gameObject(), true);
  const Vector3 camOffset = b->mainCamera->transform().position() - me->transform().position();
  const Vector3 away = Vector3(-camOffset.x, 0.f, -camOffset.z).normalized();
  engine::MeshRenderer* renderer = nullptr;  // one of the block's faces
  Vector3 spot;
  for (engine::BoxCollider* collider : world->FindObjectsOfType<engine::BoxCollider>()) {
    std::vector<engine::MeshRenderer*> faces = collider->gameObject()->GetComponentsInChildren<engine::MeshRenderer>();
    if (faces.empty()) continue;
    engine::BoundingBox bb;
    for (engine::MeshRenderer* f : faces) bb.Encapsulate(f->bounds());
    if (bb.size().y < 3.f || bb.size().x > 16.f || bb.size().z > 16.f) continue;
    for (float d = 0.6f; d < 4.f && !renderer; d += 0.2f) {
      const float half = std::fabs(away.x) * bb.extents().x + std::fabs(away.z) * bb.extents().z;
      const Vector3 p = Vector3(bb.center().x, bb.min.y, bb.center().z) + away * (half + d);
      if (OccluderFade::SegmentHitsBox(p + camOffset, p + Vector3(0.f, fade->bodyHeight, 0.f), bb)) {
        renderer = faces[0];
        spot = p;
      }
    }
    if (renderer) break;
  }
  ASSERT_NE(renderer, nullptr) << "no block of the map hides a mech from the camera";
  me->transform().setPosition(spot);
  b->followCam->SetTarget(me->gameObject(), true);
  // An opponent beside the player, so there is a fight to see.
  if (!b->enemyUnitList.empty() && b->enemyUnitList[0])
    b->enemyUnitList[0]->transform().setPosition(spot + away * 3.f + Vector3(2.5f, 0.f, 0.f));
  // First as it would look without the fading: the block hides the mech.
  fade->setEnabled(false);
  for (int i = 0; i < 20; ++i) {
    me->transform().setPosition(spot);  // the mech's own steering stays where it is put
    Step();
  }
  if (b->banner_dmg) b->banner_dmg->gameObject()->SetActive(false);
  Shoot("wall_solid", size);
  fade->setEnabled(true);
  for (int i = 0; i < 20; ++i) {
    me->transform().setPosition(spot);
    Step();
  }
  EXPECT_FLOAT_EQ(fade->FadeOf(renderer), 1.f) << "the block in the view is see-through";
  if (b->banner_dmg) b->banner_dmg->gameObject()->SetActive(false);  // the fight's flashes aside
  Shoot("wall_faded", size);

  // Out from behind it, it comes back solid.
  me->transform().setPosition(spot + away * -20.f);
  b->followCam->SetTarget(me->gameObject(), true);
  Step(30);
  EXPECT_FLOAT_EQ(fade->FadeOf(renderer), 0.f);
  EXPECT_NE(renderer->sharedMaterial()->shader(), engine::Shader::Find("Kestrix/Highlight")) << "its own material back";
}

TEST_F(BattleScreenTest, FriendlyDuelsResultNamesTheWinnerInEveryLanguage) {
  const ScreenSize size{1280, 720};
  BattleScene* b = StartBattle(BattleType::friendly, size);
  ASSERT_NE(b, nullptr);
  ASSERT_FALSE(b->enemyUnitList.empty());
  Unit* rival = b->enemyUnitList[0].get();
  ASSERT_NE(rival, nullptr);
  rival->isAlive = false;
  auto* panel = b->panelResults_friendly->GetComponent<UIPanelResultsFriendly>();
  ASSERT_NE(panel, nullptr);
  for (int lang = 0; lang < 4; ++lang) {
    SCOPED_TRACE(kLanguages[lang]);
    TemplateManager::instance().SetLocalIndex(lang);
    b->panelResults_friendly->SetActive(false);
    b->StartRoutine(b->BattleResultsEvent());
    Step(130);  // the two seconds before the panel
    ASSERT_TRUE(b->panelResults_friendly->activeInHierarchy());
    EXPECT_NE(panel->title->text.find(b->mainUnit->nickname), std::string::npos) << panel->title->text;
    ASSERT_EQ(panel->localStringList.size(), 2u);
    EXPECT_EQ(panel->localStringList[1]->text, TemplateManager::instance().GetText(92)) << "the labels in the language";
    Shoot(std::string("friendly_") + kLanguages[lang], size);
    for (const std::string& f : uicheck::LayoutFaults(*b->panelResults_friendly)) ADD_FAILURE() << f;
    EXPECT_FALSE(b->panel_control->activeInHierarchy());
  }
  // The opponent wins, with the widest nickname the arena takes (12 letters).
  rival->nickname = "WWWWWWWWWWWW";
  rival->isAlive = true;
  b->mainUnit->isAlive = false;
  b->panelResults_friendly->SetActive(false);
  b->StartRoutine(b->BattleResultsEvent());
  Step(130);
  EXPECT_NE(panel->title->text.find("WWWWWWWWWWWW"), std::string::npos);
  Shoot("friendly_rival_wins", size);
  for (const std::string& f : uicheck::LayoutFaults(*b->panelResults_friendly)) ADD_FAILURE() << f;
}

TEST_F(BattleScreenTest, KeyHelpReadsInEveryLanguageWithoutOverlaps) {
  const ScreenSize size{1280, 720};
  for (int lang = 0; lang < 4; ++lang) {
    SCOPED_TRACE(kLanguages[lang]);
    TemplateManager::instance().SetLocalIndex(lang);
    BattleScene* b = StartBattle(BattleType::ranking, size);
    ASSERT_NE(b, nullptr);
    engine::Keyboard::current()->Tap(engine::KeyCode::F1);
    Step(2);
    ASSERT_TRUE(b->helpPanel->activeInHierarchy());
    Shoot(std::string("help_") + kLanguages[lang], size);
    for (const std::string& f : uicheck::LayoutFaults(*b->helpPanel)) ADD_FAILURE() << f;
    int plates = 0, arrows = 0;
    ExpectFloatingPiecesClear(*b, plates, arrows);  // nothing floats over the help
    EXPECT_EQ(b->helpTitle->text, TemplateManager::instance().GetText(7200));
  }
}

}  // namespace

namespace {

// The effects in a fight, seen from the player's camera: an explosion lights up the view round it
// and is back in the pool after its life, a wreck's parts burn away with a glowing rim, and a
// boosting mech leaves sparks and a trail. The pictures are the effects' screenshots.
TEST_F(BattleScreenTest, EffectsLightTheFightAndAreGoneAfterTheirLife) {
  const ScreenSize size{1280, 720};
  BattleScene* b = StartBattle(BattleType::ranking, size);
  ASSERT_NE(b, nullptr);
  Unit* me = b->mainUnit.get();
  ASSERT_NE(me, nullptr);
  me->maxHP = me->curHP = 1000000;
  ASSERT_NE(b->followCam.get(), nullptr);
  b->followCam->SetTarget(me->gameObject(), true);
  const Vector3 camPos = b->mainCamera->transform().position();
  Vector3 ahead = me->transform().position() - camPos;
  ahead.y = 0.f;
  ahead = ahead.normalized();
  const Vector3 side = Vector3::Cross(Vector3::up(), ahead);
  const Vector3 front = me->transform().position() + ahead * 7.f;
  // Two opponents in front of the player, fighting it.
  std::vector<Unit*> rivals;
  for (const auto& ref : b->enemyUnitList)
    if (Unit* u = ref.get(); u && u->isAlive && rivals.size() < 2) rivals.push_back(u);
  ASSERT_EQ(rivals.size(), 2u);
  for (size_t i = 0; i < rivals.size(); ++i) {
    rivals[i]->transform().setPosition(front + side * (i ? 3.f : -3.f));
    rivals[i]->SetActivateAIControl(true);
  }
  auto hide = [&] {
    if (b->banner_dmg) b->banner_dmg->gameObject()->SetActive(false);
  };
  Step(90);
  hide();
  Shoot("effects_fight", size);

  for (Unit* u : rivals) u->SetActivateAIControl(false);
  Step(60);  // the last shots' sparks die away
  hide();
  Shoot("effects_before_blast", size);
  const std::vector<unsigned char> before = lastPixels;
  const Vector3 at = me->transform().position() + ahead * 4.f + Vector3(0.f, 1.f, 0.f);
  const Vector3 onScreen = b->mainCamera->WorldToScreenPoint(at);
  // Pixels round the blast that are much brighter than before it.
  auto lit = [&](const std::vector<unsigned char>& px) {
    int n = 0;
    for (int y = static_cast<int>(onScreen.y) - 120; y < static_cast<int>(onScreen.y) + 120; ++y)
      for (int x = static_cast<int>(onScreen.x) - 120; x < static_cast<int>(onScreen.x) + 120; ++x) {
        if (x < 0 || y < 0 || x >= size.width || y >= size.height) continue;
        const size_t i = (static_cast<size_t>(size.height - 1 - y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)) * 4;
        if (px[i] + px[i + 1] + px[i + 2] > before[i] + before[i + 1] + before[i + 2] + 150) ++n;
      }
    return n;
  };
  engine::SceneObject* blast = ObjectPoolManager::instance()->GetObject("Effect/Explosion_bot", true);
  ASSERT_NE(blast, nullptr);
  blast->transform().setPosition(at);
  Step(4);
  hide();
  Shoot("effects_explosion", size);
  EXPECT_GT(lit(lastPixels), 4000) << "the blast's flash and fireball";
  Step(30);
  hide();
  Shoot("effects_explosion_smoke", size);
  Step(40);  // past its one-second life
  EXPECT_FALSE(blast->activeSelf()) << "back in the pool";
  hide();
  Shoot("effects_after_blast", size);

  // A wreck: its parts fall and, two seconds on, burn away from a glowing rim.
  Unit* wreck = rivals[0];
  wreck->transform().setPosition(me->transform().position() + ahead * 5.f);
  wreck->isAIControl = true;  // the parts of a mech the player does not steer dissolve
  wreck->SetDamage(100000000, DamageType::explosion, nullptr, nullptr);
  ASSERT_FALSE(wreck->isAlive);
  Step(138);  // 2.3 s
  EXPECT_GE(world->GetSystem<engine::RenderSystem>()->decalCount(), 1) << "the blast scorched the ground";
  hide();
  Shoot("effects_dissolve", size);
  int rim = 0;
  for (size_t i = 0; i + 3 < lastPixels.size(); i += 4)
    if (lastPixels[i] > 220 && lastPixels[i + 1] > 90 && lastPixels[i + 2] < 90) ++rim;
  EXPECT_GT(rim, 30) << "the burning rim of the dissolving parts";

  // The other opponent boosting past: sparks at its feet, a trail behind.
  Unit* runner = rivals[1];
  runner->DrawBuffState(BuffState::boost, 5.f);
  const Vector3 start = me->transform().position() + ahead * 6.f - side * 4.f;
  for (int i = 0; i < 30; ++i) {
    runner->transform().setPosition(start + side * (0.25f * static_cast<float>(i)));
    runner->transform().setRotation(engine::Quaternion::LookRotation(side, Vector3::up()));
    runner->SetMoveSpeed(1.f);
    Step();
  }
  hide();
  Shoot("effects_dash", size);
  int blue = 0;
  for (size_t i = 0; i + 3 < lastPixels.size(); i += 4)
    if (lastPixels[i + 2] > 200 && lastPixels[i + 2] > lastPixels[i] + 60) ++blue;
  EXPECT_GT(blue, 20) << "the boost flames and the trail";

  // At a night's exposure (the sun and the sky turned down) the glowing parts still read: the
  // mechs' accents, the map's strips and lamps keep their colour while the rest goes dark.
  engine::Light* sun = nullptr;
  for (engine::Light* l : world->FindObjectsOfType<engine::Light>())
    if (l->type == engine::LightType::Directional) sun = l;
  ASSERT_NE(sun, nullptr);
  const float day = sun->intensity;
  const engine::Color ambient = engine::RenderSettings::ambientLight, fill = engine::RenderSettings::fillLight;
  auto glowing = [&] {
    int n = 0, dark = 0;
    for (size_t i = 0; i + 3 < lastPixels.size(); i += 4) {
      const int hi = std::max({lastPixels[i], lastPixels[i + 1], lastPixels[i + 2]});
      const int lo = std::min({lastPixels[i], lastPixels[i + 1], lastPixels[i + 2]});
      if (hi > 180 && hi - lo > 90) ++n;
      if (hi < 60) ++dark;
    }
    return std::make_pair(n, dark);
  };
  sun->intensity = day * 0.15f;
  engine::RenderSettings::ambientLight = ambient * 0.25f;
  engine::RenderSettings::fillLight = fill * 0.25f;
  Step(2);
  hide();
  Shoot("effects_night", size, false);  // the scene alone: the HUD is colourful at any hour
  const auto [glow, dark] = glowing();
  sun->intensity = day;
  engine::RenderSettings::ambientLight = ambient;
  engine::RenderSettings::fillLight = fill;
  EXPECT_GT(dark, size.width * size.height / 3) << "the night is dark";
  EXPECT_GT(glow, 300) << "and the glowing parts read in it";
}

TEST_F(BattleScreenTest, DamageFlashTintsOnlyTheScreensEdge) {
  const ScreenSize size{1280, 720};
  BattleScene* b = StartBattle(BattleType::ranking, size);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->banner_dmg.get(), nullptr);
  auto* flash = b->banner_dmg->gameObject()->GetComponent<engine::Image>();
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(flash->GetSprite(), nullptr) << flash->atlas << " / " << flash->sprite;
  Shoot("before_flash", size);
  const std::vector<unsigned char> before = lastPixels;
  b->ShowBanner(BattleBanner::dmg);
  Step(8);  // past its fade-in
  Shoot("damage_flash", size);
  // Red added at a pixel: how much redder it is than before the flash.
  auto redder = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(size.height - 1 - y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)) * 4;
    return (static_cast<int>(lastPixels[i]) - lastPixels[i + 1]) - (static_cast<int>(before[i]) - before[i + 1]);
  };
  EXPECT_GT(redder(6, size.height / 2), 60) << "the left edge glows red";
  EXPECT_GT(redder(size.width / 2, 4), 60) << "so does the bottom";
  EXPECT_LT(std::abs(redder(size.width / 2 + 40, size.height / 2 - 60)), 12) << "the middle stays clear";
}

}  // namespace
