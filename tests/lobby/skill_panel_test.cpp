// The skill menu on its real template: cards show the player's entries (turning stored experience
// into levels), the active skills are equipped into the five battle slots, the previews follow and
// a preview scrolls the row to its card.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle/ui_skill_icon.h"
#include "lobby/lobby_panel_fixture.h"
#include "lobby/ui_active_skill.h"
#include "lobby/ui_panel_skill.h"
#include "lobby/ui_passive_skill.h"

namespace {

using Types = std::vector<ActiveSkillType>;

// Fixture around the skill menu on its own. A test first prepares the player's data through Learn,
// Data or MainSave, then calls OpenMenu, which builds the cards from it. After that it acts on the
// cards and compares three things that have to agree: the card's state, the saved equip list and
// the preview slots.
class SkillPanelTest : public LobbyPanelTest {
 protected:
  void SetUp() override {
    LobbyPanelTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // panel would be added to an unfinished setup.
    if (HasFatalFailure()) return;
    panel = AddPanel<UIPanelSkill>("UI/Lobby/PanelSkill");
    ASSERT_NE(panel, nullptr);
  }
  // As the lobby's menu entry does it.
  void OpenMenu() {
    // The cards are filled before the panel is shown, and the first tab is chosen once it is
    // active. The frame at the end lets the layout and the components follow.
    panel->ReloadAllSkillInfoList();
    panel->gameObject()->SetActive(true);
    panel->ResetFirstToggle();
    Step();
  }
  // Writes the level straight into the game data, so it has to run before OpenMenu for the card to
  // show it. The type must be in the player's list, as the result of the search is used unchecked.
  void Learn(ActiveSkillType type, int level = 1) { Data().FindActiveSkillInfo(static_cast<int>(type))->level = level; }
  // Finds the card by its skill type, so the tests do not depend on the order of the row. If there
  // is none, the test is marked as failed and null comes back.
  UIActiveSkill* Card(ActiveSkillType type) {
    for (auto& c : panel->uiActiveSkillList)
      if (c && c->skillType() == static_cast<int>(type)) return c.get();
    ADD_FAILURE() << "no card for skill " << static_cast<int>(type);
    return nullptr;
  }
  // Collects the icons of the visible slots in slot order. The basic attack has no slot here, so
  // the result matches the equip list without its first entry.
  std::vector<std::string> PreviewSprites() {
    std::vector<std::string> out;
    for (auto& s : panel->skillSlot)
      if (s && s->gameObject()->activeSelf()) out.push_back(s->skillIcon->sprite);
    return out;
  }

  UIPanelSkill* panel = nullptr;
};

TEST_F(SkillPanelTest, CardsShowEveryEntryAndTurnStoredExperienceIntoLevels) {
  SkillInfo& avoid = *Data().FindActiveSkillInfo(static_cast<int>(ActiveSkillType::avoid));
  // Type, level, experience: 250 points at 100 per level raise level 2 to 4 and leave 50.
  avoid = SkillInfo(4, 2, 250);
  SkillInfo& dash = *Data().FindActiveSkillInfo(static_cast<int>(ActiveSkillType::dash));
  // The first 100 points reach level 10; the remaining 80 are dropped because of the maximum.
  dash = SkillInfo(5, 9, 180);  // maximum 10: capped with no experience left
  SkillInfo& amp = *Data().FindPassiveSkillInfo(static_cast<int>(PassiveSkillType::ampBullet));
  amp = SkillInfo(6, 3, 40);
  OpenMenu();

  EXPECT_EQ(panel->uiActiveSkillList.size(), 14u);
  EXPECT_EQ(panel->uiPassiveSkillList.size(), 17u);
  EXPECT_EQ(panel->activeSkillCount, 14);
  // The reference still points into the game data, so this shows that opening the menu converts
  // the stored entry itself and not just the text on the card.
  EXPECT_EQ(avoid, SkillInfo(4, 4, 50)) << "the game data holds the shown values";
  EXPECT_EQ(dash, SkillInfo(5, 10, 0));
  UIActiveSkill* card = Card(ActiveSkillType::avoid);
  EXPECT_EQ(card->lvText->text, "Lv.04");
  EXPECT_EQ(card->expValue->text, "50/100");
  EXPECT_FLOAT_EQ(card->expGuage->fillAmount, 0.5f);
  EXPECT_EQ(card->skillIcon->sprite, "skill_avoid");
  EXPECT_EQ(card->rechargeTime->text, "Recharge 12s");
  // i counts levels from zero, so level 4 gives 3 + 3 = 6.
  EXPECT_EQ(card->equipBonus->text, "Evasive Moves 6") << "power at level 4: i + 3";
  EXPECT_FALSE(card->lockObj->activeSelf());
  EXPECT_EQ(card->equipState, SkillEquipState::useable);

  UIActiveSkill* locked = Card(ActiveSkillType::emp);
  EXPECT_EQ(locked->equipState, SkillEquipState::locked);
  EXPECT_TRUE(locked->lockObj->activeSelf());
  EXPECT_EQ(locked->lockText->text, "Locked");
  EXPECT_EQ(locked->equipBonus->text, "");
  EXPECT_EQ(Card(ActiveSkillType::swing)->rechargeTime->text, "") << "no recharge, no text";

  // Cards are counted from zero, so the entry with type 6 set above is at index 5.
  UIPassiveSkill* passive = panel->uiPassiveSkillList[5].get();
  EXPECT_EQ(passive->lvText->text, "Lv. 03") << "the passive card has a space after the point";
  EXPECT_EQ(passive->expValue->text, "40/100");
  EXPECT_FALSE(passive->lockObj->activeSelf());
  EXPECT_TRUE(panel->uiPassiveSkillList[0]->lockObj->activeSelf());
  // Long explanations are broken to the card's width.
  EXPECT_NE(card->skillExplain->text.find('\n'), std::string::npos);
}

TEST_F(SkillPanelTest, TheBasicAttackIsAlwaysEquipped) {
  OpenMenu();
  UIActiveSkill* gun = Card(ActiveSkillType::gunshot);
  EXPECT_EQ(gun->equipState, SkillEquipState::equiped);
  EXPECT_EQ(gun->equipText->text, "Default");
  EXPECT_TRUE(gun->equipText->gameObject()->activeSelf());
  EXPECT_FALSE(gun->button->interactable);
  // Calls the action directly, past the disabled button: the card itself has to refuse to release
  // the basic attack.
  gun->EquipAction();
  EXPECT_EQ(gun->equipState, SkillEquipState::equiped);
  EXPECT_EQ(MainSave().equipActiveSkillList, (Types{ActiveSkillType::gunshot, ActiveSkillType::swing}));
  EXPECT_EQ(gun->equipSlotIndex->text, "0");
}

TEST_F(SkillPanelTest, EquipsAtMostFiveAndRenumbersOnRelease) {
  for (auto t : {ActiveSkillType::guard, ActiveSkillType::avoid, ActiveSkillType::dash, ActiveSkillType::emp})
    Learn(t);
  OpenMenu();
  // Both gunshot and swing are equipped at the start, but just swing appears as a preview.
  EXPECT_EQ(PreviewSprites(), (std::vector<std::string>{"skill_melee"}));
  EXPECT_TRUE(Card(ActiveSkillType::swing)->releaseText->gameObject()->activeSelf());

  Card(ActiveSkillType::hacking)->EquipAction();  // not learned
  EXPECT_EQ(Card(ActiveSkillType::hacking)->equipState, SkillEquipState::locked);
  // With the two skills equipped from the start, these three fill all five places.
  for (auto t : {ActiveSkillType::guard, ActiveSkillType::avoid, ActiveSkillType::dash}) Card(t)->EquipAction();
  const Types five{ActiveSkillType::gunshot, ActiveSkillType::swing, ActiveSkillType::guard, ActiveSkillType::avoid,
                   ActiveSkillType::dash};
  EXPECT_EQ(MainSave().equipActiveSkillList, five);
  EXPECT_EQ(PreviewSprites(), (std::vector<std::string>{"skill_melee", "skill_guard", "skill_avoid", "skill_dash"}));

  // A sixth is refused until one is released.
  Card(ActiveSkillType::emp)->EquipAction();
  EXPECT_EQ(Card(ActiveSkillType::emp)->equipState, SkillEquipState::useable);
  EXPECT_EQ(MainSave().equipActiveSkillList, five);

  // Releasing swing, the second of the equipped skills after the basic attack, moves the later
  // ones up.
  Card(ActiveSkillType::swing)->EquipAction();
  EXPECT_EQ(MainSave().equipActiveSkillList,
            (Types{ActiveSkillType::gunshot, ActiveSkillType::guard, ActiveSkillType::avoid, ActiveSkillType::dash}));
  EXPECT_EQ(Card(ActiveSkillType::guard)->equipSlotIndex->text, "1");
  EXPECT_EQ(Card(ActiveSkillType::dash)->equipSlotIndex->text, "3");
  EXPECT_EQ(PreviewSprites(), (std::vector<std::string>{"skill_guard", "skill_avoid", "skill_dash"}));
  EXPECT_FALSE(Card(ActiveSkillType::swing)->selectObj->activeSelf());
  // The skill refused before is accepted now that four are equipped, and it joins at the end of
  // the list.
  Card(ActiveSkillType::emp)->EquipAction();
  EXPECT_EQ(MainSave().equipActiveSkillList.back(), ActiveSkillType::emp);

  // The next entry into the menu rebuilds the cards from the saved list.
  MainSave().equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::dash};
  OpenMenu();
  EXPECT_EQ(Card(ActiveSkillType::dash)->equipState, SkillEquipState::equiped);
  EXPECT_EQ(Card(ActiveSkillType::guard)->equipState, SkillEquipState::useable);
  EXPECT_EQ(PreviewSprites(), (std::vector<std::string>{"skill_dash"}));
}

TEST_F(SkillPanelTest, PreviewsScrollToTheirCardAndFewCardsScrollToTheStart) {
  Learn(ActiveSkillType::infiAmmo);
  MainSave().equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::swing, ActiveSkillType::infiAmmo};
  OpenMenu();
  engine::ScrollRect* row = panel->activeSkillRect.get();
  // The argument is a place in the equip list, not a card number. The scroll position is the
  // card's index over the last index: 13 / 13 = 1.
  panel->GoToCurrentEquipSkill(2);  // infiAmmo, the 14th card
  EXPECT_FLOAT_EQ(row->horizontalNormalizedPosition(), 1.f);
  panel->GoToCurrentEquipSkill(1);  // swing, the second card
  // The second card has index 1, and 14 cards have 13 as their last index, so the position is 1 /
  // 13, about 0.077.
  EXPECT_NEAR(row->horizontalNormalizedPosition(), 1.f / 13.f, 1e-4f);
  // The list holds three skills, places 0 to 2. A place beyond it scrolls back to the start.
  panel->GoToCurrentEquipSkill(3);  // no such preview
  EXPECT_FLOAT_EQ(row->horizontalNormalizedPosition(), 0.f);

  // A player whose list holds one skill: one card, no division by zero.
  Data().GetActiveSkillList().resize(1);
  OpenMenu();
  EXPECT_EQ(panel->activeSkillCount, 1);
  panel->GoToCurrentEquipSkill(0);
  const float x = row->horizontalNormalizedPosition();
  EXPECT_FALSE(std::isnan(x));
  EXPECT_FLOAT_EQ(x, 0.f);
  // Cards without an entry are hidden, not removed, so the list can still be indexed here.
  EXPECT_FALSE(panel->uiActiveSkillList[1]->gameObject()->activeSelf());
}

TEST_F(SkillPanelTest, TabsSwitchBetweenTheTwoLists) {
  OpenMenu();
  EXPECT_EQ(TextOf(panel, "Tabs/TabActive/Label"), "Active Skills");
  EXPECT_EQ(TextOf(panel, "Tabs/TabPassive/Label"), "Passive Skills");
  EXPECT_TRUE(panel->skillPanel[0]->activeSelf());
  EXPECT_FALSE(panel->skillPanel[1]->activeSelf());
  // Turning one tab on has to turn the other off; the test does not touch the first tab itself.
  panel->skillTogle[1]->SetIsOn(true);
  EXPECT_FALSE(panel->skillTogle[0]->isOn);
  EXPECT_FALSE(panel->skillPanel[0]->activeSelf());
  EXPECT_TRUE(panel->skillPanel[1]->activeSelf());
  // Entering the menu again comes back to the active tab at its start.
  panel->gameObject()->SetActive(false);
  // The passive tab was open when the panel was hidden, so it is the reset in OpenMenu that brings
  // the active tab back.
  OpenMenu();
  EXPECT_TRUE(panel->skillTogle[0]->isOn);
  EXPECT_TRUE(panel->skillPanel[0]->activeSelf());
  EXPECT_FALSE(panel->skillPanel[1]->activeSelf());
  EXPECT_FLOAT_EQ(panel->activeSkillRect->horizontalNormalizedPosition(), 0.f);
}

}  // namespace
