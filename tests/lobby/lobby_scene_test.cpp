// The lobby scene: its three mech sets, its menus and panels, and the way into battles.
#include <gtest/gtest.h>

#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_panel_option.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_panel_skill.h"
#include "lobby_fixture.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

namespace {

class LobbySceneTest : public GameStartTest {
 protected:
  void SetUp() override {
    GameStartTest::SetUp();
    StartGame();
    Data().SetTutorialEndState();
    ChangeScene(SceneType::LobbyScene);
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
  }
  LobbyScene* lobby = nullptr;
};

TEST_F(LobbySceneTest, EachMenuOpensItsPanelAndTheBackButtonReturns) {
  struct Case {
    std::function<void(LobbyScene&)> enter;
    LobbyMenuSeq seq;
    std::function<engine::SceneObject*(LobbyScene&)> panel;
    bool turntable;
  };
  const Case cases[] = {
      {[](LobbyScene& l) { l.GoToAssembly(); }, LobbyMenuSeq::assembly, [](LobbyScene& l) { return l.uiPanelAssembly->gameObject(); }, true},
      {[](LobbyScene& l) { l.GoToSkillMenu(); }, LobbyMenuSeq::skill, [](LobbyScene& l) { return l.uiPanelSkill->gameObject(); }, false},
      {[](LobbyScene& l) { l.GoToColorMenu(); }, LobbyMenuSeq::color, [](LobbyScene& l) { return l.uiPanelColor->gameObject(); }, true},
      {[](LobbyScene& l) { l.GoToManagementMenu(); }, LobbyMenuSeq::management,
       [](LobbyScene& l) { return l.uiPanelManagement->gameObject(); }, false},
      {[](LobbyScene& l) { l.GoToRankingMenu(); }, LobbyMenuSeq::ranking, [](LobbyScene& l) { return l.uiPanelRanking->gameObject(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.seq));
    c.enter(*lobby);
    Step();
    EXPECT_EQ(lobby->lobbyMenuSeq, c.seq);
    EXPECT_TRUE(c.panel(*lobby)->activeInHierarchy());
    EXPECT_FALSE(lobby->mainMenuObj->activeSelf());
    EXPECT_TRUE(lobby->backMenuObj->activeSelf());
    EXPECT_EQ(lobby->mainUnit->gameObject()->activeSelf(), c.turntable);
    EXPECT_EQ(lobby->blankCanvas->activeSelf(), !c.turntable);
    lobby->ReturnMainMenu();
    Step();
    EXPECT_EQ(lobby->lobbyMenuSeq, LobbyMenuSeq::mainMenu);
    EXPECT_FALSE(c.panel(*lobby)->activeSelf());
    EXPECT_TRUE(lobby->mainMenuObj->activeSelf());
    EXPECT_TRUE(lobby->mainUnit->gameObject()->activeSelf());
  }
}

}  // namespace
