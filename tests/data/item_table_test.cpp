// Checks the shipped data tables as the game loads them: the faults these catch are packaging
// faults (a missing id, a model name the assembly cannot load, a gun that fills the wrong attack),
// which the game itself does not guard against.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "data/template_manager.h"
#include "engine/file_util.h"
#include "engine/resources.h"

namespace {

const std::string kResourceRoot = std::string(STEELRANK_TEST_DIR) + "/../resources";

// PartsType values.
constexpr int head = 1, body = 2, arms = 3, leg = 4, backpack = 5, weapon_main = 6, weapon_sub = 7, weapon_sword = 8;

// Runs each test on a TemplateManager loaded afresh from the shipped files. The resource root and
// the manager are global, so TearDown puts back the old root and drops the loaded rows, or later
// tests would read this data.
class ShippedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedRoot = engine::Resources::Root();
    engine::Resources::SetRoot(kResourceRoot);
    // The reset goes before the reference is bound, so the tables load into a new instance and not
    // over rows left by an earlier test.
    TemplateManager::ResetInstance();
    auto& tm = TemplateManager::instance();
    // A failed ASSERT here skips the test body, but TearDown still runs and restores the root.
    ASSERT_TRUE(tm.LoadCountryCodeTemplate()) << tm.lastError();
    ASSERT_TRUE(tm.LoadItemParamTemplate()) << tm.lastError();
  }
  void TearDown() override {
    TemplateManager::ResetInstance();
    engine::Resources::SetRoot(m_savedRoot);
  }
  static const TemplateManager& tm() { return TemplateManager::instance(); }

  // The raw array, for faults the loader hides (a repeated key silently replaces a row).
  static nlohmann::json RawRows(const std::string& file, const char* member) {
    auto text = engine::ReadFile(kResourceRoot + "/Templates/" + file);
    // A missing file gives an empty array, so the callers' count comparison reports it instead of
    // a crash on *text.
    if (!text) return nlohmann::json::array();
    return nlohmann::json::parse(*text)[member];
  }

  // Keeps empty pieces: "a," gives "a" and "", and an empty text gives one empty piece. The result
  // is never empty, so callers may read element 0 without a check.
  static std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      size_t comma = s.find(',', start);
      out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) return out;
      start = comma + 1;
    }
  }

 private:
  std::string m_savedRoot;
};

TEST_F(ShippedTables, ItemIdsTheGameCreatesExistWithTheirSlot) {
  // The new player's six items, and the set the lobby fits to its preview mechs.
  const std::vector<std::pair<int, int>> wanted = {
      {11001, head}, {12001, body}, {13001, arms}, {14001, leg}, {16101, weapon_main}, {18001, weapon_sword},
      {11005, head}, {12005, body}, {13005, arms}, {14005, leg}};
  for (auto [id, slot] : wanted) {
    const TemplateItemParam* row = tm().FindItemParamTemplate(id);
    ASSERT_NE(row, nullptr) << "item " << id << " is missing";
    EXPECT_EQ(row->partsType, slot) << "item " << id;
  }
}

TEST_F(ShippedTables, EveryItemRowIsCompleteAndListedOnce) {
  const auto& rows = tm().itemParamRows();
  ASSERT_FALSE(rows.empty());
  // Two rows with one id make the raw array longer than the loaded rows, for example 2 against 1.
  EXPECT_EQ(RawRows("zv_itemParamList.json", "itemParamList").size(), rows.size()) << "an item id is listed twice";
  for (const auto& r : rows) {
    SCOPED_TRACE("item " + std::to_string(r.index));
    EXPECT_GE(r.partsType, head);
    EXPECT_LE(r.partsType, weapon_sword);
    EXPECT_FALSE(r.name.empty());
    EXPECT_FALSE(r.iconFileName.empty());
    auto models = Split(r.renderFileName);
    // Arms need two different model names, the other slots exactly one. The size is asserted first
    // because the lines below index into models.
    if (r.partsType == arms) {
      ASSERT_EQ(models.size(), 2u) << r.renderFileName;
      EXPECT_FALSE(models[0].empty());
      EXPECT_FALSE(models[1].empty());
      EXPECT_NE(models[0], models[1]);
    } else {
      ASSERT_EQ(models.size(), 1u) << r.renderFileName;
      EXPECT_FALSE(models[0].empty());
    }
    if (r.isDualShotAble == 1) {
      EXPECT_EQ(r.partsType, weapon_main) << "only guns go in both hands";
    }
    EXPECT_GE(r.weight, 0);
  }
}

TEST_F(ShippedTables, EveryPreviewModelBelongsToExactlyOneItemOfItsSlot) {
  // The models the lobby preloads for its part preview, keyed by the item's first model name.
  std::map<std::string, int> preview;
  for (const char* family : {"FirstMan", "Salamander", "Titan", "Octopus", "Tanker"}) {
    std::string f = family;
    preview[f + "_RIG_Head"] = head;
    preview[f + "_RIG_Body"] = body;
    // Each arms row lists two models and is matched by its first, so one _Larm entry per family is
    // enough.
    preview[f + "_RIG_Larm"] = arms;
    preview[f + "_RIG_Leg"] = leg;
  }
  for (const char* b : {"Ballons", "Box", "Box_2", "Container", "Dish", "Jetpack_1x", "Jetpack_2x", "Radar", "Radio"})
    preview[std::string("Backpack_") + b] = backpack;
  // Both ends are included: for "shotgun_" from 0 to 5 it adds shotgun_0 to shotgun_5, six models,
  // while the other series start at 1.
  auto series = [&](const std::string& prefix, int from, int to, int slot) {
    for (int i = from; i <= to; ++i) preview[prefix + std::to_string(i)] = slot;
  };
  series("beamSabel_", 1, 7, weapon_sword);
  series("riple_", 1, 5, weapon_main);
  series("minigun_", 1, 2, weapon_main);
  series("sniper_", 1, 5, weapon_main);
  series("laserGun_", 1, 2, weapon_main);
  preview["plasmaGun"] = weapon_main;
  series("shockRifles_", 1, 5, weapon_main);
  series("shotgun_", 0, 5, weapon_main);
  series("cannon_", 1, 5, weapon_main);
  for (const char* s : {"energyFxShield_lv1", "energyShield_lv1", "energyShield_lv2", "energyShield_lv3",
                        "metalShield_lv1", "metalShield_lv2", "metalShield_lv3", "roundShield_lv1", "roundShield_lv2",
                        "energyFxShield_lv2"})
    preview[s] = weapon_sub;

  std::map<std::string, int> seen;
  for (const auto& r : tm().itemParamRows()) {
    std::string first = Split(r.renderFileName)[0];
    auto it = preview.find(first);
    if (it == preview.end()) {
      // An unknown model is reported and skipped, so one bad row does not hide the others.
      ADD_FAILURE() << "item " << r.index << ": model " << first << " is not one the lobby preloads";
      continue;
    }
    EXPECT_EQ(r.partsType, it->second) << "item " << r.index << " (" << first << ") is in the wrong slot";
    ++seen[first];
  }
  // Reading seen[model] creates a 0 for a model no row used, so a gap shows as 0 and a repeat as 2
  // where 1 is wanted. Together with the lookup above, this checks the match in both directions.
  for (const auto& [model, slot] : preview) EXPECT_EQ(seen[model], 1) << model;
  // The lobby loads this one by name as the default sub gun.
  EXPECT_EQ(seen["riple_1"], 1);
}

TEST_F(ShippedTables, EachGunFillsTheAttackItsShotReads) {
  // Shot type is set on the gun model; a row filling another attack would hit for the pilot level alone.
  const std::vector<std::pair<std::string, std::string>> byFamily = {
      {"riple_", "bullet"},       {"minigun_", "bullet"},  {"sniper_", "bullet"},  {"shotgun_", "bullet"},
      {"shockRifles_", "plasma"}, {"plasmaGun", "plasma"}, {"cannon_", "explosion"}, {"laserGun_", "explosion"}};
  int guns = 0;
  for (const auto& r : tm().itemParamRows()) {
    if (r.partsType != weapon_main) continue;
    ++guns;
    std::string want;
    // rfind with position 0 is a prefix test, so "cannon_3" matches "cannon_" and wants
    // "explosion".
    for (const auto& [prefix, field] : byFamily)
      if (r.renderFileName.rfind(prefix, 0) == 0) want = field;
    SCOPED_TRACE("item " + std::to_string(r.index) + " " + r.renderFileName);
    // A new gun family has to be added to byFamily, or its rows stop the test here.
    ASSERT_FALSE(want.empty()) << "gun family without a known shot";
    // Each line compares two booleans, so the wanted attack must be above 0 and the other two must
    // not be: a cannon with a positive bulletAtt fails.
    EXPECT_EQ(r.bulletAtt > 0, want == "bullet");
    EXPECT_EQ(r.plasmaAtt > 0, want == "plasma");
    EXPECT_EQ(r.explosionAtt > 0, want == "explosion");
    EXPECT_EQ(r.meleeDmg, 0);
  }
  // Without this, a table with no guns would pass, as the loop would check nothing.
  EXPECT_GT(guns, 0);
  for (const auto& r : tm().itemParamRows()) {
    if (r.partsType == weapon_sword) {
      EXPECT_GT(r.meleeDmg, 0) << "item " << r.index;
    }
  }
}

TEST_F(ShippedTables, StartingItemsMakeAFightingMech) {
  TemplateItemParam sum;
  for (int id : {11001, 12001, 13001, 14001, 16101, 18001}) {
    const TemplateItemParam* r = tm().FindItemParamTemplate(id);
    ASSERT_NE(r, nullptr) << id;
    sum.durability += r->durability;
    sum.weight += r->weight;
    sum.moveSpeed += r->moveSpeed;
    // Gathers all three attack kinds in one field, since the check below only asks whether the
    // starting set has some gun attack.
    sum.bulletAtt += r->bulletAtt + r->plasmaAtt + r->explosionAtt;
    sum.meleeDmg += r->meleeDmg;
  }
  EXPECT_GT(sum.durability, 0);
  EXPECT_LE(sum.weight, 380) << "a new player's mech would start slowed by its weight";
  EXPECT_GE(sum.moveSpeed, 0);
  EXPECT_GT(sum.bulletAtt, 0);
  EXPECT_GT(sum.meleeDmg, 0);
}

TEST_F(ShippedTables, CountryTableCoversTheWorldInUpperCase) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"KR", "KOR"}, {"kr", "KOR"}, {"US", "USA"}, {"JP", "JPN"}, {"CN", "CHN"}, {"TW", "TWN"}, {"GB", "GBR"}};
  // The pair "KR" and "kr" shows that the lookup accepts either case.
  for (auto [two, three] : cases) EXPECT_EQ(tm().GetCountryCode3(two), three) << two;
  EXPECT_GE(tm().countryCodeCount(), 240u);

  auto raw = RawRows("zv_countryCodeList.json", "countryCodeList");
  EXPECT_EQ(raw.size(), tm().countryCodeCount()) << "a country is listed twice";
  auto upper = [](const std::string& s, size_t n) {
    if (s.size() != n) return false;
    for (char c : s)
      if (c < 'A' || c > 'Z') return false;
    return true;
  };
  // Works on the raw rows because a lookup that accepts either case would not reveal a lower-case
  // key. A missing key or value reads as an empty string and fails the length test.
  for (const auto& row : raw) {
    std::string key = row.value("key", ""), value = row.value("value", "");
    EXPECT_TRUE(upper(key, 2) && upper(value, 3)) << key << " -> " << value;
  }
}

}  // namespace
