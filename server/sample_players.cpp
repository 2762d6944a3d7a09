/*
 * Fills the ladder with made-up players. SeedSamplePlayers draws a nickname, a point value and a
 * level that follows from it, has MakeSampleArenaSaveData build a record for that level, and
 * stores it packed as a player marked as a sample. The record combines six items from MakeItem
 * with two lists from SkillList. The draws here share the caller's generator, so adding or moving
 * one changes those after it for the same seed.
 */
#include "server/sample_players.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "server/arena_service.h"
#include "server/packing.h"
#include "server/server_log.h"
#include "server/validation.h"

namespace server {

namespace {

using json = nlohmann::ordered_json;

constexpr std::array<const char*, 17> kParamFields = {
    "durability", "weight",   "moveSpeed", "magazineCapacity", "missileDmg",   "mineDmg",
    "airBeamDmg", "meleeDmg", "empPow",    "hackingPow",       "repairPow",    "bulletAtt",
    "explosionAtt", "plasmaAtt", "bulletDef", "explosionDef", "plasmaDef"};

// Active skills 1..14 and passive skills 1..17 with their highest levels.
constexpr std::array<int, 14> kActiveMax = {20, 20, 20, 10, 10, 40, 40, 20, 20, 40, 20, 20, 20, 10};
constexpr std::array<int, 17> kPassiveMax = {20, 10, 10, 10, 50, 50, 50, 50, 50, 50, 50, 20, 50, 8, 8, 4, 100};

// The numbers go into the record as partsType. MakeItem also relies on their order: everything up
// to leg gets the durability and defence bonus.
enum PartsType { head = 1, body = 2, arms = 3, leg = 4, weapon_main = 6, weapon_sword = 8 };

struct Part {
  PartsType type;
  int id_base;  // family 1..5 adds 0..4
  const char* kind;
};
// MakeSampleArenaSaveData fills the slots by position in this array, so a new order here would put
// parts into the wrong slots.
constexpr std::array<Part, 6> kParts = {{{head, 11001, "head"},
                                         {body, 12001, "body"},
                                         {arms, 13001, "arms"},
                                         {leg, 14001, "leg"},
                                         {weapon_main, 16101, "weapon"},
                                         {weapon_sword, 18001, "sword"}}};

// Starts each field at 0, so all items carry the same keys in the same order; setting a value
// later keeps its place.
json Params() {
  json p = json::object();
  for (const char* f : kParamFields) p[f] = 0;
  return p;
}

// Both ends are included, and lo must not be above hi.
int Draw(std::mt19937_64& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

json MakeItem(const Part& part, int family, int level) {
  // Each family adds 15 percent and the cast in `set` drops the fraction: a bulletDef of 2 in
  // family 5 is 3.2, stored as 3.
  const double scale = 1.0 + 0.15 * (family - 1);
  json base = Params();
  const auto set = [&](const char* f, double v) { base[f] = int(v * scale); };
  switch (part.type) {
    case head: set("durability", 400), set("weight", 20), set("bulletDef", 2); break;
    case body: set("durability", 900), set("weight", 45), set("explosionDef", 3); break;
    case arms: set("durability", 500), set("weight", 25), set("plasmaDef", 2); break;
    case leg: set("durability", 700), set("weight", 35), set("moveSpeed", 2), set("bulletDef", 1); break;
    case weapon_main: set("weight", 15), set("magazineCapacity", 120), set("bulletAtt", 30); break;
    case weapon_sword: set("weight", 10), set("meleeDmg", 120); break;
  }
  // The level bonus as an upgrade leaves it (none at level 1).
  json add = Params();
  if (level > 1) {
    const int l = level;
    const auto base_of = [&](const char* f) { return base[f].get<int>(); };
    if (part.type <= leg) {
      // Works on the base already scaled by family: a family 1 body with durability 900 gains 8
      // percent, 72, for each level after the first, so 288 at level 5. The gain is at least 10.
      add["durability"] = std::max(10, int(float(base_of("durability")) * 0.08f * float(l - 1)));
      for (const char* d : {"bulletDef", "plasmaDef", "explosionDef"}) {
        // Only a defence the part already has grows, and the whole division leaves it at 0 below
        // level 10.
        if (base_of(d) > 0) add[d] = l / 10;
      }
    } else if (part.type == weapon_main) {
      for (const char* a : {"bulletAtt", "plasmaAtt", "explosionAtt"}) {
        if (base_of(a) > 0) add[a] = l - 1;
      }
    } else {
      add["meleeDmg"] = l - 1;
    }
  }
  // Families count from 1, so a family 3 head is 11001 + 2 = 11003.
  const int id = part.id_base + family - 1;
  return json{{"isEquipItem", true},
              {"equipMechSlot", {1, 0, 0}},
              {"isDualShotAble", false},
              {"isNewGetItem", false},
              {"itemID", id},
              {"level", level},
              {"partsType", int(part.type)},
              {"paramData", base},
              {"addParamData", add},
              {"name", std::string(part.kind) + " " + std::to_string(id)},
              {"iconFileName", "icon_" + std::to_string(id)},
              {"renderFileName", {std::to_string(id), ""}}};
}

// Builds one entry for each skill 1..n, including those at level 0; max_levels must hold n values.
json SkillList(std::mt19937_64& rng, const int* max_levels, int n, int pilot_level, bool starter) {
  json list = json::array();
  for (int t = 1; t <= n; ++t) {
    const int cap = max_levels[t - 1];
    int level = 0;
    // The chance to own a skill is 10 plus the pilot level in percent, up to 90. Pilot level 30
    // gives 40 percent and a level from 1 to 11, or to the skill's cap if that is lower.
    if (Draw(rng, 0, 99) < std::min(90, 10 + pilot_level)) level = Draw(rng, 1, std::max(1, std::min(cap, pilot_level / 3 + 1)));
    // The first two skills are owned for certain, because the equipped list below starts with 1
    // and counts on 2.
    if (starter && t <= 2) level = std::max(level, 1);
    // A skill at its cap has no experience left to collect, so it gets 0.
    list.push_back({{"skillIndex", t}, {"level", level}, {"exp", level >= cap ? 0 : Draw(rng, 0, 99)}});
  }
  return list;
}

constexpr std::array<const char*, 20> kNames = {"Iron", "Steel", "Nova", "Blaze", "Ghost", "Rook", "Viper",
                                                "Titan", "Echo", "Onyx", "Rapid", "Storm", "Frost", "Volt",
                                                "Ash", "Crimson", "Falcon", "Raven", "Cobalt", "Zephyr"};
constexpr std::array<const char*, 16> kCountries = {"kr", "us", "jp", "cn", "tw", "de", "fr", "gb",
                                                    "br", "ca", "au", "es", "it", "th", "vn", "ph"};

}  // namespace

nlohmann::ordered_json MakeSampleArenaSaveData(std::mt19937_64& rng, int pilot_level) {
  // One family step per 12 pilot levels, give or take one: level 30 gives 3, so 2 to 4. Each item
  // may then differ by one more, within 1..5.
  const int family = std::clamp(1 + pilot_level / 12 + Draw(rng, -1, 1), 1, 5);
  json items[kParts.size()];
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    const int item_family = std::clamp(family + Draw(rng, -1, 1), 1, 5);
    const int level = std::clamp(pilot_level + Draw(rng, -5, 5), 1, 100);
    items[i] = MakeItem(kParts[i], item_family, level);
  }
  json active = SkillList(rng, kActiveMax.data(), int(kActiveMax.size()), pilot_level, true);
  json equipped = json::array({1});
  for (int t = 2; t <= 14 && equipped.size() < 5; ++t) {
    // Skill 2 is taken without a draw; each later skill must be owned and then has one chance in
    // three, until five are equipped.
    if (active[std::size_t(t - 1)]["level"].get<int>() > 0 && (t == 2 || Draw(rng, 0, 2) == 0)) equipped.push_back(t);
  }
  // Keys in the record's field order: the eight slots, the skills taken along, the colour.
  json unit = json::object();
  unit["inven_head"] = items[0];
  unit["inven_body"] = items[1];
  unit["inven_arms"] = items[2];
  unit["inven_leg"] = items[3];
  unit["inven_backpack"] = nullptr;
  unit["inven_weapon"] = items[4];
  unit["inven_subWeapon"] = nullptr;
  unit["inven_sword"] = items[5];
  unit["equipActiveSkillList"] = equipped;
  unit["mechColor"] = {{"r", Draw(rng, 0, 255)}, {"g", Draw(rng, 0, 255)}, {"b", Draw(rng, 0, 255)}, {"a", 255}};
  return json{{"level", pilot_level},
              {"mainUnitData", unit},
              {"activeSkillList", active},
              {"passiveSkillList", SkillList(rng, kPassiveMax.data(), int(kPassiveMax.size()), pilot_level, false)}};
}

// Returns how many players were stored, which may be fewer than asked. Refused nicknames and
// conflicts use up attempts, and the limit, 1100 for 50 players, keeps the loop finite when free
// names run short.
int SeedSamplePlayers(Storage& storage, int count, const Clock& now_us, std::mt19937_64& rng) {
  int made = 0;
  for (int attempt = 0; made < count && attempt < count * 20 + 100; ++attempt) {
    const std::string nickname =
        std::string(kNames[std::size_t(Draw(rng, 0, int(kNames.size()) - 1))]) + "_" + std::to_string(Draw(rng, 1, 9999));
    if (!IsValidNickname(nickname)) continue;
    // Points fall off towards the top like a real ladder; the level follows the point.
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    // A draw of 0.5 gives about 0.177 * 20000, so 3535 points, and from that a level of 9 to 14.
    const int64_t point = int64_t(std::pow(u, 2.5) * 20000.0);
    const int level = std::clamp(int(1 + point / 400 + Draw(rng, 0, 5)), 1, 60);
    NewPlayer p;
    p.account_hash = HashArenaAccountId(NewArenaAccountId());
    p.nickname = nickname;
    p.nickname_key = NicknameKey(nickname);
    p.country = kCountries[std::size_t(Draw(rng, 0, int(kCountries.size()) - 1))];
    p.snapshot = PackText(MakeSampleArenaSaveData(rng, level).dump());
    p.point = point;
    p.sample = true;
    p.now_us = now_us();
    const StoreStatus st = storage.CreatePlayer(p, nullptr);
    // A conflict only costs this attempt, and the next round draws a new player. Any other failure
    // ends the seeding, and the players stored so far stay.
    if (st == StoreStatus::ok) {
      ++made;
    } else if (st != StoreStatus::conflict) {
      break;
    }
  }
  Log(LogLevel::info, "sample_players_seeded", {{"count", made}});
  return made;
}

}  // namespace server
