/*
 * Checks that player records survive being written as JSON and read back, both as text and in
 * packed form, and that damaged records are refused. A builder makes one record with distinctive
 * values, and the ExpectSame helpers compare two records from the top down: record, units, items,
 * skills. The refusal test instead starts from a valid record and breaks one thing at a time.
 * Reading reports failure through an empty optional when it starts from text or packed data, and
 * through a false result plus an error string when it starts from Json.
 */
#include "data/record_json.h"

#include "data/string_compression_utility.h"
#include "data_test_support.h"

namespace {

using data_test::DataTest;
using Json = RecordJson::Json;

// An item with every field away from its default, different for each n.
InvenDataPtr MakeItem(int n, PartsType type) {
  auto item = std::make_shared<InvenData>();
  item->isEquipItem = n % 2 == 0;
  // Rotates 0, 1 and 2, so the three entries never repeat a number: n = 20 gives {2, 0, 1}.
  item->equipMechSlot = {n % 3, (n + 1) % 3, (n + 2) % 3};
  item->isDualShotAble = n % 2 == 1;
  item->isNewGetItem = true;
  item->itemID = 10000 + n;
  item->level = 1 + n % 100;
  item->partsType = type;
  // Pointers let the loop below give every stat its own value, so two swapped keys show up. For n
  // = 20 durability becomes 2001 and plasmaDef 2017. The loop's 17 is the length of this list and
  // has to change with it.
  int32_t* fields[] = {&item->paramData.durability,       &item->paramData.weight,     &item->paramData.moveSpeed,
                       &item->paramData.magazineCapacity, &item->paramData.missileDmg, &item->paramData.mineDmg,
                       &item->paramData.airBeamDmg,       &item->paramData.meleeDmg,   &item->paramData.empPow,
                       &item->paramData.hackingPow,       &item->paramData.repairPow,  &item->paramData.bulletAtt,
                       &item->paramData.explosionAtt,     &item->paramData.plasmaAtt,  &item->paramData.bulletDef,
                       &item->paramData.explosionDef,     &item->paramData.plasmaDef};
  for (int i = 0; i < 17; ++i) *fields[i] = n * 100 + i + 1;
  // Copied before the two overrides, so the blocks differ in durability and plasmaDef and a reader
  // that mixed them up would be caught. For n = 20 durability is 2001 in one and -21 in the other.
  item->addParamData = item->paramData;
  item->addParamData.durability = -n - 1;  // a negative stat is a value, not a count
  // The largest 32-bit value must pass; one more, 2147483648, is among the refused values below.
  item->addParamData.plasmaDef = INT32_MAX;
  item->name = "부품 " + std::to_string(n) + " \"quoted\"";
  item->iconFileName = "icon_" + std::to_string(n);
  item->renderFileName = {"model_" + std::to_string(n), n % 2 ? "" : "model_b"};
  return item;
}

// Other tests rely on details of this record: unit 0 has every slot filled, unit 1 has gaps, unit
// 2 is null, and inventory item 5 is a weapon_main.
GameData MakeFullGameData() {
  GameData d;
  d.isTutorialState = false;
  d.coin = 9'000'000'000LL;
  d.remainBoxCount = 4;
  d.level = 23;
  d.exp = 1'234'567'890'123LL;
  d.maxExp = 4390;
  d.selectUnitIndex = 2;
  d.lastPoint = 8123;
  d.ranking = 77;
  d.bestWave = 12;
  const PartsType types[] = {PartsType::head,       PartsType::body,         PartsType::arms,
                             PartsType::leg,        PartsType::backpack,     PartsType::weapon_main,
                             PartsType::weapon_sub, PartsType::weapon_sword, PartsType::none};
  // The ninth item has type none. In the inventory it must come back as an item, whereas in a unit
  // slot such an item counts as empty.
  for (int n = 0; n < 9; ++n) d.invenItemList.push_back(MakeItem(n, types[n]));
  auto full = std::make_shared<UnitSaveData>();
  full->inven_head = MakeItem(20, PartsType::head);
  full->inven_body = MakeItem(21, PartsType::body);
  full->inven_arms = MakeItem(22, PartsType::arms);
  full->inven_leg = MakeItem(23, PartsType::leg);
  full->inven_backpack = MakeItem(24, PartsType::backpack);
  full->inven_weapon = MakeItem(25, PartsType::weapon_main);
  full->inven_subWeapon = MakeItem(26, PartsType::weapon_sub);
  full->inven_sword = MakeItem(27, PartsType::weapon_sword);
  full->equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::emp, ActiveSkillType::infiAmmo,
                                ActiveSkillType::guard, ActiveSkillType::repair};
  full->mechColor = engine::Color32(12, 34, 56, 78);
  auto sparse = std::make_shared<UnitSaveData>();  // slots left empty stay empty
  sparse->inven_head = d.invenItemList[0];
  sparse->inven_weapon = MakeItem(30, PartsType::weapon_main);
  sparse->equipActiveSkillList.clear();
  // Reading expects three entries; a missing unit is a null in its place, not a shorter list.
  d.unitDataList = {full, sparse, nullptr};
  for (int t = 1; t <= 14; ++t) d.activeSkillList.push_back(std::make_shared<SkillInfo>(t, t % 5, t * 7 % 100));
  // Filled from 17 down to 1, so a reader that sorted the list by skill number would fail.
  for (int t = 17; t >= 1; --t) d.passiveSkillList.push_back(std::make_shared<SkillInfo>(t, t % 4, t * 3));
  d.isCloudLogin = true;
  d.cloudAccessKey = "pilot@example.com";
  d.nickname = "에이스";
  d.arenaID = "";  // empty and none are different states
  d.countryCode = std::nullopt;
  d.isBan = true;
  return d;
}

// Passes when both are null and fails when just one is. The ASSERT leaves this helper, not the
// calling test, so the null pointer is not dereferenced and the caller goes on to its next
// comparison.
void ExpectSameItem(const InvenDataPtr& a, const InvenDataPtr& b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a) {
    EXPECT_EQ(*a, *b) << where;
  }
}

void ExpectSameUnit(const UnitSaveDataPtr& a, const UnitSaveDataPtr& b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (!a) return;
  ExpectSameItem(a->inven_head, b->inven_head, where + " head");
  ExpectSameItem(a->inven_body, b->inven_body, where + " body");
  ExpectSameItem(a->inven_arms, b->inven_arms, where + " arms");
  ExpectSameItem(a->inven_leg, b->inven_leg, where + " leg");
  ExpectSameItem(a->inven_backpack, b->inven_backpack, where + " backpack");
  ExpectSameItem(a->inven_weapon, b->inven_weapon, where + " weapon");
  ExpectSameItem(a->inven_subWeapon, b->inven_subWeapon, where + " subWeapon");
  ExpectSameItem(a->inven_sword, b->inven_sword, where + " sword");
  EXPECT_EQ(a->equipActiveSkillList, b->equipActiveSkillList) << where;
  EXPECT_EQ(a->mechColor, b->mechColor) << where;
}

// Order counts, since entries are compared by position. Sizes are settled first to keep the index
// in range; entries are dereferenced unchecked, so neither list may hold a null.
void ExpectSameSkills(const std::vector<SkillInfoPtr>& a, const std::vector<SkillInfoPtr>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(*a[i], *b[i]) << i;
}

// Compares field by field, so a field added to GameData needs a line here before the round trip
// covers it.
void ExpectSameGameData(const GameData& a, const GameData& b) {
  EXPECT_EQ(a.isTutorialState, b.isTutorialState);
  EXPECT_EQ(a.coin, b.coin);
  EXPECT_EQ(a.remainBoxCount, b.remainBoxCount);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.exp, b.exp);
  EXPECT_EQ(a.maxExp, b.maxExp);
  EXPECT_EQ(a.selectUnitIndex, b.selectUnitIndex);
  EXPECT_EQ(a.lastPoint, b.lastPoint);
  EXPECT_EQ(a.ranking, b.ranking);
  EXPECT_EQ(a.bestWave, b.bestWave);
  // Indexes three units without a size check. Both records must have them, which holds for the
  // builder's output and for records read back, as a list of two is refused.
  for (size_t k = 0; k < 3; ++k) ExpectSameUnit(a.unitDataList[k], b.unitDataList[k], "unit " + std::to_string(k));
  ASSERT_EQ(a.invenItemList.size(), b.invenItemList.size());
  for (size_t i = 0; i < a.invenItemList.size(); ++i) {
    ExpectSameItem(a.invenItemList[i], b.invenItemList[i], "item " + std::to_string(i));
  }
  ExpectSameSkills(a.activeSkillList, b.activeSkillList);
  ExpectSameSkills(a.passiveSkillList, b.passiveSkillList);
  EXPECT_EQ(a.isCloudLogin, b.isCloudLogin);
  EXPECT_EQ(a.cloudAccessKey, b.cloudAccessKey);
  EXPECT_EQ(a.nickname, b.nickname);
  EXPECT_EQ(a.arenaID, b.arenaID);
  EXPECT_EQ(a.countryCode, b.countryCode);
  EXPECT_EQ(a.isBan, b.isBan);
}

class RecordJsonTest : public DataTest {};

TEST_F(RecordJsonTest, GameDataRoundTripKeepsEveryField) {
  const GameData original = MakeFullGameData();
  auto read = RecordJson::GameDataFromText(RecordJson::GameDataToText(original));
  ASSERT_TRUE(read.has_value());
  ExpectSameGameData(original, *read);

  // The second pass changes the states of the two optional texts: arenaID goes from empty to none,
  // countryCode from none to "kr". Together the passes cover a present and an absent value for
  // each.
  GameData withCountry = original;
  withCountry.countryCode = "kr";
  withCountry.arenaID.reset();
  auto read2 = RecordJson::UnpackGameData(RecordJson::PackGameData(withCountry));  // the cloud copy
  ASSERT_TRUE(read2.has_value());
  ExpectSameGameData(withCountry, *read2);
}

// Fixes the written format: renaming, adding or moving a key fails here. It needs a Json type that
// keeps insertion order; one that sorted its keys would put activeSkillList first.
TEST_F(RecordJsonTest, KeysAreFieldNamesInFieldOrder) {
  auto keys = [](const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
  };
  const GameData d = MakeFullGameData();
  Json j = RecordJson::ToJson(d);
  EXPECT_EQ(keys(j), (std::vector<std::string>{"isTutorialState",
                                               "coin",
                                               "remainBoxCount",
                                               "level",
                                               "exp",
                                               "maxExp",
                                               "selectUnitIndex",
                                               "lastPoint",
                                               "ranking",
                                               "bestWave",
                                               "unitDataList",
                                               "invenItemList",
                                               "activeSkillList",
                                               "passiveSkillList",
                                               "isCloudLogin",
                                               "cloudAccessKey",
                                               "nickname",
                                               "arenaID",
                                               "countryCode",
                                               "isBan"}));
  EXPECT_EQ(keys(j["unitDataList"][0]), (std::vector<std::string>{"inven_head", "inven_body", "inven_arms", "inven_leg",
                                                                  "inven_backpack", "inven_weapon", "inven_subWeapon",
                                                                  "inven_sword", "equipActiveSkillList", "mechColor"}));
  EXPECT_EQ(keys(j["unitDataList"][0]["mechColor"]), (std::vector<std::string>{"r", "g", "b", "a"}));
  EXPECT_EQ(
      keys(j["invenItemList"][0]),
      (std::vector<std::string>{"isEquipItem", "equipMechSlot", "isDualShotAble", "isNewGetItem", "itemID", "level",
                                "partsType", "paramData", "addParamData", "name", "iconFileName", "renderFileName"}));
  EXPECT_EQ(keys(j["invenItemList"][0]["paramData"]),
            (std::vector<std::string>{"durability", "weight", "moveSpeed", "magazineCapacity", "missileDmg", "mineDmg",
                                      "airBeamDmg", "meleeDmg", "empPow", "hackingPow", "repairPow", "bulletAtt",
                                      "explosionAtt", "plasmaAtt", "bulletDef", "explosionDef", "plasmaDef"}));
  EXPECT_EQ(keys(j["activeSkillList"][0]), (std::vector<std::string>{"skillIndex", "level", "exp"}));
  EXPECT_EQ(keys(RecordJson::ToJson(d.GetArenaSaveData())),
            (std::vector<std::string>{"level", "mainUnitData", "activeSkillList", "passiveSkillList"}));
  // Empty values keep their key and are written as null: unit 1 has no backpack, and the country
  // code is unset.
  EXPECT_TRUE(j["unitDataList"][1]["inven_backpack"].is_null());
  EXPECT_TRUE(j["countryCode"].is_null());
  EXPECT_EQ(j["coin"], 9'000'000'000LL);
  // Enums are written as numbers. Item 5 was built from the sixth entry of the type list,
  // weapon_main, whose value is 6.
  EXPECT_EQ(j["invenItemList"][5]["partsType"], 6);
}

// An empty slot may arrive as null, as a whole item of type 0, or as an object with nothing but a
// zero partsType. Reading has to accept all three, and after the CheckNullEquipInvenData call all
// three slots are null.
TEST_F(RecordJsonTest, EmptySlotsReadBackEmptyInBothForms) {
  UnitSaveData unit;
  unit.inven_head = MakeItem(1, PartsType::head);
  Json j = RecordJson::ToJson(unit);
  EXPECT_TRUE(j["inven_backpack"].is_null());
  // Another writer may put an item whose partsType is 0 in an empty slot.
  j["inven_sword"] = RecordJson::ToJson(InvenData());
  j["inven_leg"] = Json{{"partsType", 0}};
  UnitSaveData read;
  std::string error;
  ASSERT_TRUE(RecordJson::FromJson(j, read, error)) << error;
  read.CheckNullEquipInvenData();
  EXPECT_EQ(read.inven_backpack, nullptr);
  EXPECT_EQ(read.inven_sword, nullptr);
  EXPECT_EQ(read.inven_leg, nullptr);
  ASSERT_NE(read.inven_head, nullptr);
  EXPECT_EQ(*read.inven_head, *unit.inven_head);
}

// A valid type in a slot that does not take it empties the slot and the rest still loads; a number
// that is no part type, such as 42, refuses the whole record. The sub-weapon slot also takes a
// weapon_main, so that item stays.
TEST_F(RecordJsonTest, ItemOfTheWrongTypeInASlotIsDroppedNotRefused) {
  UnitSaveData unit;
  unit.inven_head = MakeItem(1, PartsType::body);
  unit.inven_subWeapon = MakeItem(2, PartsType::weapon_main);
  UnitSaveData read;
  std::string error;
  ASSERT_TRUE(RecordJson::FromJson(RecordJson::ToJson(unit), read, error)) << error;
  EXPECT_EQ(read.inven_head, nullptr);
  EXPECT_NE(read.inven_subWeapon, nullptr);
}

TEST_F(RecordJsonTest, ArenaSnapshotRoundTripThroughThePackedForm) {
  GameData& d = gameData();
  d.ResetGameData();
  d.SetCurrentLevel(9);
  d.GetSelectUnitSaveData()->EquipInvenData(0);
  d.GetSelectUnitSaveData()->mechColor = engine::Color32(1, 2, 3, 4);
  d.FindPassiveSkillInfo(6)->level = 3;
  const ArenaSaveData snapshot = d.GetArenaSaveData();
  const std::string packed = RecordJson::PackArenaSaveData(snapshot);
  EXPECT_EQ(packed.rfind("H4sI", 0), 0u);  // gzip magic in Base64
  auto read = RecordJson::UnpackArenaSaveData(packed);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->level, 9);
  ExpectSameUnit(snapshot.mainUnitData, read->mainUnitData, "main unit");
  ExpectSameSkills(snapshot.activeSkillList, read->activeSkillList);
  ExpectSameSkills(snapshot.passiveSkillList, read->passiveSkillList);
  // Unpacking fails at three different points: text that is not packed, valid JSON that lacks the
  // unit and the skill lists, and JSON cut off in the middle. Each gives an empty optional instead
  // of a partial snapshot.
  EXPECT_FALSE(RecordJson::UnpackArenaSaveData("not packed at all").has_value());
  EXPECT_FALSE(RecordJson::UnpackArenaSaveData(StringCompressionUtility::Compression("{\"level\":1}")).has_value());
  EXPECT_FALSE(RecordJson::UnpackArenaSaveData(StringCompressionUtility::Compression("[1,2")).has_value());
}

TEST_F(RecordJsonTest, RecordsWithBadValuesAreRefusedWhole) {
  GameData base;
  base.ResetGameData();
  base.GetSelectUnitSaveData(0)->EquipInvenData(0, base.GetInvenItemList());
  const Json valid = RecordJson::ToJson(base);
  {
    // The unchanged record has to load first; otherwise a refusal below could come from something
    // other than the changed value.
    GameData ok;
    std::string error;
    ASSERT_TRUE(RecordJson::FromJson(valid, ok, error)) << error;
  }
  Json tooMany = Json::array();
  for (int i = 0; i < 101; ++i) tooMany.push_back(valid["invenItemList"][0]);
  struct Case {
    const char* pointer;
    Json value;
    const char* inError;  // the place the error names
  };
  // Many values sit just past a limit: level takes 1 to 100, so 0 and 101 fail; three units allow
  // indices 0 to 2, so 3 fails; a color channel stops at 255, active skills at 14 and passive ones
  // at 17. Others have the wrong kind or length, such as 1.5 coins, which must not be rounded.
  const Case cases[] = {
      {"/invenItemList/0/partsType", 9, "invenItemList[0].partsType"},
      {"/invenItemList/0/level", 0, "invenItemList[0].level"},
      {"/invenItemList/0/level", 101, "invenItemList[0].level"},
      {"/invenItemList/0/equipMechSlot", Json::array({1, 1}), "equipMechSlot"},
      {"/invenItemList/0/equipMechSlot/1", 3, "equipMechSlot"},
      {"/invenItemList/0/paramData/durability", 2147483648LL, "paramData.durability"},
      {"/invenItemList/0/renderFileName", Json::array({"a"}), "renderFileName"},
      {"/invenItemList", tooMany, "invenItemList"},
      {"/coin", -1, "coin"},
      {"/coin", 1.5, "coin"},
      {"/remainBoxCount", -2, "remainBoxCount"},
      {"/level", 0, "level"},
      {"/exp", -10, "exp"},
      {"/selectUnitIndex", 3, "selectUnitIndex"},
      {"/ranking", -1, "ranking"},
      {"/bestWave", -1, "bestWave"},
      {"/unitDataList", Json::array({nullptr, nullptr}), "unitDataList"},
      {"/unitDataList/0/equipActiveSkillList", Json::array({1, 2, 3, 4, 5, 6}), "equipActiveSkillList"},
      {"/unitDataList/0/equipActiveSkillList/1", 15, "equipActiveSkillList"},
      {"/unitDataList/0/mechColor/r", 256, "mechColor.r"},
      {"/unitDataList/0/inven_head/partsType", 42, "unitDataList[0].inven_head.partsType"},
      {"/unitDataList/1/inven_head", "head", "unitDataList[1].inven_head"},
      {"/activeSkillList/0/skillIndex", 15, "activeSkillList[0].skillIndex"},
      {"/activeSkillList/0/exp", -1, "activeSkillList[0].exp"},
      {"/passiveSkillList/0/skillIndex", 18, "passiveSkillList[0].skillIndex"},
      {"/nickname", 5, "nickname"},
      {"/isBan", "yes", "isBan"},
  };
  for (const Case& c : cases) {
    Json j = valid;
    j[Json::json_pointer(c.pointer)] = c.value;
    GameData out;
    // A marker to detect partial writes. In the isBan case the bad value comes long after coin in
    // the record, so storing fields as they are read would already have replaced the 55.
    out.coin = 55;
    std::string error;
    EXPECT_FALSE(RecordJson::FromJson(j, out, error)) << c.pointer;
    EXPECT_NE(error.find(c.inError), std::string::npos) << c.pointer << ": " << error;
    EXPECT_EQ(out.coin, 55) << "a refused record leaves the target untouched";
  }
  Json tooManySkills = valid;
  tooManySkills["activeSkillList"].push_back(valid["activeSkillList"][0]);
  // A missing key is an error, not a request for the default.
  Json missing = valid;
  missing.erase("exp");
  for (const Json& j : {tooManySkills, missing, Json::array(), Json(nullptr)}) {
    GameData out;
    std::string error;
    EXPECT_FALSE(RecordJson::FromJson(j, out, error)) << j.dump().substr(0, 60);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
