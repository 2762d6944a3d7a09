// The skills chosen in the lobby's skill menu are the ones on the battle's skill buttons.
#include <gtest/gtest.h>

#include "battle/battle_scene.h"
#include "battle/ui_skill_icon.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_active_skill.h"
#include "lobby/ui_panel_skill.h"
#include "lobby_fixture.h"
#include "units/unit.h"

namespace {

class SkillToBattleTest : public GameStartTest {};

TEST_F(SkillToBattleTest, SkillsEquippedInTheLobbyAreOnTheBattleButtons) {
  StartGame();
  Data().SetTutorialEndState();
  Data().FindActiveSkillInfo(static_cast<int>(ActiveSkillType::missile))->level = 2;
  Data().FindActiveSkillInfo(static_cast<int>(ActiveSkillType::repair))->level = 1;
  ChangeScene(SceneType::LobbyScene);
  LobbyScene* lobby = world->FindObjectOfType<LobbyScene>();
  ASSERT_NE(lobby, nullptr);
  lobby->GoToSkillMenu();
  UIPanelSkill* panel = lobby->uiPanelSkill.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->gameObject()->activeInHierarchy());
  // Looks a card up by its type, compared as an int because the card reports its skill as a
  // number. Empty entries in the list are skipped.
  auto card = [&](ActiveSkillType t) -> UIActiveSkill* {
    for (auto& c : panel->uiActiveSkillList)
      if (c && c->skillType() == static_cast<int>(t)) return c.get();
    return nullptr;
  };
  // Through the cards' buttons, as the player does it.
  card(ActiveSkillType::swing)->button->Press();
  card(ActiveSkillType::missile)->button->Press();
  card(ActiveSkillType::repair)->button->Press();
  lobby->ReturnMainMenu();
  // Gunshot is in the list without a press, so it was equipped beforehand, while swing is gone
  // after its press. Missile and repair then follow in the order they were pressed.
  ASSERT_EQ(Data().GetSelectUnitSaveData()->equipActiveSkillList,
            (std::vector<ActiveSkillType>{ActiveSkillType::gunshot, ActiveSkillType::missile, ActiveSkillType::repair}));

  GameDataManager::instance().gameTempData.nextBattleType = BattleType::defense;
  ChangeScene(SceneType::BattleScene);
  BattleScene* battle = world->FindObjectOfType<BattleScene>();
  ASSERT_NE(battle, nullptr);
  // The battle scene can be found before its main unit exists, so the test steps until the unit is
  // there, then two frames more before it reads the buttons.
  ASSERT_TRUE(StepUntil([&] { return battle->mainUnit.get() != nullptr; }));
  Step(2);
  ASSERT_GE(battle->skillIconList.size(), 4u);
  UISkillIcon* first = battle->skillIconList[0].get();
  UISkillIcon* second = battle->skillIconList[1].get();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->gameObject()->activeSelf());
  // Gunshot heads the equipped list but gets no button here: button 0 shows missile, the list's
  // entry 1, and button 1 shows repair, its entry 2.
  EXPECT_EQ(first->skillType, ActiveSkillType::missile);
  // The level 2 written to the save data before the lobby opened has to arrive here unchanged.
  EXPECT_EQ(first->currentActiveSkill.level, 2);
  EXPECT_EQ(first->mainSkillIcon->gameObject()->GetComponent<engine::Image>()->sprite, "skill_missile");
  EXPECT_EQ(second->skillType, ActiveSkillType::repair);
  EXPECT_EQ(second->mainSkillIcon->gameObject()->GetComponent<engine::Image>()->sprite, "skill_repair");
  // Two skills need a button, so the remaining two stay hidden.
  EXPECT_FALSE(battle->skillIconList[2]->gameObject()->activeSelf());
  EXPECT_FALSE(battle->skillIconList[3]->gameObject()->activeSelf());
}

}  // namespace
