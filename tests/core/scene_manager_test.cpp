/*
 * Runs scene changes frame by frame and checks their order: fade out, leave the old controller,
 * load, enter the new one, fade back. Fixture scenes can carry a ProbeScene controller that writes
 * to a shared event list, and the tests compare this list with the manager's scene type, overlay
 * and fade level. The manager sits on an object that survives loads, and the tests step the world
 * until m_isFading drops. Scene names, the loading tip, the sound manager singleton and the return
 * from a scene that cannot be loaded are covered too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/global.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/audio_listener.h"
#include "engine/file_util.h"
#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Kept outside the probe because each controller is destroyed with its scene, while the events of
// both scenes are compared afterwards.
std::vector<std::string> g_sceneEvents;
SceneType g_typeAtExit = SceneType::None;
SceneManager* g_manager = nullptr;

class ProbeScene : public SceneBase {
 public:
  std::string label;
  void OnEnterScene() override { g_sceneEvents.push_back("enter " + label); }
  void OnExitScene() override {
    g_sceneEvents.push_back("exit " + label);
    // Noted during the exit call itself, since the manager's type has already changed by the time
    // a test could look.
    g_typeAtExit = g_manager ? g_manager->curSceneType() : SceneType::None;
  }
};

}  // namespace

ENGINE_REGISTER_COMPONENT(ProbeScene) {
  t.Base<SceneBase>();
  t.Field("label", &ProbeScene::label);
}

namespace {

// Tips 6001 to 6009 are the valid range. Its neighbours 6000 and 6010 have texts too, so a draw
// that is off by one shows up as "below" or "above" instead of an empty text.
const char* kTips = R"({"localStringList":[
  {"index":6001,"ko":"t1","en":"tip1"},{"index":6002,"ko":"t2","en":"tip2"},{"index":6003,"ko":"t3","en":"tip3"},
  {"index":6004,"ko":"t4","en":"tip4"},{"index":6005,"ko":"t5","en":"tip5"},{"index":6006,"ko":"t6","en":"tip6"},
  {"index":6007,"ko":"t7","en":"tip7"},{"index":6008,"ko":"t8","en":"tip8"},{"index":6009,"ko":"t9","en":"tip9"},
  {"index":6000,"ko":"below","en":"below"},{"index":6010,"ko":"above","en":"above"}]})";

// Scene changes with fixture scenes and a manager of our own (no start-up sequence).
class SceneChangeTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    Resources::SetRoot(std::string(STEELRANK_TEST_DIR) + "/fixtures/noslider");
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadLocalStringText(kTips, "tips").ok);
    TemplateManager::instance().localIndex = LocalIndex::en;
    g_sceneEvents.clear();
    SceneObject* root = world->CreateObject("Root");
    // Without this the manager would be destroyed by the first scene load, in the middle of its
    // own change.
    world->DontDestroyOnLoad(root);
    manager = root->AddComponent<SceneManager>();
    g_manager = manager;
    ASSERT_TRUE(world->LoadScene("BrandScene"));
    // The first scene is loaded through the world and not by the manager, so its type and
    // controller are set by hand. No enter event is recorded for it, which is why the expected
    // lists begin with an exit.
    manager->m_curSceneType = SceneType::BrandScene;
    manager->FindSceneBase();
  }
  void TearDown() override {
    g_manager = nullptr;
    Resources::SetRoot(oldRoot);
    TemplateManager::ResetInstance();
    WorldTest::TearDown();
  }
  // Runs frames until the change has fully ended; returns the frame count.
  int RunChange(SceneType to, int limit = 600) {
    // ChangeScene raises m_isFading at once, so the loop always has something to wait for. On
    // reaching the limit it gives up quietly, so callers check m_isFading afterwards.
    manager->ChangeScene(to);
    int frames = 0;
    while (manager->m_isFading && frames < limit) {
      Step();
      ++frames;
    }
    return frames;
  }
  std::string oldRoot;
  SceneManager* manager = nullptr;
};

}  // namespace

TEST(SceneManagerNames, OnlyTheFourScenesHaveNames) {
  struct Case {
    int value;
    const char* name;
  } cases[] = {{0, ""}, {1, "BrandScene"}, {2, "ExitScene"}, {3, "LobbyScene"}, {4, "BattleScene"},
               {5, ""},  {-1, ""},          {99, ""}};
  for (const auto& c : cases) EXPECT_EQ(SceneManager::GetSceneName(static_cast<SceneType>(c.value)), c.name) << c.value;
}

TEST_F(SceneChangeTest, ChangeGoesThroughFadeLoadEnterAndFadeBack) {
  manager->ChangeScene(SceneType::BattleScene);
  EXPECT_TRUE(manager->m_isFading);
  EXPECT_EQ(manager->m_fadeDir, 1);
  EXPECT_EQ(manager->colorValue, 0.f);

  // Fade out: 0.4 s of fade level at 60 frames per second.
  int frames = 0;
  while (!manager->loadOperation && frames < 100) {
    Step();
    ++frames;
  }
  // 0.4 s at 60 frames per second are 24 frames; one frame either way is allowed for rounding.
  EXPECT_NEAR(frames, 24, 1);
  EXPECT_FLOAT_EQ(manager->m_alpha, 1.f);
  ASSERT_TRUE(manager->gameObjectCanvasScreenRaycast);
  EXPECT_EQ(manager->gameObjectCanvasScreenRaycast->transform().GetSiblingIndex(),
            static_cast<int>(world->roots().size()) - 1)
      << "the overlay is drawn last and takes the touches";
  EXPECT_EQ(g_sceneEvents, (std::vector<std::string>{"exit BrandScene"}));
  // The old controller still sees its own scene type while it leaves; the type changes between
  // that call and the load.
  EXPECT_EQ(g_typeAtExit, SceneType::BrandScene);
  EXPECT_EQ(manager->curSceneType(), SceneType::BattleScene) << "the type changes when the load starts";
  // Cleared as the load starts, which leaves the field free for another request during the change.
  EXPECT_EQ(manager->m_nextSceneType, SceneType::None);

  while (manager->m_isFading && frames < 600) {
    Step();
    ++frames;
  }
  EXPECT_FALSE(manager->m_isFading);
  EXPECT_FLOAT_EQ(manager->m_alpha, 0.f);
  EXPECT_EQ(g_sceneEvents, (std::vector<std::string>{"exit BrandScene", "enter BattleScene"}));
  ASSERT_NE(manager->GetCurSceneBase(), nullptr);
  EXPECT_EQ(manager->GetCurSceneBase()->GetSceneType(), SceneType::BattleScene);
  EXPECT_FALSE(manager->gameObjectCanvasScreenRaycast) << "the overlay went with the old scene";
  // The old listener went with its scene, so the sound manager must now hold the one in the new
  // scene.
  EXPECT_EQ(SoundManager::instance()->Listener.get(), world->FindObjectOfType<AudioListener>());
}

TEST_F(SceneChangeTest, AskingAgainDuringAChangeLoadsOnceAndAnotherSceneFollowsIt) {
  // A double click: the same scene once, with no failed load of an empty name.
  GameDataManager::instance().TakeNotices();
  manager->ChangeScene(SceneType::BattleScene);
  Step();
  // This asks for the same scene a second time, one frame after the first request, and then waits
  // for the end.
  RunChange(SceneType::BattleScene);
  EXPECT_FALSE(manager->m_isFading);
  EXPECT_EQ(g_sceneEvents, (std::vector<std::string>{"exit BrandScene", "enter BattleScene"}));
  EXPECT_TRUE(GameDataManager::instance().TakeNotices().empty()) << "no load failed";

  // Another scene asked for while the change runs comes after it, whole.
  g_sceneEvents.clear();
  manager->ChangeScene(SceneType::ExitScene);
  while (!manager->loadOperation || !manager->loadOperation->isDone) Step();
  RunChange(SceneType::BattleScene);
  EXPECT_EQ(manager->curSceneType(), SceneType::BattleScene);
  EXPECT_EQ(g_sceneEvents.back(), "enter BattleScene");
  EXPECT_EQ(world->activeSceneName(), "BattleScene");
  EXPECT_TRUE(GameDataManager::instance().TakeNotices().empty());

  // A stopped change does not block the next one.
  manager->ChangeScene(SceneType::ExitScene);
  // Cuts the change off wherever it stands, so its own closing steps never run. The next request
  // has to start even so.
  manager->StopAllRoutines();
  manager->m_alpha = 0.f;
  EXPECT_GT(RunChange(SceneType::BattleScene), 0);
  EXPECT_EQ(world->activeSceneName(), "BattleScene");
  EXPECT_FALSE(manager->m_isFading);
}

TEST_F(SceneChangeTest, OverlayWithoutSliderStillShowsTipAndCompletes) {
  manager->ChangeScene(SceneType::ExitScene);
  while (!manager->loadOperation) Step();
  ASSERT_TRUE(manager->gameObjectCanvasScreenRaycast);
  auto* text = manager->gameObjectCanvasScreenRaycast->transform().Find("LoadingMessage")->gameObject()->GetComponent<Text>();
  // The search from position 0 matches a prefix only, whichever tip was drawn.
  EXPECT_EQ(text->text.rfind("tip", 0), 0u) << text->text;
  for (int i = 0; i < 200 && manager->m_isFading; ++i) Step();
  EXPECT_FALSE(manager->m_isFading);
  EXPECT_EQ(manager->GetCurSceneBase()->GetSceneType(), SceneType::ExitScene);
}

TEST_F(SceneChangeTest, LoadingTipIsAlwaysOneOfTheNine) {
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) {
    // Alternates between two scenes, so each round asks for a scene other than the current one.
    manager->ChangeScene(i % 2 ? SceneType::BrandScene : SceneType::BattleScene);
    while (!manager->loadOperation || manager->loadOperation->isDone) {
      if (manager->loadOperation && manager->loadOperation->isDone && !manager->m_isFading) break;
      Step();
      if (manager->gameObjectCanvasScreenRaycast) break;
    }
    ASSERT_TRUE(manager->gameObjectCanvasScreenRaycast);
    auto* t = manager->gameObjectCanvasScreenRaycast->transform().Find("LoadingMessage")->gameObject()->GetComponent<Text>();
    seen.insert(t->text);
    while (manager->m_isFading) Step();
    // A finished operation left in place would look to the next round like its own load.
    manager->loadOperation.reset();
  }
  for (const auto& s : seen) EXPECT_TRUE(s.size() == 4 && s.rfind("tip", 0) == 0 && s[3] >= '1' && s[3] <= '9') << s;
  // With an even draw, a given tip is absent from all 60 rounds with a chance of (8/9)^60, below
  // one in a thousand, so seven of nine leaves ample margin.
  EXPECT_GE(seen.size(), 7u) << "the draw covers the range";
}

TEST_F(SceneChangeTest, SceneWithoutControllerStillCompletes) {
  SceneBase* before = manager->GetCurSceneBase();
  ASSERT_NE(before, nullptr);
  Ref<engine::AudioListener> listenerBefore = SoundManager::instance()->Listener;
  RunChange(SceneType::LobbyScene);
  EXPECT_FALSE(manager->m_isFading);
  // The manager's reference must turn null with the destroyed object, not keep pointing at it.
  EXPECT_EQ(manager->GetCurSceneBase(), nullptr) << "the old controller was destroyed with its scene";
  EXPECT_EQ(manager->curSceneType(), SceneType::LobbyScene);
  EXPECT_EQ(g_sceneEvents, (std::vector<std::string>{"exit BrandScene"}));
}

TEST_F(SceneChangeTest, ComponentSingletonIsCreatedOnceAndKeptAcrossLoads) {
  // Asking whether it exists must not create it; the first call to instance() does that.
  EXPECT_FALSE(SoundManager::exists());
  SoundManager* sm = SoundManager::instance();
  ASSERT_NE(sm, nullptr);
  EXPECT_EQ(sm->gameObject()->name(), "SoundManager");
  EXPECT_EQ(SoundManager::instance(), sm);
  RunChange(SceneType::BattleScene);
  EXPECT_EQ(SoundManager::instance(), sm);
  // A second manager component removes itself at once.
  auto* dup = world->CreateObject("another")->AddComponent<SoundManager>();
  // One frame lets the surplus component be removed before the count.
  Step();
  EXPECT_EQ(SoundManager::instance(), sm);
  EXPECT_EQ(world->FindObjectsOfType<SoundManager>().size(), 1u);
  (void)dup;
}

TEST_F(SceneChangeTest, ADamagedSceneGoesBackWithANoticeInsteadOfStayingOnTheLoadingScreen) {
  struct Case {
    const char* what;
    SceneType from;
    std::vector<std::string> damaged;
    // The scene the manager must end in once the loads listed in damaged have failed.
    SceneType landsIn;
  } cases[] = {
      {"from the title", SceneType::BrandScene, {"BattleScene"}, SceneType::BrandScene},
      {"from the lobby", SceneType::LobbyScene, {"BattleScene"}, SceneType::LobbyScene},
      {"the way back fails too", SceneType::LobbyScene, {"BattleScene", "LobbyScene"}, SceneType::BrandScene},
  };
  const std::string fixture = std::string(STEELRANK_TEST_DIR) + "/fixtures/noslider";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir root;
    // Each case gets its own copy of the fixture, so files damaged in one case are whole again in
    // the next.
    std::filesystem::copy(fixture, root.path(), std::filesystem::copy_options::recursive);
    // A lobby with its controller, to come back to.
    ASSERT_TRUE(engine::WriteFileAtomic(root.path().string() + "/Scenes/LobbyScene.json",
                                        R"({ "kind": "scene", "objects": [ { "name": "Controller", "tag": "Scene",
                                        "components": [ { "type": "ProbeScene", "label": "LobbyScene" } ] } ] })"));
    Resources::SetRoot(root.path().string());
    // Loaded while its file is still whole; in the last case this same file is damaged afterwards,
    // so the way back fails.
    ASSERT_TRUE(world->LoadScene(SceneManager::GetSceneName(c.from)));
    manager->m_curSceneType = c.from;
    manager->FindSceneBase();
    for (const std::string& name : c.damaged) {
      const std::string path = root.path().string() + "/Scenes/" + name + ".json";
      const std::string whole = engine::ReadFile(path).value();
      // Half of the file leaves its JSON unclosed, so the file is found but cannot be parsed.
      ASSERT_TRUE(engine::WriteFileAtomic(path, whole.substr(0, whole.size() / 2)));
    }
    // Drops unused cached assets, so the change reads the damaged files and not an earlier copy.
    Resources::UnloadUnusedAssets();
    GameDataManager::instance().TakeNotices();
    g_sceneEvents.clear();

    // The limit is higher because one request can lead through several loads: in the last case
    // BattleScene fails, then LobbyScene, and the title is the last resort.
    RunChange(SceneType::BattleScene, 2000);
    EXPECT_FALSE(manager->m_isFading);
    EXPECT_EQ(manager->curSceneType(), c.landsIn);
    ASSERT_NE(manager->GetCurSceneBase(), nullptr);
    EXPECT_EQ(world->activeSceneName(), SceneManager::GetSceneName(c.landsIn));
    EXPECT_FALSE(manager->gameObjectCanvasScreenRaycast) << "the loading screen is gone";
    EXPECT_FLOAT_EQ(manager->m_alpha, 0.f);
    std::vector<PlayerNotice> notices = GameDataManager::instance().TakeNotices();
    ASSERT_FALSE(notices.empty());
    // Older notices were taken before the change, so the first one here belongs to the failed
    // load, even if more follow.
    EXPECT_EQ(notices[0].textIndex, SceneManager::kTextSceneLoadFailed);
  }
}
