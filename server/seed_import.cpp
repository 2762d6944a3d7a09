/*
 * Turns a text of one JSON player per line into stored sample players, in two ways.
 * ImportSeedPlayers creates one player from each accepted line. BulkSeedPlayers stores a pool of
 * mech records first and then lets worker threads add many players that refer to them. Both read
 * through NextSeedPlayer and ReadPlayerLine, so the same checks apply, and both stop early when
 * the storage fails.
 */
#include "server/seed_import.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>
#include <fstream>

#include "server/arena_service.h"
#include "server/packing.h"
#include "server/server_log.h"
#include "server/validation.h"

namespace server {

namespace {

constexpr int kMaxJsonDepth = 32;

}  // namespace

// Returns an empty string on success and otherwise the reason for refusal. The size check comes
// after fields are filled in, so `p` is usable only when the reason is empty.
std::string ReadPlayerLine(const std::string& line, const ItemTable& items, const Settings& settings, NewPlayer* p) {
  const auto doc = ParseJsonLimited(line, kMaxJsonDepth);
  if (!doc || !doc->is_object()) return "not a JSON object";
  const auto nickname = StringMember(*doc, "nickname");
  if (!nickname || !IsValidNickname(*nickname)) return "no valid nickname";
  std::string country;
  // A missing country, null and "" are all accepted and stored as empty.
  if (const auto it = doc->find("country"); it != doc->end() && !it->is_null()) {
    if (!it->is_string() || (!it->get<std::string>().empty() && !IsValidCountryCode(it->get<std::string>())))
      return "no valid country";
    country = it->get<std::string>();
  }
  const auto point = IntMember(*doc, "point");
  if (!point || *point < 0 || *point > settings.max_point) return "no valid point";
  const auto save = doc->find("arenaSaveData");
  if (save == doc->end() || !save->is_object()) return "no arenaSaveData object";
  std::string reason;
  if (!items.MechItemsKnown(*save, &reason)) return reason;
  p->nickname = *nickname;
  p->nickname_key = NicknameKey(*nickname);
  p->country = country;
  // Stored in the record's own field order, as the game wrote it.
  const auto ordered = nlohmann::ordered_json::parse(line, nullptr, false);
  p->snapshot = PackText(ordered["arenaSaveData"].dump());
  // The limit applies to the packed snapshot, not to the JSON text.
  if (int64_t(p->snapshot.size()) > settings.max_snapshot_bytes) return "arenaSaveData is too large";
  p->point = *point;
  return {};
}

// The next usable player of a seed file: blank lines are skipped, refused ones counted and logged
// with their line number. False at the end of the file.
static bool NextSeedPlayer(std::istream& in, const ItemTable& items, const Settings& settings, int64_t* line_number,
                    SeedImportResult* r, NewPlayer* p) {
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines count here but not in `lines`, so the logged number matches the position in the
    // file.
    ++*line_number;
    // The files are opened in binary mode, so a line with a CRLF ending still carries its '\r'.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ++r->lines;
    *p = NewPlayer{};
    const std::string why = ReadPlayerLine(line, items, settings, p);
    if (why.empty()) return true;
    ++r->rejected;
    Log(LogLevel::warn, "seed_line_rejected", {{"line", *line_number}, {"reason", why}});
  }
  return false;
}

SeedImportResult ImportSeedPlayers(Storage& storage, std::istream& in, int64_t limit, const ItemTable& items,
                                   const Settings& settings, const Clock& now_us) {
  SeedImportResult r;
  int64_t line_number = 0;
  NewPlayer p;
  // The limit is tested first, so no further line is read once enough players are made. Refused
  // lines and conflicts do not count towards it.
  while (r.made < limit && NextSeedPlayer(in, items, settings, &line_number, &r, &p)) {
    // Only the hash of the new account id goes into the record; the id itself is not kept.
    p.account_hash = HashArenaAccountId(NewArenaAccountId());
    p.sample = true;
    p.now_us = now_us();
    const StoreStatus st = storage.CreatePlayer(p, nullptr);
    if (st == StoreStatus::ok) {
      ++r.made;
    } else if (st == StoreStatus::conflict) {
      ++r.taken;
    } else {
      r.storage_failed = true;
      break;
    }
  }
  Log(LogLevel::info, "sample_players_seeded",
      {{"count", r.made}, {"name_taken", r.taken}, {"rejected", r.rejected}, {"storage_failed", r.storage_failed}});
  return r;
}

// True means that the file could be opened. A storage failure during the import shows in
// result->storage_failed.
bool ImportSeedFile(Storage& storage, const std::string& path, int64_t limit, const ItemTable& items,
                    const Settings& settings, const Clock& now_us, SeedImportResult* result, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the seed file " + path + ": " + std::strerror(errno);
    return false;
  }
  *result = ImportSeedPlayers(storage, in, limit, items, settings, now_us);
  return true;
}

}  // namespace server

namespace server {

namespace {

// The name of the pool record cut so that `number` (fixed width, so no two players share a name)
// fits in the 12 characters a nickname may have; names are ASCII from the generator.
std::string BulkNickname(const std::string& base, int64_t number, int width) {
  std::string digits = std::to_string(number);
  digits.insert(0, std::size_t(std::max<int>(0, width - int(digits.size()))), '0');
  // Keeps at least two characters of the name. "Falcon" with number 42 and width 7 gives the
  // digits 0000042, which leave room for five letters: "Falco0000042".
  const std::size_t room = std::size_t(std::max<int>(2, 12 - int(digits.size())));
  return base.substr(0, std::min(room, base.size())) + digits;
}

}  // namespace

SeedImportResult BulkSeedPlayers(Storage& storage, const std::string& path, const BulkSeedOptions& o,
                                 const ItemTable& items, const Settings& settings, const Clock& now_us,
                                 const std::function<void(int64_t)>& progress, std::string* error) {
  SeedImportResult r;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the seed file " + path + ": " + std::strerror(errno);
    r.storage_failed = true;
    return r;
  }
  // The pool: shared records, numbered after those of earlier runs.
  struct PoolEntry {
    std::string name, country;
    int64_t point = 0, ref = 0;
  };
  std::vector<PoolEntry> pool;
  // Records of an earlier run stay as they are: their players keep their mechs.
  const int64_t start_us = now_us();
  // Each second has 100,000 refs of its own and the pool holds at most 99,999, so runs started in
  // different seconds cannot overlap. Second 1000 starts at 100,000,000.
  const int64_t first_ref = (start_us / 1'000'000) * 100'000;
  int64_t line_number = 0;
  const int64_t existing = storage.RankedTotal() + 1;
  NewPlayer p;
  while (int64_t(pool.size()) < std::min<int64_t>(o.pool, 99'999) &&
         NextSeedPlayer(in, items, settings, &line_number, &r, &p)) {
    PoolEntry e{p.nickname, p.country, p.point, first_ref + int64_t(pool.size())};
    // Stored before any player is added, since the players carry just this ref.
    const StoreStatus put = storage.PutSampleSnapshot(e.ref, p.snapshot);
    if (put != StoreStatus::ok) {
      if (put == StoreStatus::conflict) {
        *error = "shared mech record " + std::to_string(e.ref) +
                 " already holds another mech (another seed started in the same second?); run again";
      }
      r.storage_failed = true;
      return r;
    }
    pool.push_back(std::move(e));
  }
  if (pool.empty()) {
    *error = "the seed file " + path + " holds no valid player";
    return r;
  }

  // Numbers continue after the players there are, so a second run adds new names.
  const int width = int(std::to_string(existing + o.count).size());
  constexpr int64_t kBlock = 20000;
  std::atomic<int64_t> next_block{0}, made{0}, taken{0};
  std::atomic<bool> failed{false};
  const auto work = [&](int job) {
    // Each job number gives its own seed, so the threads do not draw the same sequence.
    std::mt19937_64 rng(o.seed * 7919 + uint64_t(job));
    std::normal_distribution<double> jitter(0.0, 0.03);
    std::vector<SeedPlayer> batch;
    for (;;) {
      const int64_t block = next_block.fetch_add(1);
      const int64_t from = block * kBlock;
      // A failure in one thread is noticed here by the others, after they finish the block they
      // are on.
      if (from >= o.count || failed) return;
      // With a count of 50,000, block 2 covers 40,000 up to 50,000, and block 3 would start at
      // 60,000, so its thread ends.
      const int64_t to = std::min(o.count, from + kBlock);
      batch.clear();
      for (int64_t i = from; i < to; ++i) {
        const PoolEntry& e = pool[std::size_t(rng() % pool.size())];
        SeedPlayer p;
        p.nickname = BulkNickname(e.name, existing + i, width);
        p.nickname_key = NicknameKey(p.nickname);
        p.account_hash = HashArenaAccountId(NewArenaAccountId());
        p.country = e.country;
        // Spreads the points around the pool record's with a standard deviation of 3 percent: 1000
        // with a draw of 0.03 becomes 1030.
        p.point = std::clamp<int64_t>(int64_t(double(e.point) * (1.0 + jitter(rng))), 0, settings.max_point);
        // With a count of 1000 the times run from start_us - 1000 to start_us - 1. Among equal
        // points the lower number therefore ranks first.
        p.reached_at = start_us - o.count + i;  // distinct, before anyone plays on them
        p.snapshot_ref = e.ref;
        batch.push_back(std::move(p));
      }
      int64_t added = 0;
      if (storage.AddSeedPlayers(batch, &added) != StoreStatus::ok) {
        failed = true;
        return;
      }
      made += added;
      // A successful batch may add fewer players than it holds; the difference is counted as taken
      // names.
      taken += int64_t(batch.size()) - added;
      // Called from the worker threads, possibly at the same time, so the callback must allow for
      // that.
      if (progress) progress(made.load());
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < std::max(1, o.jobs); ++j) threads.emplace_back(work, j);
  // The workers use this function's locals by reference, so they must end before it returns. The
  // totals are final only after this.
  for (auto& t : threads) t.join();
  r.made = made;
  r.taken = taken;
  r.storage_failed = failed;
  // The planner would otherwise go on with the statistics of an empty table until autovacuum.
  if (r.made > 0) storage.Analyze();
  Log(LogLevel::info, "sample_players_bulk_seeded",
      {{"count", r.made}, {"name_taken", r.taken}, {"pool", int64_t(pool.size())}, {"rejected", r.rejected}});
  return r;
}

}  // namespace server
