#pragma once
// Made-up arena players, built from the item table with the game's own item rules: the arena
// server's sample players (through steelrank-players and the server's seed import), the opponents
// of a battle that cannot ask the server, and the battle simulator's opponents all come from here.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/arena_user_detail_info.h"
#include "engine/random.h"

// One player after another, so that a very large population never has to be held at once.
// Each player has a name no earlier player of this generator has (also when letter case is
// ignored, as the server compares names), at most 12 ASCII letters and digits; a country from the
// country table; a point and a level like a ladder's (many beginners, few at the top, the level
// following the point); and a mech of real items: every armour slot, a main gun and a sword,
// by chance a backpack and a shield or a second gun, each item made as a supply box makes it and
// upgraded to a level near the pilot's. Skills are learned more by higher pilots; the equipped
// ones are learned ones. The same seed gives the same players. The engine's random state is the
// same after each call as before it. Needs the item table (TemplateManager) loaded; without one
// the mechs have empty slots.
class PlayerGenerator {
 public:
  explicit PlayerGenerator(uint32_t seed);

  ArenaUserDetailInfoPtr Next();
  int made() const { return m_made; }

 private:
  std::string MakeName();

  engine::Random::State m_state{};
  std::vector<std::string> m_countries;
  std::set<std::string> m_nameKeys;
  int m_made = 0;
};

// `count` players of PlayerGenerator(seed), ranked among themselves by point (rank 1 = most).
std::vector<ArenaUserDetailInfoPtr> GenerateArenaOpponents(int count, uint32_t seed);

// One player as one line of the seed file (no line break): {"nickname", "country", "level",
// "point", "arenaSaveData"}, the last the ArenaSaveData record in its JSON form (RecordJson).
std::string PlayerSeedLine(const ArenaUserDetailInfo& player);

// The two-letter codes of the country table (lower case, in table order); a short fixed list when
// the table cannot be read.
std::vector<std::string> ArenaCountryCodes();
