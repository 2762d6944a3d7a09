// The shipped sprite atlases hold every sprite the game asks for by name.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "engine/resources.h"
#include "engine/sprite_atlas.h"

namespace {

// Missing text gives a null value and malformed JSON a discarded one, because parse is told not to
// throw; contains() is false for both, so the callers' ASSERT_TRUE on the table's key catches
// either case before any row is read.
nlohmann::json ReadTable(const std::string& path) {
  auto text = engine::Resources::LoadText(path);
  return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
}

}  // namespace

TEST(Atlases, BattleUiHasEverySkillAndItemIcon) {
  auto atlas = engine::SpriteAtlas::Load("AtlasSprite/BattleUI");
  ASSERT_NE(atlas, nullptr) << "missing, or a sprite lies outside its image";
  for (const char* name : {"skill_shot", "skill_melee", "skill_guard", "skill_avoid", "skill_dash", "skill_emp",
                           "skill_hacking", "skill_missile", "skill_protect", "skill_repair", "skill_setMine",
                           "skill_airBeam", "skill_powUp", "skill_infi"})
    EXPECT_NE(atlas->GetSprite(name), nullptr) << name;
  auto items = ReadTable("Templates/zv_itemParamList");
  ASSERT_TRUE(items.contains("itemParamList"));
  for (const auto& row : items["itemParamList"]) {
    // A row without iconFileName yields an empty name, which is still looked up; the row's index
    // in the failure message tells which item it was.
    std::string icon = row.value("iconFileName", "");
    EXPECT_NE(atlas->GetSprite(icon), nullptr) << "item " << row.value("index", 0) << " icon " << icon;
  }
}

TEST(Atlases, NationFlagsCoverEveryCountryAndTheUnitedNations) {
  auto atlas = engine::SpriteAtlas::Load("AtlasSprite/nationFlag");
  ASSERT_NE(atlas, nullptr) << "missing, or a sprite lies outside its image";
  auto table = ReadTable("Templates/zv_countryCodeList");
  ASSERT_TRUE(table.contains("countryCodeList"));
  for (const auto& row : table["countryCodeList"]) {
    std::string code = row.value("key", "");
    // The cast to unsigned char matters because tolower is undefined for negative char values;
    // "KR" becomes "kr".
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(atlas->GetSprite(code), nullptr) << code;  // device and arena codes are lower case
  }
  EXPECT_NE(atlas->GetSprite("un"), nullptr);
  // The extra one is "un", so 200 rows need exactly 201 sprites; a leftover flag or a repeated
  // country row breaks the match.
  EXPECT_EQ(atlas->spriteCount(), table["countryCodeList"].size() + 1);
}
