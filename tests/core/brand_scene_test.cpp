// The title screen and the farewell scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/brand_scene.h"
#include "core/brand_scene_control.h"
#include "engine/audio.h"
#include "engine/input_devices.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "lobby/lobby_fixture.h"
#include "ui/ui_pop_up_manager.h"

namespace {

// Starts the game up to the title screen and collects the log lines, because the cloud test
// recognises the requested pop-up by its path in the log.
class BrandSceneTest : public GameStartTest {
 protected:
  void SetUp() override {
    GameStartTest::SetUp();
    // Installed before StartGame so that start-up lines are caught too. The sink captures this
    // fixture, so TearDown has to put the old one back; each line is copied out of its view.
    m_oldSink = engine::SetLogSink([this](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
    StartGame();
    title = world->FindObjectOfType<BrandScene>();
    ASSERT_NE(title, nullptr);
  }
  void TearDown() override {
    engine::SetLogSink(m_oldSink);
    GameStartTest::TearDown();
  }
  bool Logged(const std::string& part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  BrandScene* title = nullptr;
  std::vector<std::string> log;

 private:
  engine::LogSink m_oldSink;
};

}  // namespace

TEST_F(BrandSceneTest, LogoAnimationSoundsFreesTouchesThenShowsTheStartButtons) {
  EXPECT_TRUE(Fake().neverSleep) << "the screen stays on";
  EXPECT_EQ(title->verText->text, "ver " + Fake().version);
  EXPECT_EQ(title->warningMsg->text, TemplateManager::instance().GetText(4));
  EXPECT_EQ(title->uiPopUpManager->currentSceneType, SceneType::BrandScene);
  EXPECT_TRUE(title->blockImage->raycastTarget);
  EXPECT_FALSE(title->startObj->activeSelf());
  auto& audio = *world->GetSystem<engine::AudioSystem>()->nullBackend();
  auto played = [&](const char* clip) { return audio.CountPlays(clip) > 0; };
  ASSERT_TRUE(StepUntil([&] { return played("se_kestrix"); }, 60)) << "the logo sound";
  EXPECT_TRUE(title->blockImage->raycastTarget);
  ASSERT_TRUE(StepUntil([&] { return !title->blockImage->raycastTarget; }, 120)) << "touches are freed";
  EXPECT_TRUE(played("Opening"));
  // Still hidden at the moment touches are freed, which fixes the order of the two events.
  EXPECT_FALSE(title->startObj->activeSelf());
  ASSERT_TRUE(StepUntil([&] { return title->startObj->activeSelf(); }, 60)) << "then the start buttons";
}

TEST_F(BrandSceneTest, BackKeyClosesTheTopPopUpAndOtherwiseDoesNothing) {
  Step();
  engine::Keyboard::current()->Tap(engine::KeyCode::Escape);
  Step(2);
  EXPECT_EQ(CurrentScene(), SceneType::BrandScene);
  // With no pop-up open, the key must neither leave the title nor start the game.
  EXPECT_FALSE(title->isStarting());
  title->uiPopUpManager->ShowPopUpEvent(PopUpActionType::Btn1, "a");
  title->uiPopUpManager->ShowPopUpEvent(PopUpActionType::Btn2, "b");
  engine::Keyboard::current()->Tap(engine::KeyCode::Escape);
  Step();
  // Two were open and one tap came, so exactly one is closed per key press.
  EXPECT_EQ(title->uiPopUpManager->popUpObjList.size(), 1u);
}

TEST_F(BrandSceneTest, StoreAndCloudButtons) {
  title->ToMoreGames();
  EXPECT_EQ(Fake().lastOpenedURL, "market://search?q=kestrix");
  EXPECT_EQ(CurrentScene(), SceneType::BrandScene);

  // The cloud pop-up asked for: the sign-in without a stored sign-in, the menu with one.
  title->ToCloudData();
  EXPECT_TRUE(Logged("UI/PopUpCloudLogin")) << Logged("UI/PopUpCloudMenu");
  // Emptied so that a menu line found below can come only from the second press.
  log.clear();
  Data().SaveCloudLoginInfo("pilot@example.com");
  title->ToCloudData();
  EXPECT_TRUE(Logged("UI/PopUpCloudMenu"));
}

TEST_F(BrandSceneTest, LanguageChoiceRelabelsTheTitleAndIsKept) {
  Step(3);
  title->localControl->SetValue(static_cast<int>(LocalIndex::ch));
  EXPECT_EQ(TemplateManager::instance().localIndex, LocalIndex::ch);
  EXPECT_EQ(title->localStringList[0]->text, TemplateManager::instance().GetText(7301));
  EXPECT_EQ(title->warningMsg->text, TemplateManager::instance().GetText(4));
  // The default of -1 tells a value that was never stored from a stored index.
  EXPECT_EQ(engine::Prefs::GetInt("localIndex", -1), static_cast<int>(LocalIndex::ch));
}

TEST_F(BrandSceneTest, QuitGoesToTheFarewellWhichClosesTheGameTwoSecondsLater) {
  title->QuitGame();
  ASSERT_TRUE(WaitSceneChange());
  ASSERT_EQ(CurrentScene(), SceneType::ExitScene);
  // Quitting first shows the farewell scene; the platform is not asked to close yet.
  EXPECT_FALSE(Fake().quit);
  Step(60);  // one second
  EXPECT_FALSE(Fake().quit);
  // 60 + 75 frames are 2.25 s, so the game must close after the first second and before that
  // limit.
  ASSERT_TRUE(StepUntil([&] { return Fake().quit; }, 75)) << "two seconds after it was shown";
}
