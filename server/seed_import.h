// Sample players for a fresh arena, read from a seed file that steelrank-players writes with the
// game's own player generator: one JSON object per line, {"nickname", "country", "level", "point",
// "arenaSaveData"}, the last the game's ArenaSaveData record in its JSON form.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "server/item_table.h"
#include "server/service.h"

namespace server {

struct SeedImportResult {
  int64_t lines = 0;     // lines read (blank lines not counted)
  int64_t made = 0;      // players added
  int64_t taken = 0;     // skipped: the nickname is already in use
  int64_t rejected = 0;  // skipped: not a valid player line (logged with its line number)
  bool storage_failed = false;
};

// Adds the players of the file's lines, at most `limit`, as sample players (not banned, without a
// usable account id, so nobody can play as them). Lines are checked as uploads are: a valid
// nickname and country, a point from 0 to the setting's maximum, an ArenaSaveData with a mech
// whose items are all in `items`.
SeedImportResult ImportSeedPlayers(Storage& storage, std::istream& in, int64_t limit, const ItemTable& items,
                                   const Settings& settings, const Clock& now_us);
// Why a seed line is no player, or empty when it is one; fills `p` (not its account or time).
std::string ReadPlayerLine(const std::string& line, const ItemTable& items, const Settings& settings, NewPlayer* p);

// Many players at bulk speed: `pool` lines of the file become shared mech records, and `count`
// players are made from them, each with the record's country and mech, a point near the record's
// (so the ladder keeps the generator's spread and each mech its pilot level) and a nickname that
// is the record's name cut to fit and a number unique to the player. Names already in use are
// skipped (counted in `taken`). `progress` is called after each block with the players so far.
struct BulkSeedOptions {
  int64_t count = 0;
  int64_t pool = 1000;
  int jobs = 4;
  uint64_t seed = 1;
};
SeedImportResult BulkSeedPlayers(Storage& storage, const std::string& path, const BulkSeedOptions& options,
                                 const ItemTable& items, const Settings& settings, const Clock& now_us,
                                 const std::function<void(int64_t)>& progress, std::string* error);

// The same from a file; false with `error` set when it cannot be read.
bool ImportSeedFile(Storage& storage, const std::string& path, int64_t limit, const ItemTable& items,
                    const Settings& settings, const Clock& now_us, SeedImportResult* result, std::string* error);

}  // namespace server
