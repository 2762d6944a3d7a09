/*
 * Pins the number rules of inventory items: what a new item takes from its template row, how
 * upgrades fill addParamData, what upgrading costs and selling pays, when an item counts as
 * equipped, and how random bonuses are drawn. Items are built by id, so their rows must be loaded
 * into TemplateManager before the constructor runs. paramData holds the base values and
 * addParamData the upgrade bonus. The random tests depend on the global engine::Random state, so
 * each run seeds it first. The last two tests use ParamData alone.
 */
#include "data/inven_data.h"

#include <cstring>

#include "data_test_support.h"
#include "engine/random.h"

namespace {

using data_test::DataTest;

class InvenDataTest : public DataTest {};

TEST_F(InvenDataTest, NewItemCopiesItsRowAndSplitsTheModelNames) {
  // The stat values in the first row all differ, so a field copied into its neighbour shows up in
  // the comparison below.
  ASSERT_TRUE(TemplateManager::instance()
                  .LoadItemParamText(R"({"itemParamList":[
    {"index":1,"name":"Two","iconFileName":"i1","renderFileName":"a,b","partsType":6,"isDualShotAble":1,
     "durability":7,"weight":1,"moveSpeed":2,"magazineCapacity":3,"bulletAtt":4,"explosionAtt":5,"plasmaAtt":6,
     "meleeDmg":8,"bulletDef":9,"explosionDef":10,"plasmaDef":11},
    {"index":2,"name":"One","renderFileName":"solo","partsType":1,"isDualShotAble":2},
    {"index":3,"name":"Three","renderFileName":"x,y,z","partsType":3}]})",
                                     "render")
                  .ok);
  struct Case {
    int id;
    const char* first;
    const char* second;
    bool dual;
  };
  // A single name leaves the second entry empty, and a third name is dropped: "x,y,z" gives "x"
  // and "y". The flag values tried are 1, 2 and absent.
  for (const Case& c : {Case{1, "a", "b", true}, Case{2, "solo", "", false}, Case{3, "x", "y", false}}) {
    InvenData item(c.id);
    EXPECT_EQ(item.renderFileName[0], c.first) << c.id;
    EXPECT_EQ(item.renderFileName[1], c.second) << c.id;
    EXPECT_EQ(item.isDualShotAble, c.dual) << c.id;  // only the value 1 allows a second gun
    EXPECT_EQ(item.level, 1);
  }
  InvenData gun(1);
  EXPECT_EQ(gun.name, "Two");
  EXPECT_EQ(gun.iconFileName, "i1");
  EXPECT_EQ(gun.partsType, PartsType::weapon_main);
  ParamData expected;
  expected.durability = 7;
  expected.weight = 1;
  expected.moveSpeed = 2;
  expected.magazineCapacity = 3;
  expected.bulletAtt = 4;
  expected.explosionAtt = 5;
  expected.plasmaAtt = 6;
  expected.meleeDmg = 8;
  expected.bulletDef = 9;
  expected.explosionDef = 10;
  expected.plasmaDef = 11;
  EXPECT_EQ(gun.paramData, expected);
  EXPECT_EQ(gun.addParamData, ParamData{});
}

TEST_F(InvenDataTest, UnknownItemStaysEmptyButUsable) {
  InvenData item(99999);
  EXPECT_EQ(item.itemID, 99999);
  EXPECT_EQ(item.level, 1);
  EXPECT_EQ(item.partsType, PartsType::none);
  EXPECT_TRUE(item.name.empty());
  EXPECT_EQ(item.paramData, ParamData{});
  EXPECT_EQ(item.GetSellPrice(), 0);
  EXPECT_EQ(item.GetUpgradeCost(), 0);
  item.UpgradeProcess(3);  // any other type: only the level moves
  EXPECT_EQ(item.level, 4);
  EXPECT_EQ(item.addParamData, ParamData{});
}

// Bonus of one field after upgrading a fresh item to `level`.
TEST_F(InvenDataTest, UpgradeBonusFollowsTheLevel) {
  struct Case {
    const char* what;
    int itemID;
    int level;
    int32_t ParamData::*field;
    int expected;
  };
  // Some rows sit on both sides of a step: the head's defence bonus is 1 at level 19 and 2 at
  // level 20. Durability grows with each level gained, so 400 gives 32, then 64. The attack
  // bonuses equal the level minus 1, and a stat whose base is 0 gets no bonus.
  const Case cases[] = {
      {"head durability 400 at 2", 11001, 2, &ParamData::durability, 32},
      {"head durability 400 at 3", 11001, 3, &ParamData::durability, 64},
      {"pack durability 50 at 2 is lifted to 10", 15001, 2, &ParamData::durability, 10},
      {"pack durability at 1 is already the minimum", 15001, 1, &ParamData::durability, 0},
      {"head defences at 19", 11001, 19, &ParamData::bulletDef, 1},
      {"head defences at 19 (explosion)", 11001, 19, &ParamData::explosionDef, 1},
      {"head defences at 19 (plasma)", 11001, 19, &ParamData::plasmaDef, 1},
      {"head defences at 20", 11001, 20, &ParamData::bulletDef, 2},
      {"body without explosion defence gets none", 12001, 20, &ParamData::explosionDef, 0},
      {"gun bullet attack at 5", 16101, 5, &ParamData::bulletAtt, 4},
      {"gun without plasma attack gets none", 16101, 5, &ParamData::plasmaAtt, 0},
      {"gun durability 100 at 5", 16101, 5, &ParamData::durability, 50},
      {"gun defence at 15", 16101, 15, &ParamData::bulletDef, 1},
      {"gun defence at 16", 16101, 16, &ParamData::bulletDef, 2},
      {"sub gun plasma attack at 3", 17001, 3, &ParamData::plasmaAtt, 2},
      {"sub gun without durability gets none", 17001, 3, &ParamData::durability, 0},
      {"sword melee at 7", 18001, 7, &ParamData::meleeDmg, 6},
  };
  for (const Case& c : cases) {
    InvenData item(c.itemID);
    // UpgradeProcess takes the number of levels to add, not the target: a fresh item is level 1,
    // so level 5 needs an argument of 4. Level 1 cases skip the call and read the untouched bonus.
    if (c.level > 1) item.UpgradeProcess(c.level - 1);
    EXPECT_EQ(item.level, c.level) << c.what;
    EXPECT_EQ(item.addParamData.*(c.field), c.expected) << c.what;
  }
}

TEST_F(InvenDataTest, UpgradeKeepsFieldsItDoesNotCompute) {
  InvenData gun(16101);
  gun.addParamData.empPow = 7;  // not a field an upgrade sets
  gun.UpgradeProcess(1);
  gun.UpgradeProcess(1);
  EXPECT_EQ(gun.level, 3);
  // The bonus is worked out from the level reached and replaces the old one. Adding it up over the
  // two calls would give 1 + 2 = 3 instead of 2.
  EXPECT_EQ(gun.addParamData.bulletAtt, 2);
  EXPECT_EQ(gun.addParamData.empPow, 7);
  EXPECT_EQ(gun.paramData.bulletAtt, 30);  // the base block never changes
}

TEST_F(InvenDataTest, UpgradeCostByTypeAndLevel) {
  struct Case {
    int itemID;
    int level;
    int cost;
  };
  const Case cases[] = {
      {11001, 1, 220}, {11001, 2, 267}, {11001, 10, 650}, {12001, 1, 380}, {13001, 1, 140}, {14001, 1, 300},
      {15001, 1, 220}, {16101, 1, 540}, {17001, 1, 540},  {18001, 1, 260}, {99999, 1, 0},
  };
  for (const Case& c : cases) {
    InvenData item(c.itemID);
    item.level = c.level;
    EXPECT_EQ(item.GetUpgradeCost(), c.cost) << c.itemID << " at " << c.level;
  }
}

TEST_F(InvenDataTest, SellPriceTruncatesEachTermAndIgnoresWeight) {
  InvenData head(11001);  // 400 durability, defences 3/2/1
  // Durability pays half and each defence point 8: 400 gives 200, and 3, 2 and 1 give 24, 16 and
  // 8.
  EXPECT_EQ(head.GetSellPrice(), 200 + 24 + 16 + 8);
  head.UpgradeProcess(1);  // +32 durability
  EXPECT_EQ(head.GetSellPrice(), 216 + 24 + 16 + 8);

  InvenData gun(16101);  // 100 durability, 60 magazine, 30 bullet, 2 bullet defence
  EXPECT_EQ(gun.GetSellPrice(), 50 + 48 + 60 + 16);

  InvenData odd;
  odd.paramData.durability = 1;        // 0.5 → 0
  odd.paramData.magazineCapacity = 1;  // 0.8 → 0
  odd.addParamData.meleeDmg = 1;       // 0.8 → 0; summed first these would pay 2
  odd.paramData.weight = 1000;
  odd.paramData.moveSpeed = 1;
  // Only the move speed pays here, 5 for its single point; a weight of 1000 adds nothing and takes
  // nothing off.
  EXPECT_EQ(odd.GetSellPrice(), 5);
}

TEST_F(InvenDataTest, EquipStateHoldsWhileAnyMechSlotHasTheItem) {
  InvenData item(11001);
  EXPECT_FALSE(item.GetEquipState());
  item.SetEquipItemState(0, 1);
  item.SetEquipItemState(1, 2);
  item.SetEquipItemState(1, 0);
  // isEquipItem follows the latest call, which cleared entry 1, while entry 0 still holds 1.
  // GetEquipState therefore cannot rely on the flag alone.
  EXPECT_FALSE(item.isEquipItem);
  EXPECT_TRUE(item.GetEquipState());
  item.SetEquipItemState(0, 0);
  EXPECT_FALSE(item.GetEquipState());
  item.equipMechSlot = {0, 0, 0};
  item.isEquipItem = true;
  EXPECT_TRUE(item.GetEquipState());
}

// Reference for the random bonuses, written from the rules: which fields draw, in which order,
// with which bound, and when a draw is kept.
ParamData ExpectedBonus(ParamData p, PartsType type) {
  auto draw = [](int bound) { return engine::Random::Range(0, bound); };
  // A field at 0 makes no draw at all, while a draw at or above keepBelow is used up but dropped.
  // For durability a draw of 150 adds 150 and one of 250 adds nothing, yet both move the generator
  // on by one.
  auto add = [&](int32_t& f, int bound, int keepBelow) {
    if (f > 0) {
      int r = draw(bound);
      if (r < keepBelow) f += r;
    }
  };
  add(p.durability, 5000, 200);
  add(p.magazineCapacity, 5000, 100);
  add(p.bulletAtt, 1000, 20);
  add(p.explosionAtt, 1000, 20);
  add(p.plasmaAtt, 1000, 20);
  add(p.meleeDmg, 5000, 200);
  // Relies on the enum values from head to backpack being contiguous, with the weapons outside
  // that range. Up to three draws are made, and the first of 2 or less replaces its defence and
  // ends the chain. The replacement can lower a value: a first draw of 0 turns a bulletDef of 3
  // into 0.
  if (type >= PartsType::head && type <= PartsType::backpack) {
    int r = draw(100);
    if (r <= 2) {
      p.bulletDef = r;
    } else if ((r = draw(100)) <= 2) {
      p.plasmaDef = r;
    } else if ((r = draw(100)) <= 2) {
      p.explosionDef = r;
    }
  }
  // These read the values left by the chain above, so the order matters. A defence just replaced
  // by 0 makes no draw, and a plasmaDef raised from 0 to 2 makes one it would not have made
  // before.
  add(p.bulletDef, 1000, 5);
  add(p.explosionDef, 1000, 5);
  add(p.plasmaDef, 1000, 5);
  return p;
}

TEST_F(InvenDataTest, RandomBonusesFollowTheDrawOrderForSeededRuns) {
  struct Seen {
    int durability = 0, magazine = 0, attack = 0, melee = 0, defenceZeroed = 0, plasmaDefSet = 0, explosionDefSet = 0,
        defenceBonus = 0;
  } seen;
  for (int itemID : {11001, 12001, 13001, 16101, 17001, 18001}) {
    for (int seed = 0; seed < 4000; ++seed) {
      InvenData item(itemID);
      const ParamData before = item.paramData;
      engine::Random::InitState(seed);
      const ParamData expected = ExpectedBonus(before, item.partsType);
      const engine::Random::State afterExpected = engine::Random::GetState();

      // Seeding again replays the same sequence for the real code; without it the two runs would
      // draw different numbers.
      engine::Random::InitState(seed);
      item.GeneratorRandomParam();
      const engine::Random::State afterActual = engine::Random::GetState();
      ASSERT_EQ(item.paramData, expected) << "item " << itemID << " seed " << seed;
      // No extra or missing draws: later draws of the same run depend on it.
      ASSERT_EQ(std::memcmp(&afterExpected, &afterActual, sizeof afterActual), 0) << itemID << " seed " << seed;

      const ParamData& p = item.paramData;
      seen.durability += p.durability != before.durability;
      seen.magazine += p.magazineCapacity != before.magazineCapacity;
      seen.attack += p.bulletAtt != before.bulletAtt || p.plasmaAtt != before.plasmaAtt;
      seen.melee += p.meleeDmg != before.meleeDmg;
      // Only the replacing chain can bring a defence down to 0, so this count proves that branch
      // ran for bulletDef.
      seen.defenceZeroed += before.bulletDef > 0 && p.bulletDef == 0;
      seen.plasmaDefSet += before.plasmaDef == 0 && p.plasmaDef > 0;
      seen.explosionDefSet += before.explosionDef == 0 && p.explosionDef > 0;
      seen.defenceBonus += p.bulletDef > before.bulletDef;
    }
  }
  // The seeds reached every branch, so the comparison above covered them all.
  EXPECT_GT(seen.durability, 0);
  EXPECT_GT(seen.magazine, 0);
  EXPECT_GT(seen.attack, 0);
  EXPECT_GT(seen.melee, 0);
  EXPECT_GT(seen.defenceZeroed, 0);
  EXPECT_GT(seen.plasmaDefSet, 0);
  EXPECT_GT(seen.explosionDefSet, 0);
  EXPECT_GT(seen.defenceBonus, 0);
}

TEST_F(InvenDataTest, RandomBonusesStayInTheirRanges) {
  for (int seed = 0; seed < 3000; ++seed) {
    engine::Random::InitState(seed);
    InvenData head(11001);
    head.GeneratorRandomParam();
    EXPECT_GE(head.paramData.durability, 400);
    EXPECT_LE(head.paramData.durability, 400 + 199);
    // A defence is either the row's value plus up to 4, or replaced by a draw of 0..2 (plus up to 4).
    EXPECT_LE(head.paramData.bulletDef, 3 + 4);
    EXPECT_EQ(head.paramData.weight, 10);  // never drawn
  }
}

TEST(ParamDataTest, LevelBlockAndSums) {
  ParamData lv;
  lv.weight = 99;
  lv.ResetLevelParam(10);
  EXPECT_EQ(lv.weight, 0);  // cleared first
  EXPECT_EQ(lv.durability, 920);
  EXPECT_EQ(lv.moveSpeed, 6);
  EXPECT_EQ(lv.magazineCapacity, 118);
  EXPECT_EQ(lv.airBeamDmg, 20);
  EXPECT_EQ(lv.bulletAtt, 28);
  EXPECT_EQ(lv.explosionAtt, 28);
  EXPECT_EQ(lv.plasmaAtt, 28);
  EXPECT_EQ(lv.missileDmg, 50);
  EXPECT_EQ(lv.mineDmg, 200);
  ParamData capped;
  capped.ResetLevelParam(20000);
  EXPECT_EQ(capped.durability, 1000000);
  EXPECT_EQ(capped.magazineCapacity, 1000);

  ParamData sum = lv;
  ParamData add;
  add.durability = 5;
  add.plasmaDef = 3;
  add.empPow = 2;
  sum.AddParam(add);
  EXPECT_EQ(sum.durability, 925);
  EXPECT_EQ(sum.plasmaDef, 3);
  EXPECT_EQ(sum.empPow, 2);
  sum.Clear();
  EXPECT_EQ(sum, ParamData{});
}

TEST(ParamDataTest, TemplateParamTypeOrder) {
  ParamData p;
  p.durability = 1;
  p.weight = 2;
  p.moveSpeed = 3;
  p.magazineCapacity = 4;
  p.bulletAtt = 5;
  p.explosionAtt = 6;
  p.plasmaAtt = 7;
  p.meleeDmg = 8;
  p.bulletDef = 9;
  p.explosionDef = 10;
  p.plasmaDef = 11;
  // A field outside the numbered list: index 11 has to give 0, not this 99.
  p.missileDmg = 99;
  // Each field holds its index plus one, so two swapped entries in the mapping show as a wrong
  // number.
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(p.GetTemplateParamType(i), i + 1) << i;
  EXPECT_EQ(p.GetTemplateParamType(11), 0);
  EXPECT_EQ(p.GetTemplateParamType(-1), 0);
}

}  // namespace
