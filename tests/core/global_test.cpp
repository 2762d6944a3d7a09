/*
 * Loads BrandScene with the real data tables and checks what the load leaves behind: one Global
 * root that carries the scene manager and survives scene changes, a frame-rate target and filled
 * templates. A second load of the same scene must leave that first root in charge.
 */
#include <gtest/gtest.h>

#include "core/global.h"
#include "core/scene_manager.h"
#include "data/template_manager.h"
#include "engine/platform.h"
#include "engine/time.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// The real brand scene with the real tables: the start-up sequence as the program runs it.
class GlobalTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Reset before the load, because loading the scene is what fills the tables.
    TemplateManager::ResetInstance();
    ASSERT_TRUE(world->LoadScene("BrandScene"));
  }
  void TearDown() override {
    WorldTest::TearDown();
    TemplateManager::ResetInstance();
  }
  int CountGlobals() const { return static_cast<int>(world->FindObjectsOfType<Global>().size()); }
};

}  // namespace

TEST_F(GlobalTest, StartUpLoadsTablesAndEntersTheBrandScene) {
  ASSERT_NE(Global::instance(), nullptr);
  EXPECT_TRUE(Global::startupError().empty()) << Global::startupError();
  ASSERT_NE(Global::sceneManager(), nullptr);
  EXPECT_EQ(Global::sceneManager()->curSceneType(), SceneType::BrandScene);
  EXPECT_EQ(Global::sceneManager()->gameObject(), Global::instance()->gameObject());
  EXPECT_EQ(Global::instance()->gameObject()->sceneHandle(), World::kPersistentScene);
  EXPECT_EQ(Time::targetFrameRate(), 60);
  EXPECT_NE(TemplateManager::instance().FindItemParamTemplate(11001), nullptr);
  // rfind from position 0 can match only at the very start, so 0 means the text begins with
  // "error:".
  EXPECT_NE(TemplateManager::instance().GetText(6001).rfind("error:", 0), 0u);
}

TEST_F(GlobalTest, ReloadingTheBrandSceneKeepsTheFirstRoot) {
  Global* first = Global::instance();
  SceneManager* manager = Global::sceneManager();
  // 30 differs from the start-up value, so the later check for 60 proves that the reload set it
  // again.
  Time::setTargetFrameRate(30);
  manager->ChangeScene(SceneType::BrandScene);
  for (int i = 0; i < 600 && manager->m_isFading; ++i) Step();
  ASSERT_FALSE(manager->m_isFading);
  EXPECT_EQ(Global::instance(), first);
  EXPECT_EQ(Global::sceneManager(), manager);
  EXPECT_EQ(CountGlobals(), 1) << "the new copy removed itself";
  EXPECT_EQ(Time::targetFrameRate(), 60) << "the copy still sets the frame-rate target";
  EXPECT_EQ(manager->curSceneType(), SceneType::BrandScene);
}

TEST_F(GlobalTest, TickSeedIsLowThirtyTwoBitsOfLocalTicks) {
  // Two reads a moment apart differ only in their low bits: the clock runs in 100 ns steps.
  int32_t a = Global::LocalTickSeed();
  int32_t b = Global::LocalTickSeed();
  // Unsigned subtraction stays right when the low 32 bits wrap between the reads; 10,000,000 steps
  // of 100 ns make one second.
  EXPECT_LT(static_cast<uint32_t>(b) - static_cast<uint32_t>(a), 10'000'000u);
}
