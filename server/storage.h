// The server's storage, one interface over SQLite and PostgreSQL. Every query is parameterised;
// arena account ids never reach storage, only their SHA-256.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

enum class StoreStatus { ok, not_found, conflict, refused, failed };

struct PlayerRecord {
  int64_t id = 0;
  std::string nickname;
  std::string country;
  int64_t point = 0;
  int64_t reached_at = 0;  // when the point was last raised (microseconds); earlier wins a tie
  bool banned = false;
  bool sample = false;
  bool has_snapshot = false;
  int64_t created_at = 0;
};

struct NewPlayer {
  std::string account_hash;
  std::string nickname;
  std::string nickname_key;  // case-folded nickname; unique
  std::string country;
  std::string snapshot;  // empty: none yet
  int64_t point = 0;
  bool sample = false;
  int64_t now_us = 0;
};

struct RankRow {
  int64_t rank = 0;
  std::string nickname;
  std::string country;
  int64_t point = 0;
};

struct CountryRow {
  int64_t rank = 0;
  std::string country;
  int64_t point = 0;
};

// What the in-memory ranking keeps of a player, with the time of the row's last change.
struct BoardRow {
  int64_t id = 0;
  std::string nickname;
  std::string country;
  int64_t point = 0;
  int64_t reached_at = 0;
  bool banned = false;
  bool has_snapshot = false;
  int64_t change_at = 0;
  std::string account_hash;  // empty when the reader does not know it
};

// A player made by the bulk seed: its mech is one of the shared sample records.
struct SeedPlayer {
  std::string account_hash;
  std::string nickname;
  std::string nickname_key;
  std::string country;
  int64_t point = 0;
  int64_t reached_at = 0;
  int64_t snapshot_ref = 0;
};

struct OpponentRecord {
  PlayerRecord player;
  std::string snapshot;
};

// Where an opponent's mech text is stored (his own record, or the shared sample record he was
// seeded with) and that text's version: the database raises a player's with every rewrite, and
// a sample record is never rewritten (always 0).
struct MechKey {
  bool sample = false;
  int64_t id = 0;  // the player's id, or the sample record's
  int64_t version = 0;
};

struct OpponentHead {
  PlayerRecord player;
  MechKey mech;
};

struct MechText {
  MechKey key;  // with the version of `text`
  std::string text;
};

struct UserRecord {
  int64_t id = 0;
  std::string email;
  std::string password_hash;
  int64_t token_generation = 0;
  int64_t created_at = 0;
};

enum class TokenKind { password_reset, refresh };

class Storage {
 public:
  virtual ~Storage() = default;

  virtual std::string_view Kind() const = 0;
  // Creates or upgrades the schema; safe to call from several processes at once.
  virtual bool Migrate(std::string* error) = 0;
  virtual bool Healthy() = 0;

  // Arena players. A write to a banned player is refused.
  virtual StoreStatus CreatePlayer(const NewPlayer& player, int64_t* id) = 0;
  virtual std::optional<PlayerRecord> PlayerByAccount(std::string_view account_hash) = 0;
  // With `snapshot`, the mech record comes along in the same query (empty when there is none).
  virtual std::optional<PlayerRecord> PlayerByNickname(std::string_view nickname, std::string* snapshot = nullptr) = 0;
  virtual std::optional<std::string> PlayerSnapshot(int64_t id) = 0;
  virtual StoreStatus SetProfile(int64_t id, std::string_view country, std::string_view snapshot, int64_t now_us) = 0;
  // point = max(point, candidate), in one statement so that concurrent reports never lose one.
  // `after`, when given, receives the stored point and reach time after the statement.
  // `at_least`: a point the stored one is known to have reached (a copy that can only lag, as
  // points only rise); a candidate not above it cannot be a new best and is only read back.
  virtual StoreStatus RaisePoint(int64_t id, int64_t candidate, int64_t now_us, PlayerRecord* after = nullptr,
                                 int64_t at_least = -1) = 0;
  virtual StoreStatus SetBanned(std::string_view nickname, bool banned) = 0;
  virtual std::vector<PlayerRecord> ListPlayers(int64_t offset, int64_t limit) = 0;

  // Rows changed after `since` (every row for INT64_MIN); `mark` receives the highest change time.
  virtual bool BoardRows(int64_t since, std::vector<BoardRow>* rows, int64_t* mark) = 0;

  // Bulk seeding: shared mech records, then many players in one transaction per call. A sample
  // record is never rewritten: the same text again is ok, another one under its id a conflict.
  virtual StoreStatus PutSampleSnapshot(int64_t id, std::string_view snapshot) = 0;
  virtual StoreStatus AddSeedPlayers(const std::vector<SeedPlayer>& players, int64_t* added) = 0;
  // Fresh planner statistics after a bulk load.
  virtual void Analyze() = 0;

  // A token bucket shared by every process on the database: true when `key` may spend one.
  virtual std::optional<bool> TakeRateToken(std::string_view key, double burst, double per_minute, double now) = 0;
  virtual void PruneRateBuckets(double older_than) = 0;
  // Small named values shared by the processes (the token secret's fingerprint).
  virtual std::optional<std::string> MetaValue(std::string_view name) = 0;
  // Stores `value` unless a value is there already; answers the stored one.
  virtual std::optional<std::string> PutMetaValueOnce(std::string_view name, std::string_view value) = 0;
  virtual StoreStatus DeleteMetaValue(std::string_view name) = 0;

  // Reference queries of the ranking (admin and tests): the board answers the requests.
  // Ranking over players that are not banned: point descending, then earlier reach, then id.
  virtual int64_t RankOf(const PlayerRecord& player) = 0;
  virtual int64_t RankedTotal() = 0;
  virtual std::vector<RankRow> RankPage(int64_t first_rank, int64_t count) = 0;
  // A country's point is the sum of the points of its best `top_n` players.
  virtual std::vector<CountryRow> CountryPage(int64_t first_rank, int64_t count, int64_t top_n) = 0;

  // Opponent candidates: not banned, with a snapshot, not `exclude_id`. Near: point within
  // [low, high], nearest first. Random: any, in random order, leaving out `skip_ids`.
  virtual std::vector<int64_t> NearCandidates(int64_t exclude_id, int64_t point, int64_t low, int64_t high,
                                              int64_t limit) = 0;
  virtual std::vector<int64_t> RandomCandidates(int64_t exclude_id, const std::vector<int64_t>& skip_ids,
                                                int64_t limit) = 0;
  virtual std::vector<OpponentRecord> OpponentsByIds(const std::vector<int64_t>& ids) = 0;
  // The same players without their mechs' texts, each with his mech's key and version; then
  // the texts of some mechs, as stored now (a key whose record is gone is left out).
  virtual std::vector<OpponentHead> OpponentHeadsByIds(const std::vector<int64_t>& ids) = 0;
  virtual std::vector<MechText> MechTexts(const std::vector<MechKey>& keys) = 0;

  // Cloud accounts. E-mails arrive normalised (trimmed, lower case).
  virtual StoreStatus CreateUser(std::string_view email, std::string_view password_hash, int64_t now, int64_t* id) = 0;
  virtual std::optional<UserRecord> UserByEmail(std::string_view email) = 0;
  virtual std::optional<UserRecord> UserById(int64_t id) = 0;
  // Sets the hash and bumps the token generation, voiding every identity token issued before.
  virtual StoreStatus SetPassword(int64_t user_id, std::string_view password_hash) = 0;

  // Single-use tokens; only their hash is stored.
  virtual StoreStatus AddUserToken(TokenKind kind, std::string_view token_hash, int64_t user_id,
                                   int64_t expires_at) = 0;
  // Marks the token used and answers its user, once, while it has not expired.
  virtual std::optional<int64_t> ConsumeUserToken(TokenKind kind, std::string_view token_hash, int64_t now) = 0;
  virtual StoreStatus RevokeUserTokens(TokenKind kind, int64_t user_id, int64_t now) = 0;

  virtual StoreStatus PutCloudSave(int64_t user_id, std::string_view game_data, int64_t now) = 0;
  virtual std::optional<std::string> GetCloudSave(int64_t user_id) = 0;
};

// SQLite in one file (WAL). Nullptr with `error` set when the file cannot be opened.
// `readers` read-only connections serve the SELECTs beside the one writer; each connection
// keeps a page cache of `cache_mb`.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string* error, int readers = 4,
                                           int cache_mb = 64);
// PostgreSQL through libpq with a pool of `pool_size` connections.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, int pool_size, std::string* error);

}  // namespace server
