#include "server/arena_service.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <unordered_map>

#include "server/crypto.h"
#include "server/packing.h"
#include "server/server_log.h"
#include "server/validation.h"

namespace server {

namespace {

// This and the next two limits are applied by clamping, so a request beyond them is answered with
// the nearest allowed value and not refused.
constexpr int64_t kMaxPageCount = 100;
constexpr int64_t kMaxFirstRank = 1'000'000'000;
constexpr int64_t kMaxEnemyCount = 50;
// Ids made here have 32 characters (24 bytes in Base64url), so longer input than this is turned
// away without hashing it.
constexpr std::size_t kMaxAccountLength = 128;

// One generator per thread, because a standard engine must not be used by several threads at once.
// It only shuffles opponents; account ids come from RandomToken.
std::mt19937_64& Rng() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return rng;
}

// A JSON string into `out`: plain printable ASCII (every generated nickname and country code) as
// it stands, anything else through the library's escaping.
void AppendJsonString(std::string& out, const std::string& s) {
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
  });
  if (!plain) {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

}  // namespace

// Returns an empty string when the random source fails, so the caller must test for that before
// hashing or storing it.
std::string NewArenaAccountId() { return RandomToken(24); }
// There is no salt: the same id must always give the same hash, since FindAccount searches by it.
std::string HashArenaAccountId(std::string_view account) { return Sha256Hex(account); }

ArenaService::ArenaService(ServiceContext context)
    : ctx_(std::move(context)),
      board_(ctx_.storage, &ctx_.settings->country_top_n, ctx_.settings->rank_refresh_ms * 1000),
      mechs_(ctx_.settings->mech_cache_mb * 1024 * 1024) {
  ready_ = board_.Load();
  if (!ready_) Log(LogLevel::error, "rank_board_unavailable");
  board_.StartFollowing(ctx_.now_us);
  Log(LogLevel::info, "rank_board_loaded", {{"players", board_.Size()}, {"ranked", board_.Total()}});
}

// Uses gmtime_r with a local tm, because gmtime shares one static buffer between threads. Zero
// gives "19700101T000000", 15 characters, which fits the buffer with its terminator.
std::string ArenaService::FormatDatetime(int64_t unix_seconds) {
  const std::time_t t = std::time_t(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y%m%dT%H%M%S", &tm);
  return buf;
}

// Takes the clock, or one more than the last value handed out if the clock has not passed it: with
// a clock of 100 and a last value of 105, the result is 106. This holds even when the clock steps
// back or two calls share a microsecond.
int64_t ArenaService::NextReachTime() {
  const int64_t now = ctx_.now_us();
  int64_t last = last_reach_.load();
  int64_t next;
  // When another thread got in first, the failed exchange reloads last, so next must be worked out
  // again inside the loop. The weak form may also fail for no reason, which the loop absorbs.
  do {
    next = std::max(now, last + 1);
  } while (!last_reach_.compare_exchange_weak(last, next));
  return next;
}

std::optional<Answer> ArenaService::Handle(std::string_view action, const nlohmann::json& request,
                                           const RequestInfo& info) {
  if (action == kServerInfoAction) return ServerInfo();
  board_.CatchUp(ctx_.now_us());
  if (action == "account_create") return AccountCreate(request, info);
  if (action == "my_info_get") return MyInfoGet(request);
  if (action == "my_info_modify") return MyInfoModify(request);
  if (action == "rank_list") return RankList(request);
  if (action == "country_rank_list") return CountryRankList(request);
  if (action == "player_info_get") return PlayerInfoGet(request);
  if (action == "battle_enemy_get") return BattleEnemyGet(request);
  if (action == "battle_end_modify") return BattleEndModify(request);
  return std::nullopt;
}

Answer ArenaService::ServerInfo() {
  return Ok({{"server_addr", ctx_.settings->public_base_url},
             {"server_status", "open"},
             {"datetime", FormatDatetime(ctx_.now_us() / 1'000'000)}});
}

std::optional<PlayerRecord> ArenaService::FindAccount(const nlohmann::json& request, Answer* failure) {
  const auto account = StringMember(request, "account");
  if (!account) {
    *failure = Fail(code::invalid_request);
    return std::nullopt;
  }
  if (account->empty() || account->size() > kMaxAccountLength) {
    *failure = Fail(code::unknown_account);
    return std::nullopt;
  }
  const std::string hash = HashArenaAccountId(*account);
  // The board holds every player it has seen with its account: no database round trip. Its
  // copy has this process's own writes at once and the others' within the refresh interval;
  // the writes below check the stored row themselves (a ban, a better score).
  if (auto known = board_.ByAccount(hash)) return known;
  auto player = ctx_.storage->PlayerByAccount(hash);
  if (!player) {
    *failure = Fail(code::unknown_account);
  } else {
    board_.Apply(*player, hash);  // made by another process since the last catch-up
  }
  return player;
}

Answer ArenaService::AccountCreate(const nlohmann::json& request, const RequestInfo& info) {
  const auto nickname = StringMember(request, "nickname");
  if (!nickname) return Fail(code::invalid_request);
  const Settings& s = *ctx_.settings;
  if (!ctx_.limiter->Allow("arena_create|" + info.client_ip, s.rate_create_burst, s.rate_create_per_minute,
                           double(ctx_.now_us()) / 1e6)) {
    Log(LogLevel::warn, "rate_limited", {{"action", "account_create"}, {"ip", info.client_ip}});
    return Fail(code::rate_limited, 429);
  }
  if (!IsValidNickname(*nickname)) return Fail(code::nickname_invalid);

  const std::string account = NewArenaAccountId();
  if (account.empty()) return Fail(code::server_error, 500);
  NewPlayer p;
  p.account_hash = HashArenaAccountId(account);
  p.nickname = *nickname;
  p.nickname_key = NicknameKey(*nickname);
  p.now_us = NextReachTime();
  int64_t id = 0;
  const StoreStatus st = ctx_.storage->CreatePlayer(p, &id);
  // A conflict is the nickname or its case-folded form: 192 random bits do not collide.
  if (st == StoreStatus::conflict) return Fail(code::nickname_taken);
  if (st != StoreStatus::ok) return Fail(code::server_error, 500);
  board_.Apply(BoardRow{id, p.nickname, "", 0, p.now_us, false, false, 0, p.account_hash});
  Log(LogLevel::info, "player_created", {{"player", id}, {"nickname", *nickname}});
  return Ok({{"account", account}, {"nickname", *nickname}});
}

Answer ArenaService::MyInfoGet(const nlohmann::json& request) {
  Answer failure;
  const auto me = FindAccount(request, &failure);
  if (!me) return failure;
  return Ok({{"nickname", me->nickname},
             {"point", me->point},
             {"ranking", board_.RankOf(*me)},
             {"rank_total", board_.Total()},
             {"is_ban", me->banned ? 1 : 0}});
}

Answer ArenaService::MyInfoModify(const nlohmann::json& request) {
  Answer failure;
  const auto me = FindAccount(request, &failure);
  if (!me) return failure;
  if (me->banned) return Fail(code::banned);

  // A device without a locale country sends none; that is stored as unknown.
  std::string country;
  if (const auto it = request.find("country_code"); it != request.end() && !it->is_null()) {
    if (!it->is_string()) return Fail(code::invalid_request);
    country = it->get<std::string>();
    if (!country.empty() && !IsValidCountryCode(country)) return Fail(code::invalid_request);
  }
  const auto snapshot = StringMember(request, "save_data");
  if (!snapshot || snapshot->empty() || int64_t(snapshot->size()) > ctx_.settings->max_snapshot_bytes ||
      !IsPackedMechSnapshot(*snapshot, std::size_t(ctx_.settings->max_inflated_bytes))) {
    return Fail(code::invalid_request);
  }
  // The game ships with the same table: an item it does not know cannot be built in anyone's battle.
  if (ctx_.items) {
    const auto text = UnpackText(*snapshot, std::size_t(ctx_.settings->max_inflated_bytes));
    const auto record = text ? ParseJsonLimited(*text, 32) : std::nullopt;
    std::string reason;
    if (!record || !ctx_.items->MechItemsKnown(*record, &reason)) {
      Log(LogLevel::info, "snapshot_refused", {{"player", me->id}, {"reason", reason}});
      return Fail(code::invalid_request);
    }
  }
  const StoreStatus st = ctx_.storage->SetProfile(me->id, country, *snapshot, ctx_.now_us());
  if (st == StoreStatus::refused) return Fail(code::banned);
  if (st != StoreStatus::ok) return Fail(code::server_error, 500);
  PlayerRecord now = *me;
  now.country = country;
  now.has_snapshot = true;
  board_.Apply(now);
  return Ok();
}

Answer ArenaService::RankList(const nlohmann::json& request) {
  const auto first = IntMember(request, "first_rank");
  const auto count = IntMember(request, "count");
  if (!first || !count) return Fail(code::invalid_request);
  const int64_t first_rank = std::clamp<int64_t>(*first, 1, kMaxFirstRank);
  const int64_t n = std::clamp<int64_t>(*count, 0, kMaxPageCount);
  // The page is written out directly: it is asked for often, and the generic writer made it cost
  // three times the trivial endpoint.
  std::string wire;
  wire.reserve(static_cast<std::size_t>(n) * 48 + 32);
  wire += R"({"error":"0","rank_list":[)";
  if (n > 0) {
    bool first = true;
    for (const RankRow& r : board_.Page(first_rank, n)) {
      if (!first) wire += ',';
      first = false;
      wire += '[';
      wire += std::to_string(r.rank);
      wire += ',';
      AppendJsonString(wire, r.nickname);
      wire += ',';
      AppendJsonString(wire, r.country);
      wire += ',';
      wire += std::to_string(r.point);
      wire += ']';
    }
  }
  wire += "]}";
  Answer answer = Ok();
  answer.wire = std::move(wire);
  return answer;
}

Answer ArenaService::CountryRankList(const nlohmann::json& request) {
  const auto first = IntMember(request, "first_rank");
  const auto count = IntMember(request, "count");
  if (!first || !count) return Fail(code::invalid_request);
  const int64_t first_rank = std::clamp<int64_t>(*first, 1, kMaxFirstRank);
  const int64_t n = std::clamp<int64_t>(*count, 0, kMaxPageCount);
  nlohmann::json rows = nlohmann::json::array();
  if (n > 0) {
    for (const CountryRow& r : board_.CountryPage(first_rank, n)) {
      rows.push_back({r.rank, r.country, r.point});
    }
  }
  return Ok({{"rank_list", std::move(rows)}});
}

Answer ArenaService::PlayerInfoGet(const nlohmann::json& request) {
  const auto nickname = StringMember(request, "nickname");
  if (!nickname) return Fail(code::invalid_request);
  std::string snapshot;
  const auto player = ctx_.storage->PlayerByNickname(*nickname, &snapshot);
  if (!player || player->banned || !player->has_snapshot || snapshot.empty()) return Fail(code::not_found);
  board_.Apply(*player);
  return Ok({{"nickname", player->nickname},
             {"country_code", player->country},
             {"point", player->point},
             {"ranking", board_.RankOf(*player)},
             {"save_data", std::move(snapshot)}});
}

Answer ArenaService::BattleEnemyGet(const nlohmann::json& request) {
  Answer failure;
  const auto me = FindAccount(request, &failure);
  if (!me) return failure;
  const auto wanted = IntMember(request, "enemy_count");
  if (!wanted) return Fail(code::invalid_request);
  const int64_t k = std::clamp<int64_t>(*wanted, 0, kMaxEnemyCount);

  std::vector<int64_t> picked;
  if (k > 0) {
    // Players near my points first: a window of a fifth of my points (at least 500) each way,
    // the 2k nearest of them, k drawn at random so that battles vary; then fill from anyone.
    const int64_t window = std::max<int64_t>(500, me->point / 5);
    picked = board_.Nearest(me->id, me->point, me->point - window, me->point + window, 2 * k);
    std::shuffle(picked.begin(), picked.end(), Rng());
    if (int64_t(picked.size()) > k) picked.resize(std::size_t(k));
    if (int64_t(picked.size()) < k) {
      for (int64_t id : board_.RandomOthers(me->id, picked, k - int64_t(picked.size()), Rng())) {
        picked.push_back(id);
      }
    }
  }
  // The players come with their mechs' keys and versions but not the texts: those are taken
  // from the cache when its copy is as new, and only the others are read.
  const std::vector<OpponentHead> heads = ctx_.storage->OpponentHeadsByIds(picked);
  std::unordered_map<int64_t, std::size_t> found;  // id -> index in heads
  std::vector<std::shared_ptr<const std::string>> mechs(heads.size());
  std::vector<MechKey> missing;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    found.emplace(heads[i].player.id, i);
    if (heads[i].player.banned) continue;
    mechs[i] = mechs_.Find(heads[i].mech);
    if (!mechs[i]) missing.push_back(heads[i].mech);
  }
  if (!missing.empty()) {
    for (MechText& m : ctx_.storage->MechTexts(missing)) {
      auto text = std::make_shared<const std::string>(MechJson(m.text));
      mechs_.Put(m.key, text);
      // Read after the pick, so at least as new as the version it saw.
      for (std::size_t i = 0; i < heads.size(); ++i) {
        if (!mechs[i] && heads[i].mech.sample == m.key.sample && heads[i].mech.id == m.key.id) mechs[i] = text;
      }
    }
  }

  // The answer is mostly the packed mechs (49 of a few kilobytes): they are Base64, which JSON
  // takes as it stands, so the text is written here, once, rather than built as a JSON value
  // and escaped byte by byte.
  std::size_t size = 64;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    size += (mechs[i] ? mechs[i]->size() : 0) + heads[i].player.nickname.size() + 64;
  }
  std::string wire;
  wire.reserve(size);
  wire += R"({"error":"0","enemy_list":[)";
  bool first = true;
  for (int64_t id : picked) {
    const auto it = found.find(id);
    // Left out as well: an opponent whose mech could not be read (a failed read, or a record
    // gone between the two reads), rather than sent without one.
    if (it == found.end() || heads[it->second].player.banned || !mechs[it->second]) continue;
    const PlayerRecord& p = heads[it->second].player;
    board_.Apply(p);
    const int64_t rank = board_.RankOf(p);
    if (!first) wire += ',';
    first = false;
    wire += '[';
    AppendJsonString(wire, p.nickname);
    wire += ',';
    AppendJsonString(wire, p.country);
    wire += ',';
    wire += std::to_string(rank);
    wire += ',';
    wire += *mechs[it->second];
    wire += ',';
    wire += std::to_string(p.point);
    wire += ']';
  }
  wire += "]}";
  Answer answer = Ok();
  answer.wire = std::move(wire);
  return answer;
}

Answer ArenaService::BattleEndModify(const nlohmann::json& request) {
  Answer failure;
  const auto me = FindAccount(request, &failure);
  if (!me) return failure;
  if (me->banned) return Fail(code::banned);
  const auto final_point = IntMember(request, "final_point");
  if (!final_point) return Fail(code::invalid_request);
  if (*final_point < 0 || *final_point > ctx_.settings->max_point) {
    Log(LogLevel::warn, "score_refused", {{"player", me->id}, {"final_point", *final_point}});
    return Fail(code::invalid_request);
  }
  // The stored best is the old point; the client's "old_point" and "diff_point" are only its claim.
  if (const auto old_point = IntMember(request, "old_point"); old_point && *old_point != me->point) {
    Log(LogLevel::debug, "old_point_mismatch", {{"player", me->id}, {"claimed", *old_point}, {"stored", me->point}});
  }
  PlayerRecord now = *me;
  // The board's point can only lag the stored one: a score not above it is no new best.
  const StoreStatus st = ctx_.storage->RaisePoint(me->id, *final_point, NextReachTime(), &now, me->point);
  if (st == StoreStatus::refused) return Fail(code::banned);
  if (st == StoreStatus::not_found) return Fail(code::unknown_account);
  if (st != StoreStatus::ok) return Fail(code::server_error, 500);
  board_.Apply(now);
  return Ok({{"ranking", board_.RankOf(now)}, {"point", now.point}});
}

}  // namespace server
