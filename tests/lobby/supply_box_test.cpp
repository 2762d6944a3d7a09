// Supply boxes on the real open-box and shop templates: the reward draw and its rules, the cards
// and their experience counter, the box count, and that a box and its rewards are saved together.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "data/save_file.h"
#include "engine/animation.h"
#include "engine/random.h"
#include "lobby/lobby_panel_fixture.h"
#include "lobby/open_box_obj.h"
#include "lobby/ui_inven_slot.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_panel_purchase.h"
#include "lobby/ui_reward_obj.h"

namespace {

// Puts the real open-box panel into the lobby fixture and switches it on. The helpers draw a box
// without its animation, run the reveal to its end, sum up skill progress and read the save back
// from disk.
class SupplyBoxTest : public LobbyPanelTest {
 protected:
  void SetUp() override {
    LobbyPanelTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // asked for here before the panel is built.
    if (HasFatalFailure()) return;
    panel = AddPanel<UIPanelOpenBox>("UI/Lobby/PanelOpenBox");
    ASSERT_NE(panel, nullptr);
    // Card() and the loops below count on exactly four cards.
    ASSERT_EQ(panel->rewardObjList.size(), 4u);
    panel->gameObject()->SetActive(true);
  }
  UIRewardObj& Card(int i) { return *panel->rewardObjList[static_cast<size_t>(i)]; }
  // One box's draw, as the opening makes it.
  void DrawOneBox() {
    // Both lists of skills already drawn are emptied before each box, otherwise skills from the
    // box before would still be barred. The two learnable flags are worked out once, ahead of the
    // four cards, from the skills as they stand at that moment.
    GameDataManager& m = GameDataManager::instance();
    panel->avoidDupSkill_act.clear();
    panel->avoidDupSkill_pas.clear();
    panel->isAbleLearnActiveSkill = m.IsAbleLearnMoreActiveSkill();
    panel->isAbleLearnPassiveSkill = m.IsAbleLearnMorePassiveSkill();
    for (int i = 0; i < 4; ++i) panel->RewardOpenBoxProcess(Card(i));
  }
  // Steps until the reveal has ended (at most `frames`).
  int RunReveal(int frames = 1200) {
    // The frame limit keeps a reveal that does not end from hanging the test; the caller's check
    // of isShowingRewards() then fails instead.
    int n = 0;
    while (panel->isShowingRewards() && n < frames) {
      Step();
      ++n;
    }
    return n;
  }
  // Turns levels and experience into one number, with 100 experience to a level, so a level-up
  // does not disturb the sum. Level 3 with 50 counts 350; 80 more gives level 4 with 30, which
  // counts 430.
  int TotalSkillExp() {
    int sum = 0;
    for (auto* list : {&Data().GetActiveSkillList(), &Data().GetPassiveSkillList()})
      for (const auto& s : *list) sum += s->level * 100 + s->exp;
    return sum;
  }
  // Reads the file on disk rather than the data in memory. An ASSERT cannot be used in a function
  // that returns a value, so an unreadable save records a failure and yields a default GameData.
  GameData ReadSave() {
    SaveFile file(GameDataManager::instance().SaveFilePath());
    SaveFile::LoadResult r = file.Load();
    EXPECT_TRUE(r.data.has_value());
    return r.data ? *r.data : GameData();
  }

  UIPanelOpenBox* panel = nullptr;
};

TEST_F(SupplyBoxTest, RewardDrawFollowsTheOddsAndTheRules) {
  // With room in the inventory and skills to learn: an item 1/3, active and passive experience
  // 2/9 each, coins 2/9 (plus the few failed skill tries).
  engine::Random::InitState(77);
  std::map<RewardType, int> kinds;
  const int boxes = 900;
  for (int b = 0; b < boxes; ++b) {
    // Keep every skill learnable and the inventory open, so the odds stay those of a new player.
    for (auto* list : {&Data().GetActiveSkillList(), &Data().GetPassiveSkillList()})
      for (auto& s : *list) *s = SkillInfo(s->skillIndex, 1, 0);
    // Drops the items won from earlier boxes. Without this the inventory would fill up over 900
    // boxes and the item share would sink.
    Data().GetInvenItemList().resize(6);
    DrawOneBox();
    std::set<int> act, pas;
    for (int i = 0; i < 4; ++i) {
      UIRewardObj& c = Card(i);
      ++kinds[c.rewardType];
      if (c.rewardType == RewardType::activeSkill) {
        // insert() reports false in second when the skill index is already in the set, that is,
        // when this box has rewarded it before. The sets are new for each box, so repeats between
        // boxes are allowed.
        EXPECT_TRUE(act.insert(c.actSkillInfo->skillIndex).second) << "one box rewards a skill once";
        EXPECT_GE(c.remainValue, 20);
        EXPECT_LE(c.remainValue, 80);
      }
      if (c.rewardType == RewardType::passiveSkill) {
        EXPECT_TRUE(pas.insert(c.pasSkillInfo->skillIndex).second) << "one box rewards a skill once";
      }
    }
  }
  // 900 boxes give 3600 cards. The tolerance of 0.025 is 90 cards, so about 1200 items are
  // expected and about 800 of each other kind, give or take 90. The fixed seed keeps the outcome
  // the same from run to run.
  const double cards = boxes * 4.0;
  EXPECT_NEAR(kinds[RewardType::item] / cards, 1.0 / 3, 0.025);
  EXPECT_NEAR(kinds[RewardType::activeSkill] / cards, 2.0 / 9, 0.025);
  EXPECT_NEAR(kinds[RewardType::passiveSkill] / cards, 2.0 / 9, 0.025);
  EXPECT_NEAR(kinds[RewardType::coin] / cards, 2.0 / 9, 0.025);

  // A full inventory never gets an item; with every skill at its maximum only coins are left.
  GameDataManager& m = GameDataManager::instance();
  while (!Data().IsOverInvenCount()) Data().AddInvenItemData(std::make_shared<InvenData>(11001));
  // Each skill has its own maximum level, so it is looked up by skill index. Together with the
  // filled inventory this rules out three of the four reward kinds.
  for (auto& s : Data().GetActiveSkillList()) s->level = m.gameTempData.GetActiveSkillMaxLevel(s->skillIndex);
  for (auto& s : Data().GetPassiveSkillList()) s->level = m.gameTempData.GetPassiveSkillMaxLevel(s->skillIndex);
  const int items = Data().GetInvenItemCount();
  for (int b = 0; b < 50; ++b) {
    DrawOneBox();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Card(i).rewardType, RewardType::coin);
  }
  EXPECT_EQ(Data().GetInvenItemCount(), items);
}

TEST_F(SupplyBoxTest, CoinsGrowWithThePilotLevelUpToLevelOneThousand) {
  struct Case {
    int level;
    int bound;  // the draw added to 10000 stays below this
  };
  // The bound is 7000 at level 1, 50 higher at level 59 and 1000 higher at level 1000. Level 5000
  // has the same bound as level 1000, which shows the growth stops there.
  for (const Case c : {Case{1, 7000}, Case{59, 7050}, Case{1000, 8000}, Case{5000, 8000}}) {
    Data().SetCurrentLevel(c.level);
    // The low mark starts far above any expected reward and the high mark at 0, so the first draw
    // replaces both.
    int lo = 1 << 30, hi = 0;
    for (int k = 0; k < 3000; ++k) {
      const int64_t before = Data().GetCoinValue();
      panel->RewardCoinProcess(Card(0));
      const int got = static_cast<int>(Data().GetCoinValue() - before);
      // The amount is measured from the balance itself, so the card's text has to agree with what
      // was really paid out.
      ASSERT_EQ(Card(0).gainCoin->text, "+ " + std::to_string(got));
      lo = std::min(lo, got);
      hi = std::max(hi, got);
    }
    EXPECT_GE(lo, 10000) << c.level;
    EXPECT_LT(hi, 10000 + c.bound) << c.level;
    // The largest of 3000 draws must come within 60 of the bound: at level 1 it lies from 16940 to
    // 16999. A draw that covered just part of the range would pass the two checks above but not
    // this one.
    EXPECT_GE(hi, 10000 + c.bound - 60) << c.level << ": the whole range is drawn";
  }
}

TEST_F(SupplyBoxTest, SkillCardsChangeTheEntryAtOnceAndCountOneExperienceAFrame) {
  // A reference to the live entry, so assigning to it sets up the player's data in place and later
  // reads show what the card did to it.
  SkillInfo& missile = *Data().FindActiveSkillInfo(static_cast<int>(ActiveSkillType::missile));
  missile = SkillInfo(8, 3, 50);
  UIRewardObj& card = Card(0);
  card.gameObject()->SetActive(true);
  card.SetRewardObject_activeSkill(ActiveSkillType::missile, 80);
  // 50 + 80 = 130 experience, which is one level and 30 over. The entry holds that result before a
  // frame has run, while the card still shows the old level 3 with 50/100 and counts up from
  // there.
  EXPECT_EQ(missile, SkillInfo(8, 4, 30));
  EXPECT_EQ(card.actLevel->text, "Lv.03");
  EXPECT_EQ(card.actExp->text, "50/100");
  EXPECT_EQ(card.actAddExp->text, "+80");
  EXPECT_EQ(card.actSkillIcon->sprite, "skill_missile");
  EXPECT_TRUE(card.rewarObjList[2]->activeSelf());
  EXPECT_FALSE(card.rewarObjList[0]->activeSelf());
  int frames = 0;
  while (card.isUpdateStart && frames < 500) {
    Step();
    ++frames;
  }
  // One frame for each of the 80 points: 50 frames fill the bar from 50 to 100 and raise the shown
  // level, and the other 30 leave it at 30/100.
  EXPECT_EQ(frames, 80);
  EXPECT_EQ(card.actLevel->text, "Lv.04");
  EXPECT_EQ(card.actExp->text, "30/100");
  EXPECT_TRUE(card.levelUpMsg->gameObject()->activeSelf());
  EXPECT_FALSE(card.unlockMsg->gameObject()->activeSelf());

  // One below the maximum with 90/100 and 20 more: the maximum with no experience, shown so too.
  SkillInfo& infi = *Data().FindPassiveSkillInfo(static_cast<int>(PassiveSkillType::addAirbeam));
  infi = SkillInfo(16, 3, 90);  // maximum 4
  card.SetRewardObject_passiveSkill(PassiveSkillType::addAirbeam, 20);
  // 90 + 20 = 110 reaches level 4, the maximum here, and the 10 left over are dropped instead of
  // being kept as experience.
  EXPECT_EQ(infi, SkillInfo(16, 4, 0));
  // The frame counter carries on from the first card's 80, so the limit of 1000 covers both counts
  // together. It is a guard against an endless loop and is not checked afterwards.
  while (card.isUpdateStart && frames < 1000) {
    Step();
    ++frames;
  }
  EXPECT_EQ(card.pasLevel->text, "Lv.04");
  EXPECT_EQ(card.pasExp->text, "0/100");

  // A skill never learned: unlocked at level 1, with its message.
  SkillInfo& emp = *Data().FindActiveSkillInfo(static_cast<int>(ActiveSkillType::emp));
  emp = SkillInfo(6, 0, 0);
  card.SetRewardObject_activeSkill(ActiveSkillType::emp, 20);
  // Unlocking gives level 1 and the 20 points on top. The card, checked before any frame has
  // passed, still starts at 0/100.
  EXPECT_EQ(emp, SkillInfo(6, 1, 20));
  EXPECT_TRUE(card.unlockMsg->gameObject()->activeSelf());
  EXPECT_EQ(card.unlockMsg->text, "New skill!");
  EXPECT_EQ(card.actLevel->text, "Lv.01");
  EXPECT_EQ(card.actExp->text, "0/100");
  EXPECT_EQ(card.actSkillName->text, "EMP");
  // A change of language relabels the shown card.
  TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::jp));
  panel->ChangeLocalString();
  EXPECT_EQ(card.actSkillName->text, TemplateManager::instance().GetText(310006));
  EXPECT_EQ(card.unlockMsg->text, TemplateManager::instance().GetText(7500));
  TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::en));

  // An entry missing from the list is made and kept in type order.
  Data().GetPassiveSkillList().erase(Data().GetPassiveSkillList().begin() + 4);
  // The erase left 16 entries, and the reward brings the list back to 17. The new entry is skill 5
  // at position 4, where the erased one was, and starts at level 1 with the 30 points.
  card.SetRewardObject_passiveSkill(PassiveSkillType::autoRepair, 30);
  ASSERT_EQ(Data().GetPassiveSkillList().size(), 17u);
  EXPECT_EQ(*Data().GetPassiveSkillList()[4], SkillInfo(5, 1, 30));
}

TEST_F(SupplyBoxTest, ItemCardShowsTheItemAndItsSlotIgnoresTaps) {
  auto item = std::make_shared<InvenData>(11001);
  item->isNewGetItem = true;
  Data().AddInvenItemData(item);
  UIRewardObj& card = Card(1);
  card.gameObject()->SetActive(true);
  card.SetRewardObject_item(item);
  EXPECT_EQ(card.rewardType, RewardType::item);
  EXPECT_EQ(card.itemName->text, item->name);
  EXPECT_NE(card.itemExplain->text.find(TemplateManager::instance().GetText(10)), std::string::npos);
  UIInvenSlot* slot = card.invenSlot.get();
  ASSERT_NE(slot, nullptr);
  // The slot must point to the very item that went into the inventory, not to a copy of it.
  EXPECT_EQ(slot->invenData, item);
  EXPECT_EQ(slot->itemIcon->sprite, item->iconFileName);
  EXPECT_TRUE(slot->newGetObj->activeSelf());
  // A tap on the reward's slot: no panel behind it, nothing happens.
  const size_t layers = popUps->popUpObjList.size();
  // Called directly instead of through a pointer tap. The selection flag, its image and the number
  // of open layers must all stay as they were.
  slot->SelectInvenSlot();
  EXPECT_FALSE(slot->isSelect);
  EXPECT_FALSE(slot->selectionImage->activeSelf());
  EXPECT_EQ(popUps->popUpObjList.size(), layers);
}

TEST_F(SupplyBoxTest, OpeningTakesTheBoxAndSavesItWithItsRewardsBeforeTheReveal) {
  Data().SetRemainBoxCount(2);
  // Writes the two boxes to disk first, so the count of 1 read back later can have come from the
  // opening alone.
  ASSERT_TRUE(GameDataManager::instance().SaveGameData());
  engine::Random::InitState(5);
  const int items = Data().GetInvenItemCount();
  const int64_t coins = Data().GetCoinValue();
  const int exp = TotalSkillExp();

  // As the lobby's menu entry does it.
  lobby->OpenBoxCountProcess(-1);
  // The box is taken off the count before the opening starts, and the rewards are drawn inside
  // this call: the cards already carry them below although none is visible yet.
  panel->ShowOpenBoxAni();
  EXPECT_FALSE(panel->closeBtn->gameObject()->activeSelf());
  EXPECT_FALSE(panel->reOpenBtn->gameObject()->activeSelf());
  EXPECT_TRUE(panel->openBoxObj->gameObject()->activeSelf());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Card(i).gameObject()->activeSelf()) << "cards wait for the box";

  // The file already holds the box taken and exactly these rewards.
  int gotItems = 0, gotExp = 0, unlocked = 0;
  int64_t gotCoins = 0;
  for (int i = 0; i < 4; ++i) {
    UIRewardObj& c = Card(i);
    if (c.rewardType == RewardType::item) ++gotItems;
    // The text reads "+ " and then the number, so the first two characters are cut off: "+ 12345"
    // gives 12345.
    if (c.rewardType == RewardType::coin) gotCoins += std::stoll(c.gainCoin->text.substr(2));
    if (c.rewardType == RewardType::activeSkill || c.rewardType == RewardType::passiveSkill)
      gotExp += c.remainValue;
    if (c.unlockMsg->gameObject()->activeSelf()) ++unlocked;
  }
  // No frame has been stepped since the opening, so whatever the file holds now was written before
  // the reveal began. A player who quits during the animation loses neither the box nor its
  // rewards.
  GameData saved = ReadSave();
  EXPECT_EQ(saved.GetRemainBoxCount(), 1);
  EXPECT_EQ(saved.GetInvenItemCount(), items + gotItems);
  EXPECT_EQ(saved.GetCoinValue(), coins + gotCoins);
  EXPECT_EQ(SaveFile::Encode(saved), SaveFile::Encode(Data()));
  // A new player has no skill near its maximum, so no experience is cut.
  EXPECT_EQ(TotalSkillExp(), exp + gotExp + 100 * unlocked);

  // The box opens and hides, the cards come one by one, then the buttons.
  Step(30);
  // After 30 frames the box is still opening; 40 frames later it has hidden itself and the first
  // card is out, while the last one is still waiting.
  EXPECT_EQ(panel->openBoxObj->boxAni->GetCurrentAnimatorStateInfo().name, "open");
  Step(40);
  EXPECT_FALSE(panel->openBoxObj->gameObject()->activeSelf()) << "the open animation hides the box";
  EXPECT_TRUE(Card(0).gameObject()->activeSelf());
  EXPECT_FALSE(Card(3).gameObject()->activeSelf());
  RunReveal();
  EXPECT_FALSE(panel->isShowingRewards());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Card(i).gameObject()->activeSelf());
  EXPECT_TRUE(panel->closeBtn->gameObject()->activeSelf());
  EXPECT_TRUE(panel->reOpenBtn->gameObject()->activeSelf());
  EXPECT_EQ(panel->openBoxCount->text, "1");
  EXPECT_EQ(SaveFile::Encode(ReadSave()), SaveFile::Encode(Data())) << "nothing was added twice";

  // Re-open: the last box; then none left.
  panel->ReOpenBoxAction();
  // Unlike the first opening, where the lobby call took the box, ReOpenBoxAction takes it off the
  // count itself.
  EXPECT_EQ(Data().GetRemainBoxCount(), 0);
  EXPECT_EQ(ReadSave().GetRemainBoxCount(), 0);
  EXPECT_EQ(panel->openBoxObj->boxAni->GetCurrentAnimatorStateInfo().name, "resetAni");
  RunReveal();
  // With no box left, the third attempt must end in message 51 and leave all the data as it is in
  // this snapshot.
  const std::string before = SaveFile::Encode(Data());
  panel->ReOpenBoxAction();
  EXPECT_EQ(TopPopUpMessage(), TemplateManager::instance().GetText(51));
  EXPECT_EQ(SaveFile::Encode(Data()), before);
  EXPECT_FALSE(panel->isShowingRewards());
}

TEST_F(SupplyBoxTest, TheSameSeedDrawsTheSameBox) {
  // Each draw starts again from the saved data. Without the reload the second draw would add its
  // rewards on top of the first one's, and equal seeds would give unequal results.
  auto drawWith = [&](uint32_t seed) {
    GameDataManager::instance().LoadGameData();
    engine::Random::InitState(seed);
    DrawOneBox();
    return SaveFile::Encode(Data());
  };
  const std::string first = drawWith(11);
  EXPECT_EQ(drawWith(11), first);
  EXPECT_NE(drawWith(12), first);
}

class ShopTest : public LobbyPanelTest {};

TEST_F(ShopTest, BuysABoxOnlyWithEnoughCoins) {
  UIPanelPurchase* shop = AddPanel<UIPanelPurchase>("UI/Lobby/PanelPurchase");
  ASSERT_NE(shop, nullptr);
  shop->ShowPurchasePop();
  EXPECT_TRUE(shop->gameObject()->activeSelf());
  EXPECT_EQ(TextOf(shop, "Offer"), TemplateManager::instance().GetText(85));
  EXPECT_EQ(TextOf(shop, "Price"), "Price: 50000 coins");

  // One coin short of the price of 50000: the balance and the box count stay put and message 50
  // appears.
  Data().coin = 49999;
  Data().SetRemainBoxCount(0);
  shop->AddSupplyBox();
  EXPECT_EQ(Data().GetCoinValue(), 49999);
  EXPECT_EQ(Data().GetRemainBoxCount(), 0);
  EXPECT_EQ(TopPopUpMessage(), TemplateManager::instance().GetText(50));
  // Clears the refusal away, so that the check for an open pop-up after the next purchase speaks
  // for that purchase alone.
  popUps->ClosePopUpEvent();

  // Exactly the price is enough and leaves a balance of 0.
  Data().coin = 50000;
  shop->AddSupplyBox();
  EXPECT_EQ(Data().GetCoinValue(), 0);
  EXPECT_EQ(Data().GetRemainBoxCount(), 1);
  EXPECT_FALSE(popUps->IsPopUpObject());
  SaveFile file(GameDataManager::instance().SaveFilePath());
  // Loaded through a SaveFile of its own straight after the purchase, with no save call in
  // between, so the shop itself must have written the file.
  const GameData saved = *file.Load().data;
  EXPECT_EQ(saved.GetCoinValue(), 0) << "the purchase is kept at once";
  EXPECT_EQ(saved.GetRemainBoxCount(), 1);

  shop->CloseAction();
  EXPECT_FALSE(shop->gameObject()->activeSelf());
}

}  // namespace
