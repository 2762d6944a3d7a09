#pragma once
// The game as it starts: a fresh data folder and preferences, the brand scene's start-up (tables,
// save file), then scene changes through the scene manager, as the program runs them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/global.h"
#include "core/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

template <typename Base>
class GameStartFixture : public Base {
 protected:
  using Base::Step;
  using Base::world;

  void SetUp() override {
    Base::SetUp();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    m_oldPlatform = Fake();
    Fake().dataPath = dir.path().string();
    Fake().configPath = dir.path().string();
    Fake().country = "KR";
    engine::Prefs::Open(dir.path().string() + "/prefs.json");
    TemplateManager::ResetInstance();
    GameDataManager::ResetInstance();
  }
  void TearDown() override {
    Base::TearDown();
    engine::Prefs::Close();
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    Fake() = m_oldPlatform;
  }
  static engine::FakePlatform& Fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }

  // The program's first scene and its start-up.
  void StartGame() {
    ASSERT_TRUE(world->LoadScene("BrandScene"));
    ASSERT_NE(Global::sceneManager(), nullptr);
    Step(2);
  }
  // Steps until the scene manager has finished a change (fade back in), at most `frames`.
  bool WaitSceneChange(int frames = 1200) {
    SceneManager* sm = Global::sceneManager();
    for (int i = 0; i < frames; ++i) {
      Step();
      if (sm && !sm->m_isFading && sm->m_nextSceneType == SceneType::None && sm->GetCurSceneBase()) return true;
    }
    return false;
  }
  bool StepUntil(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void ChangeScene(SceneType type) {
    Global::sceneManager()->ChangeScene(type);
    ASSERT_TRUE(WaitSceneChange()) << "the change to scene " << static_cast<int>(type) << " did not end";
    Step(2);
  }
  GameData& Data() { return GameDataManager::instance().gameData; }
  SceneType CurrentScene() { return Global::sceneManager()->curSceneType(); }

  testsupport::TempDir dir;

 private:
  engine::FakePlatform m_oldPlatform;
};

using GameStartTest = GameStartFixture<WorldTest>;
