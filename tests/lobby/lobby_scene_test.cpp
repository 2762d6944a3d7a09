// The interim lobby: the battle choice stays open and starts the chosen battle.
#include <gtest/gtest.h>

#include "battle/battle_launcher.h"
#include "data/game_data_manager.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_pop_up_enter_battle.h"
#include "ui/ui_pop_up_manager.h"
#include "online/web_request_manager.h"
#include "support/world_fixture.h"

namespace {

class LobbySceneTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(world->LoadScene("LobbyScene"));
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
    lobby->changeScene = false;
    ASSERT_NE(lobby->uiPopUpManager.get(), nullptr);
  }
  UIPopUpEnterBattle* Choice() { return world->FindObjectOfType<UIPopUpEnterBattle>(); }

  LobbyScene* lobby = nullptr;
};

TEST_F(LobbySceneTest, BattleChoiceStaysOpenAndStartsTheChosenBattle) {
  Step(2);
  UIPopUpEnterBattle* choice = Choice();
  ASSERT_NE(choice, nullptr) << "the lobby opens the battle choice";
  EXPECT_EQ(choice->lobbyScene.get(), lobby);

  choice->CancelEvent();
  Step(3);
  ASSERT_NE(Choice(), nullptr) << "closing the choice opens it again";
  EXPECT_EQ(lobby->uiPopUpManager->popUpObjList.size(), 1u);

  WebRequestManager::instance()->serverInfoFailed = true;  // the server is out of reach
  Choice()->EnterBattleScene(static_cast<int>(BattleType::defense));
  Step(3);
  EXPECT_TRUE(lobby->isEnteringBattle());
  // With the server out of reach the launcher makes the allies up at once.
  const GameTempData& temp = GameDataManager::instance().gameTempData;
  EXPECT_EQ(temp.nextBattleType, BattleType::defense);
  EXPECT_EQ(temp.enemyList.size(), 8u);
  EXPECT_FALSE(lobby->uiPopUpManager->IsPopUpObject()) << "no choice is offered again while the battle starts";
}

}  // namespace
