#include "server/seed_import.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "server/arena_service.h"
#include "server/packing.h"
#include "server/server_log.h"
#include "server/validation.h"

namespace server {

namespace {

constexpr int kMaxJsonDepth = 32;

// Why a line is no player, or empty when it is one; fills `p` from it.
std::string ReadPlayerLine(const std::string& line, const ItemTable& items, const Settings& settings, NewPlayer* p) {
  const auto doc = ParseJsonLimited(line, kMaxJsonDepth);
  if (!doc || !doc->is_object()) return "not a JSON object";
  const auto nickname = StringMember(*doc, "nickname");
  if (!nickname || !IsValidNickname(*nickname)) return "no valid nickname";
  std::string country;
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
  if (int64_t(p->snapshot.size()) > settings.max_snapshot_bytes) return "arenaSaveData is too large";
  p->point = *point;
  return {};
}

}  // namespace

SeedImportResult ImportSeedPlayers(Storage& storage, std::istream& in, int64_t limit, const ItemTable& items,
                                   const Settings& settings, const Clock& now_us) {
  SeedImportResult r;
  std::string line;
  int64_t line_number = 0;
  while (r.made < limit && std::getline(in, line)) {
    ++line_number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ++r.lines;
    NewPlayer p;
    const std::string why = ReadPlayerLine(line, items, settings, &p);
    if (!why.empty()) {
      ++r.rejected;
      Log(LogLevel::warn, "seed_line_rejected", {{"line", line_number}, {"reason", why}});
      continue;
    }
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
