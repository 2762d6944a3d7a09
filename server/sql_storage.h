// The queries of Storage, written once over a small connection interface that the SQLite and
// PostgreSQL implementations provide. Statements use '?' placeholders; PostgreSQL renumbers them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/storage.h"

namespace server {

using SqlParam = std::variant<std::monostate, int64_t, std::string_view, double>;  // monostate = NULL

struct SqlResult {
  std::vector<std::vector<std::optional<std::string>>> rows;  // text form of every value
  int64_t changes = 0;
};

enum class SqlStatus { ok, unique_violation, failed };

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual SqlStatus Exec(std::string_view sql, const std::vector<SqlParam>& params, SqlResult* result) = 0;
  // Several statements without parameters (schema scripts).
  virtual bool ExecScript(std::string_view sql) = 0;
};

class SqlStorage : public Storage {
 public:
  bool Migrate(std::string* error) override;
  bool Healthy() override;

  StoreStatus CreatePlayer(const NewPlayer& player, int64_t* id) override;
  std::optional<PlayerRecord> PlayerByAccount(std::string_view account_hash) override;
  std::optional<PlayerRecord> PlayerByNickname(std::string_view nickname, std::string* snapshot) override;
  std::optional<std::string> PlayerSnapshot(int64_t id) override;
  StoreStatus SetProfile(int64_t id, std::string_view country, std::string_view snapshot, int64_t now_us) override;
  StoreStatus RaisePoint(int64_t id, int64_t candidate, int64_t now_us, PlayerRecord* after,
                         int64_t at_least) override;
  StoreStatus SetBanned(std::string_view nickname, bool banned) override;
  std::vector<PlayerRecord> ListPlayers(int64_t offset, int64_t limit) override;

  bool BoardRows(int64_t since, std::vector<BoardRow>* rows, int64_t* mark) override;
  StoreStatus PutSampleSnapshot(int64_t id, std::string_view snapshot) override;
  StoreStatus AddSeedPlayers(const std::vector<SeedPlayer>& players, int64_t* added) override;
  void Analyze() override;
  std::optional<bool> TakeRateToken(std::string_view key, double burst, double per_minute, double now) override;
  void PruneRateBuckets(double older_than) override;
  std::optional<std::string> MetaValue(std::string_view name) override;
  std::optional<std::string> PutMetaValueOnce(std::string_view name, std::string_view value) override;
  StoreStatus DeleteMetaValue(std::string_view name) override;

  int64_t RankOf(const PlayerRecord& player) override;
  int64_t RankedTotal() override;
  std::vector<RankRow> RankPage(int64_t first_rank, int64_t count) override;
  std::vector<CountryRow> CountryPage(int64_t first_rank, int64_t count, int64_t top_n) override;

  std::vector<int64_t> NearCandidates(int64_t exclude_id, int64_t point, int64_t low, int64_t high,
                                      int64_t limit) override;
  std::vector<int64_t> RandomCandidates(int64_t exclude_id, const std::vector<int64_t>& skip_ids,
                                        int64_t limit) override;
  std::vector<OpponentRecord> OpponentsByIds(const std::vector<int64_t>& ids) override;
  std::vector<OpponentHead> OpponentHeadsByIds(const std::vector<int64_t>& ids) override;
  std::vector<MechText> MechTexts(const std::vector<MechKey>& keys) override;

  StoreStatus CreateUser(std::string_view email, std::string_view password_hash, int64_t now, int64_t* id) override;
  std::optional<UserRecord> UserByEmail(std::string_view email) override;
  std::optional<UserRecord> UserById(int64_t id) override;
  StoreStatus SetPassword(int64_t user_id, std::string_view password_hash) override;

  StoreStatus AddUserToken(TokenKind kind, std::string_view token_hash, int64_t user_id, int64_t expires_at) override;
  std::optional<int64_t> ConsumeUserToken(TokenKind kind, std::string_view token_hash, int64_t now) override;
  StoreStatus RevokeUserTokens(TokenKind kind, int64_t user_id, int64_t now) override;

  StoreStatus PutCloudSave(int64_t user_id, std::string_view game_data, int64_t now) override;
  std::optional<std::string> GetCloudSave(int64_t user_id) override;

 protected:
  // Runs `fn` with a connection held for this caller alone.
  virtual void WithConnection(const std::function<void(SqlConnection&)>& fn) = 0;
  // Script i brings the schema from version i to i + 1.
  virtual std::vector<std::string> MigrationScripts() const = 0;
  virtual std::string_view BeginWriteSql() const = 0;
  // Serialises concurrent migrations from several processes (inside the transaction).
  virtual std::string_view MigrationLockSql() const = 0;
  // The database's clock in microseconds, as an SQL expression: the change feed's time, so
  // that every process stamps its writes from the same clock.
  virtual std::string_view NowUsSql() const = 0;
  // Read-only statements may run on a reader connection (SQLite's pool); the default is the same.
  virtual void WithReader(const std::function<void(SqlConnection&)>& fn) { WithConnection(fn); }

 private:
  SqlStatus Run(std::string_view sql, const std::vector<SqlParam>& params, SqlResult* result = nullptr);
};

// The schema scripts with the dialect's identity column in place of "{ID}". `mech_triggers`: the
// dialect's triggers that raise players' `mech_version` with every update of their `snapshot`
// and refuse a rewrite of a sample record.
std::vector<std::string> SchemaScripts(std::string_view identity_column, std::string_view mech_triggers);

}  // namespace server
