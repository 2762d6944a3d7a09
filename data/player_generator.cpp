/*
 * Builds random arena players from the item table and the skill limits. Each call of Next swaps in
 * the generator's own random state, draws a point total, derives the pilot level from it, and lets
 * that level steer the skills, the item levels and the equipment. The random state, the names
 * already used and the number made carry over from one player to the next. Every draw advances the
 * shared sequence, so adding, removing or moving one changes all that follows for a given seed.
 * GenerateArenaOpponents adds ranks once the whole group exists, and PlayerSeedLine turns one
 * player into JSON text.
 */
#include "data/player_generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "data/game_temp_data.h"
#include "data/inven_data.h"
#include "data/record_json.h"
#include "data/skill_info.h"
#include "data/template_manager.h"
#include "data/unit_save_data.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/resources.h"

namespace {

// 24 first words and 16 second words give 384 plain names, so larger populations depend on the
// number that MakeName appends.
constexpr const char* kFirst[] = {"Iron", "Steel", "Nova", "Blaze", "Ghost", "Rook", "Viper", "Titan", "Echo",
                                  "Onyx", "Rapid", "Storm", "Frost", "Volt", "Ash", "Crimson", "Falcon", "Raven",
                                  "Cobalt", "Zephyr", "Havoc", "Lynx", "Mako", "Orbit"};
constexpr const char* kSecond[] = {"Fang", "Wolf", "Hawk", "Bolt", "Edge", "Core", "Pike", "Star",
                                   "Claw", "Rider", "Shade", "Drake", "Knight", "Spark", "Gale", "Jack"};
constexpr const char* kFallbackCountries[] = {"kr", "us", "jp", "cn", "tw", "de", "fr", "gb"};

// A draw from lo to hi, both included.
int Draw(int lo, int hi) { return engine::Random::Range(lo, hi + 1); }

// Runs the engine's generator on the player generator's own state for one player, then puts the
// game's state back, so a battle's own draws do not depend on whether opponents were made up.
struct RandomStateSwap {
  engine::Random::State& own;
  // Initialized before the constructor body runs, so it holds the game's state from before
  // SetState replaces it.
  engine::Random::State saved = engine::Random::GetState();
  explicit RandomStateSwap(engine::Random::State& own) : own(own) { engine::Random::SetState(own); }
  ~RandomStateSwap() {
    own = engine::Random::GetState();
    engine::Random::SetState(saved);
  }
};

// The result points at the table's own rows, so it must not be kept across a reload.
std::vector<const TemplateItemParam*> RowsOf(PartsType type, bool dualOnly = false) {
  std::vector<const TemplateItemParam*> out;
  for (const auto& row : TemplateManager::instance().itemParamRows())
    if (row.partsType == static_cast<int>(type) && (!dualOnly || row.isDualShotAble == 1)) out.push_back(&row);
  return out;
}

// Picks one row evenly, skipping excludeId, and gives null when no row is left, which leaves the
// slot empty. The item level is the pilot's plus or minus 5, kept in range: pilot level 3 with a
// draw of -5 gives -2, raised to 1, and no upgrade is run.
InvenDataPtr MakeItem(const std::vector<const TemplateItemParam*>& rows, int pilotLevel, int slotValue,
                      int excludeId = 0) {
  std::vector<const TemplateItemParam*> pool;
  for (const auto* r : rows)
    if (r->index != excludeId) pool.push_back(r);
  if (pool.empty()) return nullptr;
  auto item = std::make_shared<InvenData>(pool[static_cast<size_t>(Draw(0, static_cast<int>(pool.size()) - 1))]->index);
  item->GeneratorRandomParam();
  const int level = std::clamp(pilotLevel + Draw(-5, 5), 1, InvenData::kMaxLevel);
  if (level > 1) item->UpgradeProcess(level - 1);
  item->SetEquipItemState(0, slotValue);
  return item;
}

// The cast to unsigned char matters because tolower is undefined for negative char values.
std::string NameKey(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::vector<std::string> ArenaCountryCodes() {
  std::vector<std::string> out;
  if (auto text = engine::Resources::LoadText("Templates/zv_countryCodeList")) {
    // Without exceptions, broken text parses to a discarded value, which is not an object, so the
    // fixed list below is used.
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_object() && doc["countryCodeList"].is_array())
      for (const auto& row : doc["countryCodeList"]) {
        if (!row.is_object() || !row["key"].is_string()) continue;
        std::string key = row["key"].get<std::string>();
        if (key.size() != 2) continue;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(key);
      }
  }
  if (out.empty()) out.assign(std::begin(kFallbackCountries), std::end(kFallbackCountries));
  return out;
}

// Seeds the engine only long enough to capture the starting state, then restores it. Next
// continues from m_state.
PlayerGenerator::PlayerGenerator(uint32_t seed) : m_countries(ArenaCountryCodes()) {
  const engine::Random::State saved = engine::Random::GetState();
  engine::Random::InitState(static_cast<int32_t>(seed));
  m_state = engine::Random::GetState();
  engine::Random::SetState(saved);
}

std::string PlayerGenerator::MakeName() {
  // Two words, and a number once the plain names run short; the words are cut so that the whole
  // stays within the server's 12 characters.
  constexpr size_t kMaxLength = 12;
  for (int attempt = 0;; ++attempt) {
    std::string name = std::string(kFirst[Draw(0, std::size(kFirst) - 1)]) + kSecond[Draw(0, std::size(kSecond) - 1)];
    std::string number;
    // The first three attempts add a number one time in three, later ones always. The upper bound
    // grows with the players made and the attempts, so free names remain: 50 made at attempt 3
    // gives 1 to 200.
    if (attempt > 2 || Draw(0, 2) == 0) number = std::to_string(Draw(1, std::max(99, m_made * (attempt + 1))));
    // The number is kept whole and the words give way: CrimsonKnight with 250 becomes
    // CrimsonKn250.
    name = name.substr(0, kMaxLength - number.size()) + number;
    // The insert fails for a name already taken in any letter case, and the loop draws again.
    if (m_nameKeys.insert(NameKey(name)).second) return name;
  }
}

ArenaUserDetailInfoPtr PlayerGenerator::Next() {
  // Has to stand before the first draw; its destructor stores the advanced state on return.
  RandomStateSwap swap(m_state);
  const GameTempData catalogue;
  // The table's rows change only when it is reloaded; looking them up per player keeps the
  // generator valid across a reload.
  const auto heads = RowsOf(PartsType::head), bodies = RowsOf(PartsType::body), arms = RowsOf(PartsType::arms),
             legs = RowsOf(PartsType::leg), backpacks = RowsOf(PartsType::backpack),
             guns = RowsOf(PartsType::weapon_main), dualGuns = RowsOf(PartsType::weapon_main, true),
             shields = RowsOf(PartsType::weapon_sub), swords = RowsOf(PartsType::weapon_sword);
  if (guns.empty() && m_made == 0) engine::LogWarning("[PlayerGenerator] no item table loaded; the mechs stay empty");

  auto info = std::make_shared<ArenaUserDetailInfo>();
  // Points fall off towards the top like a real ladder; the level follows the points.
  const float u = engine::Random::value();
  // The power pushes most draws low: u = 0.5 gives 3535 points, and 3535 / 400 is 8, so the level
  // is 9 to 14.
  const int point = static_cast<int>(std::pow(u, 2.5f) * 20000.f);
  const int level = std::clamp(1 + point / 400 + Draw(0, 5), 1, 60);
  info->simpleInfo.userName = MakeName();
  info->simpleInfo.country = m_countries[static_cast<size_t>(Draw(0, static_cast<int>(m_countries.size()) - 1))];
  info->simpleInfo.point = point;

  ArenaSaveData& save = *info->arenaSaveData;
  save.level = level;
  // Skills: the two basic ones always, others learned more often by higher pilots.
  for (int t = 1; t <= 14; ++t) {
    const int cap = std::max(1, catalogue.GetActiveSkillMaxLevel(t));
    // At pilot level 30 a skill is learned with a 40 percent chance, at level 1 to 11 or up to its
    // cap if that is lower.
    int lv = Draw(0, 99) < std::min(90, 10 + level) ? Draw(1, std::max(1, std::min(cap, level / 3 + 1))) : 0;
    if (t <= 2) lv = std::max(lv, 1);
    // A skill at its cap stores 0 experience, the same state SkillInfo::AddExp leaves.
    save.activeSkillList.push_back(std::make_shared<SkillInfo>(t, lv, lv >= cap ? 0 : Draw(0, 99)));
  }
  for (int t = 1; t <= 17; ++t) {
    const int cap = std::max(1, catalogue.GetPassiveSkillMaxLevel(t));
    int lv = Draw(0, 99) < std::min(80, 5 + level) ? Draw(1, std::max(1, std::min(cap, level / 4 + 1))) : 0;
    save.passiveSkillList.push_back(std::make_shared<SkillInfo>(t, lv, lv >= cap ? 0 : Draw(0, 99)));
  }
  // The lists are filled in type order from 1, so type t sits at index t - 1 and entry 0 is
  // dualShot.
  const bool dualShot = save.passiveSkillList[0]->level > 0;

  UnitSaveData& mech = *save.mainUnitData;
  mech.inven_head = MakeItem(heads, level, 1);
  mech.inven_body = MakeItem(bodies, level, 1);
  mech.inven_arms = MakeItem(arms, level, 1);
  mech.inven_leg = MakeItem(legs, level, 1);
  if (Draw(0, 99) < 70) mech.inven_backpack = MakeItem(backpacks, level, 1);
  // A second gun only beside a gun that can be carried in both hands, by a pilot who learned to.
  mech.inven_weapon = MakeItem(dualShot && Draw(0, 1) == 0 ? dualGuns : guns, level, 1);
  // Tests the gun itself, since the full gun list can also yield one that is dual-capable. The
  // null check covers an empty table.
  if (mech.inven_weapon && mech.inven_weapon->isDualShotAble && dualShot) {
    // Excluding the main gun's ID keeps the two guns different; with no other dual-capable row the
    // slot stays empty. This gun gets slot value 2, the other items 1.
    mech.inven_subWeapon = MakeItem(dualGuns, level, 2, mech.inven_weapon->itemID);
  } else if (Draw(0, 99) < 40) {
    mech.inven_subWeapon = MakeItem(shields, level, 1);
  }
  mech.inven_sword = MakeItem(swords, level, 1);
  mech.equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::swing};
  // Tries learned skills in type order, taking each with a one in three chance until the list is
  // full, so lower types get the first places.
  for (int t = 3; t <= 14 && mech.equipActiveSkillList.size() < UnitSaveData::kMaxEquipActiveSkills; ++t)
    if (save.activeSkillList[static_cast<size_t>(t - 1)]->level > 0 && Draw(0, 2) == 0)
      mech.equipActiveSkillList.push_back(static_cast<ActiveSkillType>(t));
  mech.mechColor = engine::Color32(static_cast<uint8_t>(Draw(0, 255)), static_cast<uint8_t>(Draw(0, 255)),
                                   static_cast<uint8_t>(Draw(0, 255)), 255);
  ++m_made;
  return info;
}

std::vector<ArenaUserDetailInfoPtr> GenerateArenaOpponents(int count, uint32_t seed) {
  std::vector<ArenaUserDetailInfoPtr> out;
  if (count <= 0) return out;
  PlayerGenerator generator(seed);
  for (int i = 0; i < count; ++i) out.push_back(generator.Next());
  // Ranks within the made-up ladder.
  std::vector<ArenaUserDetailInfoPtr> byPoint = out;
  // Both vectors share the same players, so ranks set here show in out, which keeps its generation
  // order. Ties keep that order too: points 500, 900, 500 get ranks 2, 1, 3.
  std::stable_sort(byPoint.begin(), byPoint.end(),
                   [](const auto& a, const auto& b) { return a->simpleInfo.point > b->simpleInfo.point; });
  for (size_t r = 0; r < byPoint.size(); ++r) byPoint[r]->simpleInfo.rank = static_cast<int>(r) + 1;
  return out;
}

// A player without save data is written with level 1 and a null record.
std::string PlayerSeedLine(const ArenaUserDetailInfo& player) {
  RecordJson::Json line = RecordJson::Json::object();
  line["nickname"] = player.simpleInfo.userName;
  line["country"] = player.simpleInfo.country;
  line["level"] = player.arenaSaveData ? player.arenaSaveData->level : 1;
  line["point"] = player.simpleInfo.point;
  line["arenaSaveData"] = player.arenaSaveData ? RecordJson::ToJson(*player.arenaSaveData) : RecordJson::Json();
  return RecordJson::ToText(line);
}
