// The hangar's assembly, management and colour panels as the player uses them: what each
// action changes on the mech, in the coins and in the inventory, and that the save holds it.
#include <gtest/gtest.h>

#include <algorithm>

#include "lobby/hangar_rules.h"
#include "support/hangar_fixture.h"
#include "support/ui_layout_check.h"
#include "units/parts.h"

namespace {

// Matches on the item ID alone, so copies of one item at different levels all count. The cast to
// int lets callers compare the result with plain integer literals.
int Count(const std::vector<InvenDataPtr>& list, int itemID) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [itemID](const InvenDataPtr& i) { return i->itemID == itemID; }));
}

// Finds an item by what it holds, not by address, so it also works on a GameData read back from
// the save. The returned pointer belongs to the list of `d` and must not outlive it; null means no
// item has both the ID and the level.
const InvenData* FindLevel(const GameData& d, int itemID, int level) {
  for (const InvenDataPtr& i : d.GetInvenItemList())
    if (i->itemID == itemID && i->level == level) return i.get();
  return nullptr;
}

class HangarPanelsTest : public HangarTest {
 protected:
  // Each panel has its own UIItemInfo, so a selection made in one must be read through the
  // matching accessor. Both dereference without a check and need the panel's info to exist.
  UIItemInfo& AssemblyInfo() { return *assembly->uiItemInfo; }
  UIItemInfo& ManagementInfo() { return *management->uiItemInfo; }
  // Compares shared pointers, so two items with the same ID are told apart. The grid is filled by
  // ReloadInvenSlotList, so a test that adds an item reloads first; otherwise this returns null
  // for it and a direct call on the result would crash.
  UIInvenSlot* InvenSlotOf(const InvenDataPtr& item) {
    for (auto& s : management->invenSlotList)
      if (s && s->invenData == item) return s.get();
    return nullptr;
  }
  // A failed ASSERT here leaves only this helper, not the test that called it. The extra frame
  // after the press lets the effects of the answer settle before the caller checks them.
  void PressOk() {
    UIPopUpBase* pop = TopPopUp();
    ASSERT_NE(pop, nullptr);
    ASSERT_NE(pop->okBtn.get(), nullptr);
    pop->okBtn->Press();
    Step();
  }
};

TEST_F(HangarPanelsTest, EquippingAPartChangesTheMechAndItsParametersAndTheSaveKeepsIt) {
  ShowOnly(assembly);
  InvenDataPtr titan = AddItem(11003);  // another head
  // A shared pointer copy, so the old head can still be inspected after the mech has let go of it.
  const InvenDataPtr oldHead = mainUnit()->unitSaveData->inven_head;
  const int64_t durabilityBefore = mainUnit()->GetDurabilityPoint();
  // Kept only to compare addresses later. It is never dereferenced, because the object may be gone
  // once the new head is fitted.
  engine::SceneObject* oldModel = mainUnit()->_head->gameObject();

  Slot(PartsType::head)->SelectEquipSlot();
  UIItemInfo& info = AssemblyInfo();
  ASSERT_TRUE(info.gameObject()->activeSelf());
  EXPECT_EQ(info.invenData, oldHead) << "the slot's own item is shown first";
  EXPECT_EQ(info.invenCount->text, "1 / 2");
  EXPECT_FALSE(info.btn_func->IsInteractable()) << "the fitted head cannot be fitted again";
  EXPECT_FALSE(Slot(PartsType::head)->thisButton->IsInteractable()) << "the slot being edited";

  // False steps forward: the counter goes from "1 / 2" to "2 / 2", the added head being the second
  // candidate.
  info.ChangeItemAction(false);
  ASSERT_EQ(info.invenData, titan);
  EXPECT_EQ(info.invenCount->text, "2 / 2");
  EXPECT_TRUE(info.btn_func->IsInteractable());
  ASSERT_TRUE(info.equipChange->gameObject()->activeSelf());
  // The expected text carries its own plus sign only for a gain, since to_string already writes
  // the minus. A difference of 12 gives " +12", one of -5 gives " -5", and 0 gives " 0".
  const int delta = titan->paramData.durability - oldHead->paramData.durability;
  EXPECT_NE(info.equipChange->text.find(Text(10) + " " + (delta > 0 ? "+" : "") + std::to_string(delta)), std::string::npos)
      << info.equipChange->text;

  info.EquipAction();
  Step();
  EXPECT_EQ(mainUnit()->unitSaveData->inven_head, titan);
  ASSERT_TRUE(mainUnit()->_head);
  EXPECT_NE(mainUnit()->_head->gameObject(), oldModel) << "the new head's model replaces the old";
  // The head is the only part that changed, so the unit's total must move by exactly the
  // difference between the two heads' base values. This holds as long as neither head brings an
  // upgrade bonus of its own.
  EXPECT_EQ(mainUnit()->GetDurabilityPoint(), durabilityBefore + delta);
  EXPECT_EQ(assembly->uiParamInfo->paramValue[0]->text, std::to_string(mainUnit()->GetDurabilityPoint()));
  EXPECT_EQ(Slot(PartsType::head)->iconImage->sprite, titan->iconFileName);
  EXPECT_FALSE(info.gameObject()->activeSelf()) << "equipping returns to idle";
  // equipMechSlot has one entry for each mech set: 1 for a fitted item, 0 for one the set does not
  // use. The old head therefore loses entry 0 but keeps entry 1.
  EXPECT_EQ(titan->equipMechSlot[0], 1);
  EXPECT_EQ(oldHead->equipMechSlot[0], 0);
  EXPECT_EQ(oldHead->equipMechSlot[1], 1) << "the other sets keep their head";

  // A restart reads the same assembly.
  GameData saved = Reload();
  UnitSaveDataPtr set0 = saved.GetSelectUnitSaveData(0);
  // EquipInvenData gets the set's index and the reloaded item list before inven_head is read. The
  // comparison afterwards is by item ID, because the reloaded data has item objects of its own.
  set0->EquipInvenData(0, saved.GetInvenItemList());
  ASSERT_TRUE(set0->inven_head);
  EXPECT_EQ(set0->inven_head->itemID, 11003);
  UnitSaveDataPtr set1 = saved.GetSelectUnitSaveData(1);
  set1->EquipInvenData(1, saved.GetInvenItemList());
  EXPECT_EQ(set1->inven_head->itemID, oldHead->itemID);
}

TEST_F(HangarPanelsTest, OnlyTheBackpackAndTheSubWeaponCanBeTakenOff) {
  ShowOnly(assembly);
  InvenDataPtr pack = AddItem(15001);
  // Nothing is fitted in this slot yet, so there is no own item to show first and the panel falls
  // back to the added pack.
  Slot(PartsType::backpack)->SelectEquipSlot();
  ASSERT_EQ(AssemblyInfo().invenData, pack) << "an empty slot shows its first candidate";
  AssemblyInfo().EquipAction();
  ASSERT_EQ(mainUnit()->unitSaveData->inven_backpack, pack);
  ASSERT_TRUE(mainUnit()->_backpack);

  // The backpack has to stay last: the release below acts on whatever slot the final round left
  // selected. The sub weapon is not in the list because its slot is still empty here.
  for (PartsType type : {PartsType::head, PartsType::body, PartsType::arms, PartsType::leg, PartsType::weapon_main,
                         PartsType::weapon_sword, PartsType::backpack}) {
    Slot(type)->SelectEquipSlot();
    UIItemInfo& info = AssemblyInfo();
    // One flag drives all three expectations. With the fitted item on show, the function button is
    // usable only if it can act as a release, so for the other six parts it stays off.
    const bool release = type == PartsType::backpack;
    EXPECT_EQ(info.isReleaseEquip, release) << static_cast<int>(type);
    EXPECT_EQ(info.btn_func->IsInteractable(), release) << static_cast<int>(type);
    EXPECT_EQ(info.funcName2->gameObject()->activeSelf(), release) << static_cast<int>(type);
  }
  AssemblyInfo().EquipAction();  // the backpack's release button
  EXPECT_FALSE(mainUnit()->unitSaveData->inven_backpack);
  EXPECT_FALSE(mainUnit()->_backpack);
  // Taking a part off must clear the set's mark on the item as well as the pointer in the save
  // data and the model, or the item would still count as fitted.
  EXPECT_EQ(pack->equipMechSlot[0], 0);
  EXPECT_FALSE(Slot(PartsType::backpack)->iconImage->enabled());
  GameData saved = Reload();
  // A released part goes back to the inventory and is not lost. The count also gives the loop
  // below its meaning, since with no such item in the list its check would never run.
  EXPECT_EQ(Count(saved.GetInvenItemList(), 15001), 1);
  for (const InvenDataPtr& i : saved.GetInvenItemList()) {
    if (i->itemID == 15001) { EXPECT_EQ(i->equipMechSlot[0], 0); }
  }
}

TEST_F(HangarPanelsTest, ASubGunNeedsTheDualShotSkillAndComesOffWithADualShotMainGun) {
  ShowOnly(assembly);
  InvenDataPtr secondRifle = AddItem(16102);  // dual-shot capable
  InvenDataPtr sniper = AddItem(16301);       // not
  // These two checks guard the item table: if either flag changed there, the expectations below
  // would fail for a reason that has nothing to do with the panel.
  ASSERT_TRUE(secondRifle->isDualShotAble);
  ASSERT_FALSE(sniper->isDualShotAble);

  Slot(PartsType::weapon_sub)->SelectEquipSlot();
  EXPECT_TRUE(assembly->partsInvenList.empty()) << "no shield owned and no dual-shot skill";
  EXPECT_FALSE(AssemblyInfo().gameObject()->activeSelf());

  // Raising the level in the game data is not enough by itself for this test: the list is then
  // handed to the unit, and the slot is selected again so that the candidates are built anew.
  data().FindPassiveSkillInfo(static_cast<int>(PassiveSkillType::dualShot))->level = 1;
  for (Unit* u : {mainUnit()}) u->SetPassiveSkillList(data().GetPassiveSkillList());
  Slot(PartsType::weapon_sub)->SelectEquipSlot();
  // Three guns are owned, but the main rifle is in use and the sniper rifle is not dual-shot
  // capable, which leaves one.
  ASSERT_EQ(assembly->partsInvenList.size(), 1u) << "every dual-shot gun but the main one";
  EXPECT_EQ(assembly->partsInvenList[0], secondRifle);
  AssemblyInfo().EquipAction();
  EXPECT_EQ(mainUnit()->unitSaveData->inven_subWeapon, secondRifle);
  // The sub hand is marked with 2 where the main fitting of a part is marked with 1, so the same
  // entry tells which hand holds the gun.
  EXPECT_EQ(secondRifle->equipMechSlot[0], 2);
  EXPECT_TRUE(mainUnit()->_weapon_sub);

  Slot(PartsType::weapon_main)->SelectEquipSlot();
  EXPECT_EQ(std::count(assembly->partsInvenList.begin(), assembly->partsInvenList.end(), secondRifle), 0)
      << "the sub gun is not offered for the main hand";
  auto at = std::find(assembly->partsInvenList.begin(), assembly->partsInvenList.end(), sniper);
  ASSERT_NE(at, assembly->partsInvenList.end());
  // Picks the sniper rifle directly instead of stepping to it with the arrows, so the test does
  // not depend on its place in the list.
  AssemblyInfo().SetInvenData(sniper, PartsType::weapon_main);
  AssemblyInfo().EquipAction();
  Step();
  EXPECT_EQ(mainUnit()->unitSaveData->inven_weapon, sniper);
  // Fitting the main gun has to undo the sub gun everywhere: the save pointer, the model, the mark
  // on the item and the slot's icon. Missing one would leave the rifle half fitted.
  EXPECT_FALSE(mainUnit()->unitSaveData->inven_subWeapon) << "a sniper rifle cannot share the hands";
  EXPECT_FALSE(mainUnit()->_weapon_sub);
  EXPECT_EQ(secondRifle->equipMechSlot[0], 0);
  EXPECT_FALSE(Slot(PartsType::weapon_sub)->iconImage->enabled());
}

TEST_F(HangarPanelsTest, ArrowsWrapRoundTheCandidates) {
  ShowOnly(assembly);
  AddItem(14002);
  AddItem(14003);
  Slot(PartsType::leg)->SelectEquipSlot();
  UIItemInfo& info = AssemblyInfo();
  // The fitted leg and the two added ones. Three candidates are the fewest with which going back
  // from the first and going on from the first lead to different items.
  ASSERT_EQ(assembly->partsInvenList.size(), 3u);
  ASSERT_EQ(info.currentIndex, 0);
  // True steps back, so index 0 wraps to 2; false steps forward, so 2 wraps to 0.
  info.ChangeItemAction(true);
  EXPECT_EQ(info.currentIndex, 2) << "back from the first shows the last";
  EXPECT_EQ(info.invenData, assembly->partsInvenList[2]);
  info.ChangeItemAction(false);
  EXPECT_EQ(info.currentIndex, 0) << "on from the last shows the first";
  // Since the list wraps, neither arrow is switched off at an end.
  for (auto& arrow : info.ArrowButtons) EXPECT_TRUE(arrow->IsInteractable());
}

TEST_F(HangarPanelsTest, UpgradesArePaidExactlyAndRefusedWithoutTheCoinsOrAtTheTopLevel) {
  ShowOnly(management);
  management->ReloadInvenSlotList();
  InvenDataPtr head = mainUnit()->unitSaveData->inven_head;
  // Read before the upgrade, because afterwards the same call gives the price of the next one,
  // which the panel is expected to show.
  const int cost = head->GetUpgradeCost();
  // Five coins more than needed, so the 5 left over proves that the exact price was taken and not
  // the whole purse.
  data().AddCoinValue(cost + 5);
  InvenSlotOf(head)->SelectInvenSlot();
  ASSERT_EQ(ManagementInfo().invenData, head);

  ManagementInfo().UpgradeAction();
  EXPECT_EQ(head->level, 2);
  EXPECT_EQ(data().GetCoinValue(), 5);
  EXPECT_EQ(ManagementInfo().itemLevel->text, "Lv. 2");
  EXPECT_NE(ManagementInfo().itemPrice->text.find(std::to_string(head->GetUpgradeCost())), std::string::npos);
  EXPECT_FALSE(popUps->IsPopUpObject());
  {
    // Read back right after the upgrade with no other action between, so it can only pass if the
    // upgrade itself wrote the save.
    GameData saved = Reload();
    EXPECT_EQ(saved.GetCoinValue(), 5) << "paid and saved at once";
    EXPECT_NE(FindLevel(saved, head->itemID, 2), nullptr);
  }

  // Too few coins: a message, and nothing changes.
  ManagementInfo().UpgradeAction();
  // The 5 coins left do not cover the next price, so both the level and the coins must stay as
  // they were.
  EXPECT_EQ(head->level, 2);
  EXPECT_EQ(data().GetCoinValue(), 5);
  EXPECT_EQ(TopMessage(), Text(50));
  popUps->ClosePopUpEvent();

  // Level 99 goes once more, to 100; then the limit.
  head->UpgradeProcess(97);
  // The step above took the head from level 2 by 97 to 99. With this many coins a refusal below
  // can only come from the level.
  data().AddCoinValue(1000000);
  ManagementInfo().UpgradeAction();
  EXPECT_EQ(head->level, 100);
  // Taken after the last paid upgrade, so the comparison below shows that the refused press cost
  // nothing.
  const int64_t coins = data().GetCoinValue();
  ManagementInfo().UpgradeAction();
  EXPECT_EQ(head->level, 100);
  EXPECT_EQ(data().GetCoinValue(), coins);
  // The message names 99, the last level from which an upgrade is accepted, although the head
  // itself now stands at 100.
  EXPECT_EQ(TopMessage(), hangar::FormatText(Text(54), {"99"}));
}

TEST_F(HangarPanelsTest, SellingOneItemPaysItsPriceAndTakesItOut) {
  ShowOnly(management);
  InvenDataPtr spare = AddItem(16401, 5);
  management->ReloadInvenSlotList();
  // Price and count are noted while the item is still owned; the count includes the spare, so a
  // sale must leave one less.
  const int price = spare->GetSellPrice();
  ASSERT_GT(price, 0);
  const int before = data().GetInvenItemCount();
  InvenSlotOf(spare)->SelectInvenSlot();
  EXPECT_TRUE(ManagementInfo().btn_func->IsInteractable());
  // Only opens the question. Coins and inventory change when OK is pressed, which is why the
  // balance is checked once before the answer and once after.
  ManagementInfo().SellAction();
  UIPopUpBase* pop = TopPopUp();
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->mainMessage->text, Text(29));
  EXPECT_EQ(pop->rewardText->text, std::to_string(price));
  EXPECT_EQ(data().GetCoinValue(), 0) << "nothing is paid before the answer";
  PressOk();
  EXPECT_EQ(data().GetCoinValue(), price);
  EXPECT_EQ(data().GetInvenItemCount(), before - 1);
  // The count by ID must reach 0, which also shows that no other copy of this item was owned and
  // that the right one left.
  EXPECT_EQ(Count(data().GetInvenItemList(), 16401), 0);
  EXPECT_FALSE(ManagementInfo().gameObject()->activeSelf());
  // The test still holds its own pointer to the sold item, so the lookup by identity stays valid
  // and null really means that no cell shows it.
  EXPECT_EQ(InvenSlotOf(spare), nullptr) << "the grid no longer shows it";
  GameData saved = Reload();
  EXPECT_EQ(saved.GetCoinValue(), price);
  EXPECT_EQ(saved.GetInvenItemCount(), before - 1);
}

TEST_F(HangarPanelsTest, EquippedItemsAndTheLastOfARequiredSlotAreNeverSold) {
  ShowOnly(management);
  management->ReloadInvenSlotList();
  InvenDataPtr head = mainUnit()->unitSaveData->inven_head;
  InvenSlotOf(head)->SelectInvenSlot();
  EXPECT_FALSE(ManagementInfo().btn_func->IsInteractable()) << "the sell button is off for a fitted item";
  // setItem[0] is the marker of the first mech set, the one this head was taken from.
  EXPECT_TRUE(ManagementInfo().setItem[0]->activeSelf());
  ManagementInfo().SellAction();  // reached anyway: refused with a message
  EXPECT_EQ(TopMessage(), Text(7421));
  popUps->ClosePopUpEvent();
  EXPECT_EQ(Count(data().GetInvenItemList(), head->itemID), 1);
  EXPECT_EQ(data().GetCoinValue(), 0);

  // Data from elsewhere may hold a required part that no set uses; the last of its kind stays.
  GameData d;
  d.ResetGameData();
  // Clears the marks on every item so that the rule for fitted items cannot answer first and hide
  // the rule for the last part.
  for (auto& item : d.GetInvenItemList()) item->equipMechSlot = {0, 0, 0};
  InvenDataPtr lone = d.GetInvenItemList()[0];
  // CheckSale only gives a verdict. The items are still owned after each call, which lets the
  // following checks reuse the same data.
  EXPECT_EQ(hangar::CheckSale(d, {lone}), hangar::SaleRefusal::lastOfRequiredSlot);
  auto spare = std::make_shared<InvenData>(lone->itemID);
  d.AddInvenItemData(spare);
  EXPECT_EQ(hangar::CheckSale(d, {lone}), hangar::SaleRefusal::none);
  // The sale is judged as a whole. Either head of the pair could go alone, but both together would
  // leave the required slot with nothing.
  EXPECT_EQ(hangar::CheckSale(d, {lone, spare}), hangar::SaleRefusal::lastOfRequiredSlot);
  EXPECT_EQ(hangar::CheckSale(d, {spare, spare}), hangar::SaleRefusal::notOwned) << "one item is paid once";
  // This item is never added to `d`, so it has to be refused even though a backpack is not a
  // required part.
  auto stranger = std::make_shared<InvenData>(15001);
  EXPECT_EQ(hangar::CheckSale(d, {stranger}), hangar::SaleRefusal::notOwned);
}

TEST_F(HangarPanelsTest, SellingManyPaysTheSumAndKeepsTheFittedItems) {
  ShowOnly(management);
  // Four loose items on top of what a new player has, which is six parts, all of them fitted.
  std::vector<InvenDataPtr> spares = {AddItem(16401, 3), AddItem(15002), AddItem(11002, 7), AddItem(18002)};
  management->ReloadInvenSlotList();
  int sum = 0;
  for (auto& s : spares) sum += s->GetSellPrice();
  const int fitted = 6;

  // Selecting in single mode chooses one; the select-all button enters the multi mode with all.
  management->AllSelectAction();
  EXPECT_TRUE(management->isMultiSelectMode);
  EXPECT_TRUE(management->allSelectToggle->isOn);
  int selected = 0;
  // isSelect adds 0 or 1 for each cell, so the total is the number of chosen items.
  for (auto& s : management->invenSlotList) selected += s->isSelect;
  EXPECT_EQ(selected, static_cast<int>(spares.size())) << "fitted items can never be chosen";
  InvenSlotOf(spares[3])->SelectInvenSlot();  // a tap in multi mode takes one out
  EXPECT_FALSE(InvenSlotOf(spares[3])->isSelect);
  // The expected sum follows the deselected item: the question must show the price of the three
  // that remain chosen.
  sum -= spares[3]->GetSellPrice();

  management->AllItemSellAction();
  UIPopUpBase* pop = TopPopUp();
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->rewardText->text, std::to_string(sum));
  PressOk();
  EXPECT_EQ(data().GetCoinValue(), sum);
  // Ten items less the three sold leave 7: the six fitted ones and the one taken out of the
  // selection.
  EXPECT_EQ(data().GetInvenItemCount(), fitted + 1);
  EXPECT_EQ(Count(data().GetInvenItemList(), 18002), 1);
  EXPECT_FALSE(management->isMultiSelectMode) << "a finished sale leaves the multi mode";
  EXPECT_FALSE(management->allSelectToggle->isOn);
  // Leftover marks would put items into the next sale unseen, so each cell is checked, not only
  // the mode flag.
  for (auto& s : management->invenSlotList) EXPECT_FALSE(s->isSelect);
  GameData saved = Reload();
  EXPECT_EQ(saved.GetCoinValue(), sum);
  EXPECT_EQ(saved.GetInvenItemCount(), fitted + 1);

  // With nothing chosen the button does nothing.
  management->AllItemSellAction();
  EXPECT_FALSE(popUps->IsPopUpObject());
}

TEST_F(HangarPanelsTest, TheGridShowsTheFirstHundredInIdOrderAndScrollsToTheLast) {
  ShowOnly(management);
  const std::vector<TemplateItemParam>& rows = TemplateManager::instance().itemParamRows();
  // Fills the inventory to 104, four more than the grid shows. The row index wraps by the table
  // size, so a short table simply yields items with the same ID.
  for (int i = 0; data().GetInvenItemCount() < 104; ++i) AddItem(rows[static_cast<size_t>(i) % rows.size()].index);
  data().GetInvenItemList().back()->isNewGetItem = true;
  management->ReloadInvenSlotList();
  ASSERT_EQ(management->invenSlotList.size(), 100u);
  const std::vector<InvenDataPtr>& items = data().GetInvenItemList();
  // Equal neighbours are allowed, which matters because the same ID can occur more than once.
  ASSERT_TRUE(std::is_sorted(items.begin(), items.end(), [](auto& a, auto& b) { return a->itemID < b->itemID; }));
  // An ASSERT, because the two loops after it compare cell i with item i and would mean nothing if
  // the pairing were wrong.
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(management->invenSlotList[i]->invenData, items[i]) << i;
  for (size_t i = 0; i < 100; ++i)
    EXPECT_EQ(management->invenSlotList[i]->newGetObj->activeSelf(), items[i]->isNewGetItem);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(management->invenSlotList[i]->equipObj->activeSelf(), items[i]->GetEquipState());

  // Top: the first row in sight, the last out of it; scrolled down, the other way round.
  engine::ScrollRect& scroll = *management->invenItemList;
  // True when the cell lies fully inside the viewport from top to bottom, with one unit of
  // tolerance for rounding. The canvases are updated first, since a scroll position that was just
  // set would otherwise be measured with the old layout. A missing rectangle counts as not in
  // view.
  auto inView = [&](size_t i) {
    engine::Canvas::ForceUpdateCanvases();
    auto view = engine::UILayout::WorldRect(*scroll.gameObject());
    auto cell = engine::UILayout::WorldRect(*management->invenSlotList[i]->gameObject());
    return view && cell && cell->yMin() >= view->yMin() - 1 && cell->yMax() <= view->yMax() + 1;
  };
  EXPECT_TRUE(inView(0));
  EXPECT_FALSE(inView(99));
  // 0 is the bottom of the list and 1 the top.
  scroll.setVerticalNormalizedPosition(0.f);
  EXPECT_FALSE(inView(0));
  EXPECT_TRUE(inView(99));
  // The reset must also undo the scroll, so that the panel starts from its first row again.
  management->ResetUILayout();
  EXPECT_TRUE(inView(0));
}

TEST_F(HangarPanelsTest, ColourFollowsTheSlidersAndRollsBackToTheColourOfTheMenuEntry) {
  ShowOnly(color);
  const engine::Color32 entry{255, 255, 255, 255};
  color->ResetPanel();
  EXPECT_EQ(mainUnit()->unitSaveData->mechColor, entry) << "opening the menu changes nothing";
  EXPECT_EQ(color->slidr_red->value(), 255.f);

  // The fraction is cut off, not rounded: 127.6 becomes 127. Only the red channel may change.
  color->slidr_red->setValue(127.6f);
  EXPECT_EQ(mainUnit()->unitSaveData->mechColor, (engine::Color32{127, 255, 255, 255}));
  ASSERT_TRUE(mainUnit()->_head);
  Step();  // the slider is let go: kept
  EXPECT_EQ(Reload().GetSelectUnitSaveData(0)->mechColor, (engine::Color32{127, 255, 255, 255}));

  std::vector<engine::Image*> swatches;
  // rfind with position 0 matches only at the start of the name, so other buttons of the panel are
  // left out of the list.
  for (engine::Button* b : color->gameObject()->GetComponentsInChildren<engine::Button>())
    if (b->gameObject()->name().rfind("Swatch", 0) == 0) swatches.push_back(b->GetComponent<engine::Image>());
  ASSERT_GE(swatches.size(), 4u);
  color->SelectPresetColor(swatches[3]);
  // The expected colour comes from the swatch itself, so the palette can change without breaking
  // this test.
  const engine::Color32 red = engine::Color32::From(swatches[3]->color);
  EXPECT_EQ(mainUnit()->unitSaveData->mechColor, red);
  EXPECT_EQ(static_cast<int>(color->slidr_red->value()), red.r) << "the sliders follow a preset";
  color->SelectPresetColor(swatches[8]);
  // Two presets and a slider move came before this, so returning to the entry colour shows that
  // the rollback does not merely undo the last step.
  color->RollbackColor();
  EXPECT_EQ(mainUnit()->unitSaveData->mechColor, entry) << "back to the colour of the menu entry";
  // The rollback has to reach the save too, since the slider colour was already written there.
  EXPECT_EQ(Reload().GetSelectUnitSaveData(0)->mechColor, entry);
}

TEST_F(HangarPanelsTest, TheTurntableButtonsTurnEverySetUnitAndTheNextDragGoesOnFromThere) {
  rotation->RotateLeft();
  rotation->RotateLeft();
  // Two turns of 45 degrees each. The loop covers the hidden sets as well, so that switching sets
  // does not make the view jump.
  for (const auto& u : lobby->customUnit) EXPECT_NEAR(u->transform().eulerAngles().y, 90.f, 0.01f);
  // The lobby keeps the angle from which a drag continues; if the buttons left it alone, the next
  // drag would start from the old angle.
  EXPECT_NEAR(lobby->lastTransform.y, 90.f, 0.01f);
  rotation->RotateRight();
  EXPECT_NEAR(mainUnit()->transform().eulerAngles().y, 45.f, 0.01f);
}

TEST_F(HangarPanelsTest, ACellOrSlotWithNoPanelBehindItIgnoresTaps) {
  // Reward cards reuse the inventory cell on their own.
  engine::SceneObject* o = engine::Instantiate("UI/InvenSlot", &canvas->transform());
  UIInvenSlot* cell = o->GetComponent<UIInvenSlot>();
  // The null second argument leaves the cell without an owning panel, and its button must then do
  // nothing.
  cell->SetSimpleInvenSlot(data().GetInvenItemList()[0], nullptr);
  o->GetComponent<engine::Button>()->Press();
  EXPECT_FALSE(cell->isSelect);
  EXPECT_FALSE(popUps->IsPopUpObject());

  UIEquipSlot* slot = Slot(PartsType::head);
  slot->uiPanelAssembly.reset();
  slot->SelectEquipSlot();
  // With a panel behind it, a selected slot switches its own button off. Here the tap must stop
  // before that, or the slot would stay dead.
  EXPECT_TRUE(slot->thisButton->IsInteractable());
}

TEST_F(HangarPanelsTest, ParameterRowsFollowTheUnit) {
  Unit* u = mainUnit();
  assembly->uiParamInfo->UpdateParamInfo(u);
  const UIParamInfo& p = *assembly->uiParamInfo;
  EXPECT_EQ(p.localText[13]->text, Text(23));
  // The shown value is the sum of three sources: the unit's base, the bonus from upgrades and the
  // part that comes from the level.
  EXPECT_EQ(p.paramValue[0]->text, std::to_string(u->paramData.durability + u->addParamData.durability + u->levelParamData.durability));
  EXPECT_EQ(p.paramValue[2]->text, std::to_string(static_cast<int>(u->GetMoveSpeed())));
  EXPECT_EQ(p.addParamValue[0]->text, "") << "a bonus of 0 is not shown";
  u->unitSaveData->inven_head->UpgradeProcess(4);
  // Upgrading the item does not by itself refresh the unit's totals in this test; they are worked
  // out again before the rows are filled.
  u->ResetParamData();
  assembly->uiParamInfo->UpdateParamInfo(u);
  EXPECT_EQ(p.addParamValue[0]->text, "(+ " + std::to_string(u->addParamData.durability) + ")");
  EXPECT_EQ(p.addParamValue[1]->text, "") << "weight has no bonus text";
}

TEST_F(HangarPanelsTest, ItemTextListsEveryParameterTheItemHas) {
  auto head = std::make_shared<InvenData>(11001);
  head->UpgradeProcess(2);
  const std::string s = UIItemInfo::GetItemParamInfoString(head.get());
  // With a base of 100 and a bonus of 8 the line reads "+108(+8)" after its label: the total comes
  // first, then the share that upgrades gave.
  const std::string first = Text(10) + " +" + std::to_string(head->paramData.durability + head->addParamData.durability) + "(+" +
                            std::to_string(head->addParamData.durability) + ")\n";
  // Found at position 0, so durability must be the first line and not merely somewhere in the
  // text.
  EXPECT_EQ(s.rfind(first, 0), 0u) << s;
  EXPECT_EQ(s.find(Text(14)), std::string::npos) << "no attack on a head";
  EXPECT_EQ(UIItemInfo::GetItemParamInfoString(nullptr), "");
}

// The three panels in each language: no text overlaps another or leaves its box, and the blocks
// of a panel do not overlap each other.
TEST_F(HangarPanelsTest, PanelsLayOutWithoutOverlapsInEveryLanguage) {
  for (int lang = 0; lang < 4; ++lang) {
    // The language is set before the panels relabel themselves, because they fetch their texts at
    // that moment.
    TemplateManager::instance().SetLocalIndex(lang);
    assembly->ChangeLocalString();
    management->ChangeLocalString();
    color->ChangeLocalString();

    ShowOnly(assembly);
    // Opens the item block, so that its texts are part of the layout being checked.
    Slot(PartsType::weapon_main)->SelectEquipSlot();
    // Thirty frames give the layout time to come to rest before it is measured.
    Step(30);
    auto faults = uicheck::LayoutFaults(*canvas, {assembly->gameObject()->transform().Find("Block/Slots")->gameObject(),
                                                 assembly->uiItemInfo->gameObject(), assembly->uiParamInfo->gameObject()});
    EXPECT_TRUE(faults.empty()) << "assembly, language " << lang << ":\n" << ::testing::PrintToString(faults);

    ShowOnly(management);
    management->ReloadInvenSlotList();
    management->invenSlotList[0]->SelectInvenSlot();
    Step(30);
    faults = uicheck::LayoutFaults(*canvas, {management->invenItemList->gameObject(), management->uiItemInfo->gameObject(),
                                            management->gameObject()->transform().Find("TopBar")->gameObject()});
    EXPECT_TRUE(faults.empty()) << "management, language " << lang << ":\n" << ::testing::PrintToString(faults);

    ShowOnly(color);
    Step(30);
    // This panel names no blocks, so only the checks on its texts remain.
    faults = uicheck::LayoutFaults(*canvas, {});
    EXPECT_TRUE(faults.empty()) << "colour, language " << lang << ":\n" << ::testing::PrintToString(faults);
  }
}

}  // namespace
