/*
 * Checks the rules of the player record and its mechs in memory, without writing a save. Tests use
 * either a bare GameData, for coins, experience and list handling, or the manager's record after
 * ResetGameData, where starting items come from the fixture's table. Items, mechs and skills are
 * shared pointers, so many checks compare addresses: a mech slot should hold the very inventory
 * entry, and the arena snapshot the very mech. Fitting is a separate step, done by EquipInvenData
 * after a reset.
 */
#include "data/game_data.h"

#include "data_test_support.h"

namespace {

using data_test::DataTest;

class GameDataTest : public DataTest {};

// An unreset record has level 0 and null mech slots, so code must not use its units before
// ResetGameData or a load.
TEST_F(GameDataTest, EmptyRecordBeforeAnyReset) {
  GameData d;
  EXPECT_TRUE(d.isTutorialState);
  EXPECT_EQ(d.level, 0);
  EXPECT_EQ(d.maxExp, 0);
  for (const auto& slot : d.unitDataList) EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(d.invenItemList.empty());
  EXPECT_TRUE(d.cloudAccessKey.empty());
  EXPECT_FALSE(d.nickname.has_value());
  EXPECT_FALSE(d.countryCode.has_value());
}

// Each starting item carries 1 for all three mechs, so the same six objects are shared by them.
// GetEquipState is true although isEquipItem is false, so the flag alone does not tell whether an
// item is in use. No backpack or second gun is given, hence the two null slots.
TEST_F(GameDataTest, NewPlayerGetsSixItemsOnAllThreeMechs) {
  GameData& d = gameData();
  d.ResetGameData();
  const std::vector<int> ids{11001, 12001, 13001, 14001, 16101, 18001};
  ASSERT_EQ(d.GetInvenItemCount(), 6);
  for (size_t i = 0; i < ids.size(); ++i) {
    const InvenData& item = *d.GetInvenItemList()[i];
    EXPECT_EQ(item.itemID, ids[i]);
    EXPECT_EQ(item.level, 1);
    EXPECT_EQ(item.equipMechSlot, (std::array<int, 3>{1, 1, 1}));
    EXPECT_FALSE(item.isEquipItem);
    EXPECT_TRUE(item.GetEquipState());
  }
  for (int k = 0; k < 3; ++k) {
    UnitSaveDataPtr unit = d.GetSelectUnitSaveData(k);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->inven_head, nullptr);  // a new mech is empty until the slots are fitted
    unit->EquipInvenData(k);
    const auto& items = d.GetInvenItemList();
    EXPECT_EQ(unit->inven_head, items[0]);  // the inventory entries themselves, not copies
    EXPECT_EQ(unit->inven_body, items[1]);
    EXPECT_EQ(unit->inven_arms, items[2]);
    EXPECT_EQ(unit->inven_leg, items[3]);
    EXPECT_EQ(unit->inven_weapon, items[4]);
    EXPECT_EQ(unit->inven_sword, items[5]);
    EXPECT_EQ(unit->inven_backpack, nullptr);
    EXPECT_EQ(unit->inven_subWeapon, nullptr);
    EXPECT_EQ(unit->equipActiveSkillList,
              (std::vector<ActiveSkillType>{ActiveSkillType::gunshot, ActiveSkillType::swing}));
    EXPECT_EQ(unit->mechColor, engine::Color32(255, 255, 255, 255));
  }
  EXPECT_EQ(d.GetSelectUnitSaveData(0), d.unitDataList[0]);
  EXPECT_NE(d.GetSelectUnitSaveData(0), d.GetSelectUnitSaveData(1));
  EXPECT_EQ(d.GetSelectUnitSaveData(3), nullptr);
  EXPECT_EQ(d.level, 1);
  EXPECT_EQ(d.maxExp, 320);
  EXPECT_EQ(d.GetCountryCode(), std::optional<std::string>("kr"));
}

// Everything is set away from its default first, so the values that remain show what a reset
// leaves alone. Skills, level, nickname and arena ID start over, while coins, experience, tutorial
// state, selection and sign-in stay.
TEST_F(GameDataTest, ResetRestoresStartingSkillsAndKeepsProgress) {
  GameData& d = gameData();
  d.ResetGameData();
  d.FindActiveSkillInfo(5)->level = 7;
  // If the reset only zeroed the levels, this entry would remain and the list would have 18
  // entries instead of 17.
  d.AddPassiveSkill(std::make_shared<SkillInfo>(3, 4, 0));  // a duplicate entry
  d.coin = 1234;
  d.exp = 50;
  d.isTutorialState = false;
  d.remainBoxCount = 3;
  d.selectUnitIndex = 2;
  d.bestWave = 9;
  d.SaveCloudLoginInfo("pilot@example.com");
  d.isBan = true;
  d.nickname = "Ace";
  d.arenaID = "A1";
  d.level = 12;

  d.ResetGameData();
  ASSERT_EQ(d.GetActiveSkillList().size(), 14u);
  ASSERT_EQ(d.GetPassiveSkillList().size(), 17u);
  for (int t = 1; t <= 14; ++t) {
    // Both lists are in type order from 1, so type t sits at position t - 1.
    const SkillInfo& s = *d.GetActiveSkillList()[static_cast<size_t>(t - 1)];
    EXPECT_EQ(s.skillIndex, t);
    EXPECT_EQ(s.level, t <= 2 ? 1 : 0) << t;
    EXPECT_EQ(s.exp, 0);
  }
  for (int t = 1; t <= 17; ++t) {
    EXPECT_EQ(d.GetPassiveSkillList()[static_cast<size_t>(t - 1)]->skillIndex, t);
    EXPECT_EQ(d.GetPassiveSkillList()[static_cast<size_t>(t - 1)]->level, 0);
  }
  EXPECT_EQ(d.level, 1);
  EXPECT_FALSE(d.nickname.has_value());
  EXPECT_FALSE(d.arenaID.has_value());
  // Left as they were.
  EXPECT_EQ(d.coin, 1234);
  EXPECT_EQ(d.exp, 50);
  EXPECT_FALSE(d.isTutorialState);
  EXPECT_EQ(d.remainBoxCount, 3);
  EXPECT_EQ(d.selectUnitIndex, 2);
  EXPECT_EQ(d.bestWave, 9);
  EXPECT_TRUE(d.isCloudLogin);
  EXPECT_EQ(d.cloudAccessKey, "pilot@example.com");
  EXPECT_TRUE(d.isBan);
}

// The balance is clamped at both ends: 300 - 500 gives 0 rather than -200, and adding 10 to
// INT64_MAX stays there instead of overflowing.
TEST_F(GameDataTest, CoinsNeverGoBelowZero) {
  GameData d;
  d.AddCoinValue(300);
  d.AddCoinValue(-500);
  EXPECT_EQ(d.GetCoinValue(), 0);
  d.AddCoinValue(50000);
  d.AddCoinValue(-50000);
  EXPECT_EQ(d.GetCoinValue(), 0);
  d.AddCoinValue(INT64_MAX);
  d.AddCoinValue(10);
  EXPECT_EQ(d.GetCoinValue(), INT64_MAX);
}

// Reaching the limit returns true and carries the rest over: 300 + 50 = 350, less 320, leaves 30.
// The limit grows by 185 per level, so level 2 needs 505 and level 100 needs 320 + 99 * 185 =
// 18635.
TEST_F(GameDataTest, ExperienceCurveAndLevelUp) {
  GameData d;
  d.SetCurrentLevel(1);
  EXPECT_EQ(d.GetMaxExpPoint(), 320);
  d.SetCurrentExpPoint(300);
  EXPECT_TRUE(d.AddCurrentExpPoint(50));
  EXPECT_EQ(d.GetCurrentExpPoint(), 30);
  EXPECT_EQ(d.GetCurrentLevel(), 1);  // the caller raises the level
  EXPECT_FALSE(d.AddCurrentExpPoint(10));
  EXPECT_EQ(d.GetCurrentExpPoint(), 40);
  d.AddCurrentLevel(1);
  EXPECT_EQ(d.GetMaxExpPoint(), 505);
  d.SetCurrentLevel(100);
  d.CalculationMaxExpPoint();
  EXPECT_EQ(d.maxExp, 18635);
}

// The two SetBest calls ignore lower values, while SetLastPoint overwrites the same value even
// with a lower one.
TEST_F(GameDataTest, BestValuesOnlyRise) {
  GameData d;
  d.SetBestWave(5);
  d.SetBestWave(3);
  EXPECT_EQ(d.GetBestWave(), 5);
  d.SetBestLastPoint(700);
  d.SetBestLastPoint(650);
  EXPECT_EQ(d.GetLastPoint(), 700);
  d.SetLastPoint(10);  // the server's value replaces it
  EXPECT_EQ(d.GetLastPoint(), 10);
}

TEST_F(GameDataTest, ItemListOperations) {
  GameData d;
  auto gun = std::make_shared<InvenData>(16101);
  auto head = std::make_shared<InvenData>(11001);
  auto body = std::make_shared<InvenData>(12001);
  auto head2 = std::make_shared<InvenData>(11001);
  d.SortInvenItemList();  // empty: nothing to do
  for (const auto& item : {gun, head, body, head2}) d.AddInvenItemData(item);
  d.SortInvenItemList();
  ASSERT_EQ(d.GetInvenItemCount(), 4);
  // The two heads are compared by ID because they are equal in the sort and either may come first.
  // The body and the gun are unique, so their addresses are checked.
  EXPECT_EQ(d.GetInvenItemList()[0]->itemID, 11001);
  EXPECT_EQ(d.GetInvenItemList()[1]->itemID, 11001);
  EXPECT_EQ(d.GetInvenItemList()[2], body);
  EXPECT_EQ(d.GetInvenItemList()[3], gun);

  d.RemoveInvenItemData(head2);  // that object, not the equal-looking other head
  ASSERT_EQ(d.GetInvenItemCount(), 3);
  EXPECT_EQ(std::count(d.GetInvenItemList().begin(), d.GetInvenItemList().end(), head), 1);
  EXPECT_EQ(std::count(d.GetInvenItemList().begin(), d.GetInvenItemList().end(), head2), 0);

  gun->isNewGetItem = true;
  d.ClearInvenNewGetState();
  EXPECT_FALSE(gun->isNewGetItem);

  EXPECT_FALSE(d.IsOverInvenCount());
  while (d.GetInvenItemCount() < 99) d.AddInvenItemData(std::make_shared<InvenData>(14001));
  // The limit is passed at 100 items: 99 is still allowed, 100 counts as over.
  EXPECT_FALSE(d.IsOverInvenCount());
  d.AddInvenItemData(std::make_shared<InvenData>(14001));
  EXPECT_TRUE(d.IsOverInvenCount());
}

// SetEquipItemState takes the mech index and then the hand: 1 for the normal place, 2 for the
// second gun. The lookup for weapon_sub accepts a main gun marked 2 as well as a real sub gun
// marked 1. A mech index outside 0 to 2 gives null.
TEST_F(GameDataTest, EquippedItemLookupPerMechSlot) {
  std::vector<InvenDataPtr> items;
  auto mainGun = std::make_shared<InvenData>(16101);
  auto secondMain = std::make_shared<InvenData>(16101);
  auto subGun = std::make_shared<InvenData>(17001);
  auto head = std::make_shared<InvenData>(11001);
  items = {head, mainGun, secondMain, subGun};
  mainGun->SetEquipItemState(0, 1);
  secondMain->SetEquipItemState(0, 2);  // a main-hand gun carried as second gun
  subGun->SetEquipItemState(1, 1);
  head->SetEquipItemState(2, 1);

  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::weapon_main, 0, items), mainGun);
  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::weapon_sub, 0, items), secondMain);
  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::weapon_sub, 1, items), subGun);
  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::weapon_main, 1, items), nullptr);
  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::head, 2, items), head);
  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::head, 0, items), nullptr);
  EXPECT_EQ(UnitSaveData::GetEquipInvenData(PartsType::head, 3, items), nullptr);

  UnitSaveData unit;
  // This overload searches the given list instead of the player's inventory, so the unit can be
  // fitted without the manager's record.
  unit.EquipInvenData(0, items);
  EXPECT_EQ(unit.inven_weapon, mainGun);
  EXPECT_EQ(unit.inven_subWeapon, secondMain);
  EXPECT_EQ(unit.inven_head, nullptr);
}

// CheckNullEquipInvenData empties a slot whose item is of the wrong type and leaves fitting ones.
// The gun rule works one way: a main gun may sit in the second slot, but a sub gun may not sit in
// the main one.
TEST_F(GameDataTest, WrongItemsLeaveTheirSlots) {
  UnitSaveData unit;
  unit.inven_head = std::make_shared<InvenData>(12001);  // a body in the head slot
  unit.inven_body = std::make_shared<InvenData>(12001);
  unit.inven_backpack = std::make_shared<InvenData>();        // a partsType-none stand-in
  unit.inven_weapon = std::make_shared<InvenData>(17001);     // a sub gun is not a main gun
  unit.inven_subWeapon = std::make_shared<InvenData>(16101);  // a main gun may be the second gun
  unit.inven_sword = std::make_shared<InvenData>(18001);
  unit.CheckNullEquipInvenData();
  EXPECT_EQ(unit.inven_head, nullptr);
  EXPECT_NE(unit.inven_body, nullptr);
  EXPECT_EQ(unit.inven_backpack, nullptr);
  EXPECT_EQ(unit.inven_weapon, nullptr);
  EXPECT_NE(unit.inven_subWeapon, nullptr);
  EXPECT_NE(unit.inven_sword, nullptr);
}

// Added as 7, 2, 5 and kept as 2, 5, 7, so insertion places the entry by type. Lookup returns the
// stored object itself, or null when the type is absent, and active and passive skills are
// separate lists.
TEST_F(GameDataTest, SkillEntriesStayInTypeOrder) {
  GameData d;
  d.AddActiveSkill(std::make_shared<SkillInfo>(7, 0, 0));
  d.AddActiveSkill(std::make_shared<SkillInfo>(2, 1, 0));
  auto added = std::make_shared<SkillInfo>(5, 0, 0);
  d.AddActiveSkill(added);
  ASSERT_EQ(d.GetActiveSkillList().size(), 3u);
  EXPECT_EQ(d.GetActiveSkillList()[0]->skillIndex, 2);
  EXPECT_EQ(d.GetActiveSkillList()[1], added);
  EXPECT_EQ(d.GetActiveSkillList()[2]->skillIndex, 7);
  EXPECT_EQ(d.FindActiveSkillInfo(5), added);
  EXPECT_EQ(d.FindActiveSkillInfo(9), nullptr);
  EXPECT_EQ(d.FindPassiveSkillInfo(5), nullptr);
}

TEST_F(GameDataTest, OnlineIdentity) {
  GameData d;
  d.SaveCloudLoginInfo("a@b.c");
  d.ClearCloudLoginInfo();
  EXPECT_FALSE(d.GetCloudLoginState());
  EXPECT_EQ(d.GetCloudAccessKey(), "a@b.c");  // the e-mail stays for the next sign-in
  // Two letters are stored in lower case; an empty, longer or partly numeric code stores nothing.
  // The cases share one record, so the empty code after "kr" also shows that an unusable value
  // clears the earlier one.
  for (const auto& [device, stored] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"JP", "jp"}, {"kr", "kr"}, {"", std::nullopt}, {"USA", std::nullopt}, {"1A", std::nullopt}}) {
    data_test::Fake().country = device;
    d.SetCountryCode();
    EXPECT_EQ(d.GetCountryCode(), stored) << device;
  }
}

// The snapshot holds the player's own mech, so correcting its slots also changes the player's
// data. Skill lists are new but their entries are shared: a later level change shows in the
// snapshot, while an entry added to the player's list does not.
TEST_F(GameDataTest, ArenaSnapshotSharesTheSelectedMechAndFixesItsSlots) {
  GameData& d = gameData();
  d.ResetGameData();
  d.SetCurrentLevel(17);
  d.SetSelectUnitIndex(1);
  UnitSaveDataPtr mech = d.GetSelectUnitSaveData();
  mech->EquipInvenData(1);
  mech->inven_backpack = d.GetInvenItemList()[0];  // a head where the backpack goes
  ArenaSaveData snapshot = d.GetArenaSaveData();
  EXPECT_EQ(snapshot.level, 17);
  EXPECT_EQ(snapshot.mainUnitData, mech);    // the slot itself
  EXPECT_EQ(mech->inven_backpack, nullptr);  // emptied in the player's own mech too
  EXPECT_NE(mech->inven_head, nullptr);
  ASSERT_EQ(snapshot.activeSkillList.size(), 14u);
  EXPECT_EQ(snapshot.activeSkillList[0], d.GetActiveSkillList()[0]);  // the same entries
  EXPECT_NE(&snapshot.activeSkillList, &d.GetActiveSkillList());      // in a new list
  EXPECT_EQ(snapshot.passiveSkillList.size(), 17u);
}

}  // namespace
