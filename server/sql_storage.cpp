/*
 * Turns the server's storage calls into parameterised SQL meant for both SQLite and PostgreSQL,
 * and turns the text rows that come back into records. Statements go through Run, which picks a
 * reading or a general connection; Migrate and AddSeedPlayers hold one connection instead, because
 * their steps must share a transaction. Migrate has to succeed before the data methods are used,
 * since it makes their tables. Statements that add or alter players also stamp change_at, and
 * BoardRows reads that column to fetch just the rows changed since its last mark. Opponent lists
 * go in stages: candidate ids, then heads with mech keys, then the mech texts for the keys the
 * caller needs.
 */
#include "server/sql_storage.h"

#include <charconv>
#include <unordered_set>

#include "server/server_log.h"

namespace server {

namespace {

// ToPlayer reads these nine columns by position, so order and count must change together with it.
// Queries that append a column find it at index 9. The CASE yields 0 or 1 on either database,
// which ToInt can parse, where a bare boolean could come back as "t".
constexpr std::string_view kPlayerColumns =
    "id, nickname, country, point, reached_at, banned, sample, "
    "CASE WHEN snapshot IS NULL AND snapshot_ref IS NULL THEN 0 ELSE 1 END, created_at";
// A player's own mech record, or the shared sample record it was seeded with.
constexpr std::string_view kSnapshotValue =
    "COALESCE(snapshot, (SELECT s.snapshot FROM sample_snapshots s WHERE s.id = players.snapshot_ref))";
// A boolean expression for WHERE clauses. Selected as a column it differs between the databases,
// which is why BoardRows compares its text.
constexpr std::string_view kHasSnapshot = "(snapshot IS NOT NULL OR snapshot_ref IS NOT NULL)";
// Higher point first, then whoever reached it earlier, then the lower id. Ending on the unique id
// leaves no ties, so pages neither repeat nor skip a player while the data stands still. RankOf
// spells out the same order as a comparison and must be kept in step.
constexpr std::string_view kRankOrder = "point DESC, reached_at ASC, id ASC";

// NULL, text that does not start with a number, and a number too large for 64 bits all give 0,
// because from_chars leaves v alone on failure. Parsing stops at the first character that does not
// fit, so "12.5" gives 12.
int64_t ToInt(const std::optional<std::string>& text) {
  if (!text) return 0;
  int64_t v = 0;
  std::from_chars(text->data(), text->data() + text->size(), v);
  return v;
}

// NULL and an empty string become the same value here; callers that must tell them apart look at
// the optional itself.
std::string ToText(const std::optional<std::string>& text) { return text.value_or(std::string()); }

PlayerRecord ToPlayer(const std::vector<std::optional<std::string>>& row) {
  PlayerRecord p;
  p.id = ToInt(row[0]);
  p.nickname = ToText(row[1]);
  p.country = ToText(row[2]);
  p.point = ToInt(row[3]);
  p.reached_at = ToInt(row[4]);
  p.banned = ToInt(row[5]) != 0;
  p.sample = ToInt(row[6]) != 0;
  p.has_snapshot = ToInt(row[7]) != 0;
  p.created_at = ToInt(row[8]);
  return p;
}

// Expects id, email, password_hash, token_generation, created_at in that order, as both user
// queries select them.
UserRecord ToUser(const std::vector<std::optional<std::string>>& row) {
  return UserRecord{ToInt(row[0]), ToText(row[1]), ToText(row[2]), ToInt(row[3]), ToInt(row[4])};
}

// These words are stored in user_tokens.kind and matched there, so changing one would leave the
// tokens already stored under the old word unfindable.
std::string_view KindName(TokenKind kind) { return kind == TokenKind::refresh ? "refresh" : "reset"; }

// The refused and not_found results have no SQL counterpart; methods work them out from the number
// of changed or returned rows.
StoreStatus FromSql(SqlStatus s) {
  switch (s) {
    case SqlStatus::ok: return StoreStatus::ok;
    case SqlStatus::unique_violation: return StoreStatus::conflict;
    case SqlStatus::failed: return StoreStatus::failed;
  }
  return StoreStatus::failed;
}

// Placeholders(3) gives "?,?,?". For 0 the text is empty and would leave "IN ()", which PostgreSQL
// rejects, so callers return early on an empty list.
std::string Placeholders(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
  return s;
}

}  // namespace

// Each element takes the schema from one version to the next, and its position is its version
// number: element 0 makes version 1. Databases already past a step do not run it again, so a
// schema change belongs in a new element at the end, not in an edit of an old one. The two
// arguments carry what differs by database: the definition of a self-numbering id and the triggers
// guarding mech texts.
std::vector<std::string> SchemaScripts(std::string_view identity_column, std::string_view mech_triggers) {
  std::string v1 = R"(
CREATE TABLE players (
  id {ID},
  account_hash TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL UNIQUE,
  nickname_key TEXT NOT NULL UNIQUE,
  country TEXT NOT NULL DEFAULT '',
  point BIGINT NOT NULL DEFAULT 0,
  reached_at BIGINT NOT NULL,
  banned INTEGER NOT NULL DEFAULT 0,
  sample INTEGER NOT NULL DEFAULT 0,
  snapshot TEXT,
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX players_rank ON players (banned, point DESC, reached_at, id);
CREATE INDEX players_country ON players (country, point DESC);
CREATE TABLE users (
  id {ID},
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  token_generation BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE user_tokens (
  token_hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  user_id BIGINT NOT NULL REFERENCES users (id),
  expires_at BIGINT NOT NULL,
  used_at BIGINT
);
CREATE INDEX user_tokens_user ON user_tokens (user_id, kind);
CREATE TABLE cloud_saves (
  user_id BIGINT PRIMARY KEY REFERENCES users (id),
  game_data TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
)";
  // Both players and users contain the marker, hence the loop. It ends because each pass removes
  // one marker, which requires that identity_column does not contain "{ID}" itself.
  for (std::size_t at; (at = v1.find("{ID}")) != std::string::npos;) v1.replace(at, 4, identity_column);
  // The change feed of the in-memory ranking, shared sample mechs, shared rate limits and the
  // values every process must agree on.
  const std::string v2 = R"(
ALTER TABLE players ADD COLUMN change_at BIGINT NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN snapshot_ref BIGINT;
CREATE INDEX players_change ON players (change_at);
CREATE TABLE sample_snapshots (
  id BIGINT PRIMARY KEY,
  snapshot TEXT NOT NULL
);
CREATE TABLE rate_buckets (
  bucket TEXT PRIMARY KEY,
  tokens DOUBLE PRECISION NOT NULL,
  updated DOUBLE PRECISION NOT NULL
);
CREATE TABLE server_meta (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)";
  // The country ranking is the in-memory board's now: an index that every score report had to
  // update and no statement reads.
  const std::string v3 = "DROP INDEX IF EXISTS players_country;";
  // A player's own mech text has a version the database raises with every rewrite (a trigger,
  // so that a server of any build or an admin's UPDATE raises it too), and a shared sample
  // record is never rewritten (refused by a trigger): a process that keeps copies of mechs
  // tells from these alone whether its copy is still the stored text.
  const std::string v4 = "ALTER TABLE players ADD COLUMN mech_version BIGINT NOT NULL DEFAULT 0;\n" +
                         std::string(mech_triggers);
  return {v1, v2, v3, v4};
}

// The status starts as failed and is set only inside the callback, so a call that gets no
// connection to run on reports failure. A null result is allowed; the rows then land in a local
// that is dropped.
SqlStatus SqlStorage::Run(std::string_view sql, const std::vector<SqlParam>& params, SqlResult* result) {
  SqlStatus status = SqlStatus::failed;
  SqlResult local;
  const auto run = [&](SqlConnection& c) { status = c.Exec(sql, params, result ? result : &local); };
  // The test is literal: upper case, no leading space, one space after the word. Anything else,
  // such as a query starting with WITH or an INSERT with RETURNING, takes the general connection.
  if (sql.substr(0, 7) == "SELECT ") {
    WithReader(run);
  } else {
    WithConnection(run);
  }
  return status;
}

// Applies the missing schema steps in one transaction, so a failure at any step leaves the
// database at the version it had before. On false, error holds the reason and must therefore not
// be null.
bool SqlStorage::Migrate(std::string* error) {
  bool ok = false;
  WithConnection([&](SqlConnection& c) {
    SqlResult r;
    if (c.Exec(BeginWriteSql(), {}, &r) != SqlStatus::ok) {
      *error = "cannot begin the schema transaction";
      return;
    }
    // Used from here on because the transaction is open: each later exit has to roll back, or the
    // connection would go back with it still pending.
    auto fail = [&](const std::string& why) {
      c.Exec("ROLLBACK", {}, &r);
      *error = why;
    };
    // The lock must come before the version is read. Otherwise two servers starting together could
    // both read the old version and both try the same step. An empty statement means that the
    // database needs no separate lock.
    if (!MigrationLockSql().empty() && c.Exec(MigrationLockSql(), {}, &r) != SqlStatus::ok) {
      return fail("cannot lock for the schema migration");
    }
    if (!c.ExecScript("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)")) {
      return fail("cannot create schema_version");
    }
    if (c.Exec("SELECT MAX(version) FROM schema_version", {}, &r) != SqlStatus::ok || r.rows.empty()) {
      return fail("cannot read schema_version");
    }
    // MAX over an empty table still returns one row, holding NULL, which ToInt turns into 0: a new
    // database starts from the first script.
    const int64_t current = ToInt(r.rows[0][0]);
    const auto scripts = MigrationScripts();
    // A schema from a newer server is refused rather than used, as this code cannot know what the
    // later steps changed.
    if (current > int64_t(scripts.size())) {
      return fail("the database schema (version " + std::to_string(current) + ") is newer than this server");
    }
    // With version 2 stored and four scripts, v runs over 2 and 3, applying the third and fourth
    // scripts and recording versions 3 and 4.
    for (int64_t v = current; v < int64_t(scripts.size()); ++v) {
      if (!c.ExecScript(scripts[std::size_t(v)])) return fail("schema step " + std::to_string(v + 1) + " failed");
      if (c.Exec("INSERT INTO schema_version (version) VALUES (?)", {v + 1}, &r) != SqlStatus::ok) {
        return fail("cannot record schema version");
      }
      Log(LogLevel::info, "schema_migrated", {{"storage", std::string(Kind())}, {"version", v + 1}});
    }
    if (c.Exec("COMMIT", {}, &r) != SqlStatus::ok) return fail("cannot commit the schema");
    ok = true;
  });
  return ok;
}

// Starts with "SELECT ", so it exercises a reading connection; it touches no table and works
// whatever the schema version.
bool SqlStorage::Healthy() {
  SqlResult r;
  return Run("SELECT 1", {}, &r) == SqlStatus::ok && r.rows.size() == 1;
}

// A conflict means that the account hash, the nickname or the nickname key is taken, without
// saying which. The id may be null and is written only on success.
StoreStatus SqlStorage::CreatePlayer(const NewPlayer& p, int64_t* id) {
  SqlResult r;
  // An empty snapshot is stored as NULL, because the queries decide by IS NOT NULL whether a
  // player has a mech of their own.
  const SqlParam snapshot = p.snapshot.empty() ? SqlParam() : SqlParam(std::string_view(p.snapshot));
  const SqlStatus s = Run(
      "INSERT INTO players (account_hash, nickname, nickname_key, country, point, reached_at, banned, sample, "
      "snapshot, created_at, updated_at, change_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, " +
          std::string(NowUsSql()) + ") RETURNING id",
      {std::string_view(p.account_hash), std::string_view(p.nickname), std::string_view(p.nickname_key),
       std::string_view(p.country), p.point, p.now_us, int64_t(p.sample ? 1 : 0), snapshot, p.now_us, p.now_us},
      &r);
  if (s == SqlStatus::ok && !r.rows.empty() && id) *id = ToInt(r.rows[0][0]);
  return FromSql(s);
}

// No such player and a failed query both come back as nullopt, as in the other lookups that return
// an optional record.
std::optional<PlayerRecord> SqlStorage::PlayerByAccount(std::string_view account_hash) {
  SqlResult r;
  if (Run("SELECT " + std::string(kPlayerColumns) + " FROM players WHERE account_hash = ?", {account_hash}, &r) !=
          SqlStatus::ok ||
      r.rows.empty()) {
    return std::nullopt;
  }
  return ToPlayer(r.rows[0]);
}

// The mech text is selected only when the caller passes a place for it, so plain lookups avoid
// reading a large column. It is left untouched when nullopt is returned.
std::optional<PlayerRecord> SqlStorage::PlayerByNickname(std::string_view nickname, std::string* snapshot) {
  SqlResult r;
  const std::string extra = snapshot ? ", " + std::string(kSnapshotValue) : std::string();
  if (Run("SELECT " + std::string(kPlayerColumns) + extra + " FROM players WHERE nickname = ?", {nickname}, &r) !=
          SqlStatus::ok ||
      r.rows.empty()) {
    return std::nullopt;
  }
  if (snapshot) *snapshot = ToText(r.rows[0][9]);
  return ToPlayer(r.rows[0]);
}

// Also nullopt for a player who exists but has neither an own nor a shared mech.
std::optional<std::string> SqlStorage::PlayerSnapshot(int64_t id) {
  SqlResult r;
  if (Run("SELECT " + std::string(kSnapshotValue) + " FROM players WHERE id = ?", {id}, &r) != SqlStatus::ok ||
      r.rows.empty() ||
      !r.rows[0][0]) {
    return std::nullopt;
  }
  return r.rows[0][0];
}

// The snapshot goes into the player's own column, which from then on wins over a shared sample
// record; snapshot_ref stays as it was. A missing id and a banned player both give refused.
StoreStatus SqlStorage::SetProfile(int64_t id, std::string_view country, std::string_view snapshot, int64_t now_us) {
  SqlResult r;
  const SqlStatus s = Run("UPDATE players SET country = ?, snapshot = ?, updated_at = ?, change_at = " +
                              std::string(NowUsSql()) + " WHERE id = ? AND banned = 0",
                          {country, snapshot, now_us, id}, &r);
  if (s != SqlStatus::ok) return FromSql(s);
  return r.changes > 0 ? StoreStatus::ok : StoreStatus::refused;
}

// Stores the candidate only if it beats the stored point, so a point never falls through this
// method and a repeated report keeps the original reached_at. With 500 stored, 700 is written,
// while 400 or 500 changes nothing and still returns ok, with the stored values in `after`. Only
// those two fields of `after` are filled.
StoreStatus SqlStorage::RaisePoint(int64_t id, int64_t candidate, int64_t now_us, PlayerRecord* after,
                                   int64_t at_least) {
  SqlResult r;
  SqlStatus s = SqlStatus::ok;
  // The comparison sits in the WHERE clause, so the row lock decides between racing reports.
  if (candidate > at_least) {
    s = Run("UPDATE players SET point = ?, reached_at = ?, updated_at = ?, change_at = " + std::string(NowUsSql()) +
                " WHERE id = ? AND banned = 0 AND point < ? RETURNING point, reached_at",
            {candidate, now_us, now_us, id, candidate}, &r);
    if (s != SqlStatus::ok) return FromSql(s);
  }
  if (!r.rows.empty()) {
    if (after) {
      after->point = ToInt(r.rows[0][0]);
      after->reached_at = ToInt(r.rows[0][1]);
    }
    return StoreStatus::ok;
  }
  // No row was updated, which has three possible causes: no such player, a ban, or a point that is
  // already as high. This read tells them apart.
  s = Run("SELECT banned, point, reached_at FROM players WHERE id = ?", {id}, &r);
  if (s != SqlStatus::ok) return FromSql(s);
  if (r.rows.empty()) return StoreStatus::not_found;
  if (after) {
    after->point = ToInt(r.rows[0][1]);
    after->reached_at = ToInt(r.rows[0][2]);
  }
  return ToInt(r.rows[0][0]) != 0 ? StoreStatus::refused : StoreStatus::ok;
}

// The change_at stamp is what carries a ban to the in-memory ranking through BoardRows.
StoreStatus SqlStorage::SetBanned(std::string_view nickname, bool banned) {
  SqlResult r;
  const SqlStatus s = Run("UPDATE players SET banned = ?, change_at = " + std::string(NowUsSql()) + " WHERE nickname = ?",
                          {int64_t(banned ? 1 : 0), nickname}, &r);
  if (s != SqlStatus::ok) return FromSql(s);
  return r.changes > 0 ? StoreStatus::ok : StoreStatus::not_found;
}

// Banned players are included. A failed query gives an empty list, the same as an offset past the
// end.
std::vector<PlayerRecord> SqlStorage::ListPlayers(int64_t offset, int64_t limit) {
  SqlResult r;
  std::vector<PlayerRecord> out;
  if (Run("SELECT " + std::string(kPlayerColumns) + " FROM players ORDER BY id LIMIT ? OFFSET ?", {limit, offset},
          &r) == SqlStatus::ok) {
    for (const auto& row : r.rows) out.push_back(ToPlayer(row));
  }
  return out;
}

// Returns rows changed strictly after `since`, banned ones too, so that the reader can drop them.
// On failure neither rows nor mark is touched, and the same call can be repeated. The caller must
// initialise mark, as it is only ever raised: from 100, rows stamped 150 and 120 leave it at 150.
// Players from before change_at existed hold 0 until their next change, so a full load needs a
// negative `since`.
bool SqlStorage::BoardRows(int64_t since, std::vector<BoardRow>* rows, int64_t* mark) {
  SqlResult r;
  if (Run("SELECT id, nickname, country, point, reached_at, banned, " + std::string(kHasSnapshot) +
              ", change_at, account_hash FROM players WHERE change_at > ?",
          {since}, &r) != SqlStatus::ok) {
    return false;
  }
  rows->clear();
  rows->reserve(r.rows.size());
  for (const auto& row : r.rows) {
    BoardRow b;
    b.id = ToInt(row[0]);
    b.nickname = ToText(row[1]);
    b.country = ToText(row[2]);
    b.point = ToInt(row[3]);
    b.reached_at = ToInt(row[4]);
    b.banned = ToInt(row[5]) != 0;
    // PostgreSQL answers a boolean as "t" or "f", SQLite as 1 or 0.
    b.has_snapshot = row[6] && (*row[6] == "t" || *row[6] == "1");
    b.change_at = ToInt(row[7]);
    b.account_hash = ToText(row[8]);
    *mark = std::max(*mark, b.change_at);
    rows->push_back(std::move(b));
  }
  return true;
}

StoreStatus SqlStorage::PutSampleSnapshot(int64_t id, std::string_view snapshot) {
  // Every player seeded with a record shows it, and copies of it may be kept anywhere: a record
  // is never rewritten. The same record put again is fine; another one under its id is a conflict.
  SqlResult r;
  // Zero changed rows without an error means that the id exists already; the stored text is then
  // compared to choose between ok and conflict.
  const SqlStatus s =
      Run("INSERT INTO sample_snapshots (id, snapshot) VALUES (?, ?) ON CONFLICT (id) DO NOTHING", {id, snapshot}, &r);
  if (s != SqlStatus::ok || r.changes > 0) return FromSql(s);
  if (Run("SELECT snapshot FROM sample_snapshots WHERE id = ?", {id}, &r) != SqlStatus::ok || r.rows.empty()) {
    return StoreStatus::failed;
  }
  return r.rows[0][0] == snapshot ? StoreStatus::ok : StoreStatus::conflict;
}

// Adds all players in one transaction, so a failure leaves none of them and sets `added` back to
// 0. Players skipped over a name or account already in use do not count in `added`.
StoreStatus SqlStorage::AddSeedPlayers(const std::vector<SeedPlayer>& players, int64_t* added) {
  *added = 0;
  // Each row binds nine values, so a full statement carries 4500. 1200 players go as 500, 500 and
  // 200; the full-size text is built once and only the shorter last batch needs its own.
  constexpr std::size_t kBatch = 500;
  const std::string now = std::string(NowUsSql());
  const auto insert_sql = [&](std::size_t n) {
    std::string sql =
        "INSERT INTO players (account_hash, nickname, nickname_key, country, point, reached_at, banned, sample, "
        "snapshot_ref, created_at, updated_at, change_at) VALUES ";
    for (std::size_t i = 0; i < n; ++i) sql += (i ? ", (?, ?, ?, ?, ?, ?, 0, 1, ?, ?, ?, " : "(?, ?, ?, ?, ?, ?, 0, 1, ?, ?, ?, ") + now + ")";
    return sql + " ON CONFLICT DO NOTHING";  // a name in use already: that player is not made
  };
  const std::string full = insert_sql(kBatch);
  SqlStatus status = SqlStatus::ok;
  WithConnection([&](SqlConnection& c) {
    SqlResult r;
    if ((status = c.Exec(BeginWriteSql(), {}, &r)) != SqlStatus::ok) return;
    std::vector<SqlParam> params;
    for (std::size_t at = 0; at < players.size() && status == SqlStatus::ok; at += kBatch) {
      const std::size_t n = std::min(kBatch, players.size() - at);
      params.clear();
      for (std::size_t i = at; i < at + n; ++i) {
        const SeedPlayer& p = players[i];
        params.insert(params.end(), {std::string_view(p.account_hash), std::string_view(p.nickname),
                                     std::string_view(p.nickname_key), std::string_view(p.country), p.point,
                                     p.reached_at, p.snapshot_ref, p.reached_at, p.reached_at});
      }
      status = c.Exec(n == kBatch ? full : insert_sql(n), params, &r);
      *added += r.changes;
    }
    if (status == SqlStatus::ok) {
      status = c.Exec("COMMIT", {}, &r);
    } else {
      c.Exec("ROLLBACK", {}, &r);
    }
    if (status != SqlStatus::ok) *added = 0;
  });
  return FromSql(status);
}

// Refreshes the statistics the query planner works from. It changes no player, so its outcome is
// not reported.
void SqlStorage::Analyze() {
  WithConnection([](SqlConnection& c) { c.ExecScript("ANALYZE players"); });
}

std::optional<bool> SqlStorage::TakeRateToken(std::string_view key, double burst, double per_minute, double now) {
  // A new bucket is stored with burst - 1 tokens, so a burst below 1 would start it negative; it
  // is refused without a query.
  if (burst < 1) return false;
  const double per_second = per_minute / 60.0;
  // The bucket refills by the time since its last spend, up to the burst; one statement, so
  // processes racing on one bucket cannot both spend its last token.
  const std::string refill =
      "(CASE WHEN rate_buckets.tokens + (CASE WHEN excluded.updated > rate_buckets.updated THEN excluded.updated - "
      "rate_buckets.updated ELSE 0 END) * ? > ? THEN ? ELSE rate_buckets.tokens + (CASE WHEN excluded.updated > "
      "rate_buckets.updated THEN excluded.updated - rate_buckets.updated ELSE 0 END) * ? END)";
  // The refill expression has four placeholders and appears twice, so after key, burst - 1 and
  // now, the same four values are bound twice in the same order. A refused call fails the WHERE,
  // returns no row and leaves the bucket alone, so waiting time keeps adding up from the last
  // spend.
  SqlResult r;
  if (Run("INSERT INTO rate_buckets (bucket, tokens, updated) VALUES (?, ?, ?) ON CONFLICT (bucket) DO UPDATE SET "
          "tokens = " + refill + " - 1, updated = excluded.updated WHERE " + refill + " >= 1 RETURNING tokens",
          {key, burst - 1, now, per_second, burst, burst, per_second, per_second, burst, burst, per_second},
          &r) != SqlStatus::ok) {
    return std::nullopt;
  }
  return !r.rows.empty();
}

// A deleted bucket starts full again at its next use. The cutoff should therefore lie further back
// than a full refill takes: burst 10 at 5 per minute needs 120 seconds.
void SqlStorage::PruneRateBuckets(double older_than) {
  Run("DELETE FROM rate_buckets WHERE updated < ?", {older_than});
}

std::optional<std::string> SqlStorage::MetaValue(std::string_view name) {
  SqlResult r;
  if (Run("SELECT value FROM server_meta WHERE name = ?", {name}, &r) != SqlStatus::ok || r.rows.empty()) {
    return std::nullopt;
  }
  return r.rows[0][0];
}

// The first value stored under a name wins. Reading it back gives each caller the winner, so
// processes racing at startup agree even when their own value lost.
std::optional<std::string> SqlStorage::PutMetaValueOnce(std::string_view name, std::string_view value) {
  if (Run("INSERT INTO server_meta (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING", {name, value}) !=
      SqlStatus::ok) {
    return std::nullopt;
  }
  return MetaValue(name);
}

// Deleting a name that is not there is ok as well.
StoreStatus SqlStorage::DeleteMetaValue(std::string_view name) {
  return FromSql(Run("DELETE FROM server_meta WHERE name = ?", {name}));
}

// Counts the players ahead of p and adds one: three with more points and one with equal points
// reached earlier make rank 5. It compares the values in p as given, without reading them again,
// so a stale record gives a stale rank. 0 stands for a failed query, as real ranks start at 1.
int64_t SqlStorage::RankOf(const PlayerRecord& p) {
  SqlResult r;
  if (Run("SELECT COUNT(*) FROM players WHERE banned = 0 AND (point > ? OR (point = ? AND (reached_at < ? OR "
          "(reached_at = ? AND id < ?))))",
          {p.point, p.point, p.reached_at, p.reached_at, p.id}, &r) != SqlStatus::ok ||
      r.rows.empty()) {
    return 0;
  }
  return ToInt(r.rows[0][0]) + 1;
}

int64_t SqlStorage::RankedTotal() {
  SqlResult r;
  if (Run("SELECT COUNT(*) FROM players WHERE banned = 0", {}, &r) != SqlStatus::ok || r.rows.empty()) return 0;
  return ToInt(r.rows[0][0]);
}

// Ranks start at 1 while OFFSET starts at 0: first_rank 21 with count 10 skips 20 rows and numbers
// the rest 21 to 30. A first_rank below 1 would make the offset negative.
std::vector<RankRow> SqlStorage::RankPage(int64_t first_rank, int64_t count) {
  SqlResult r;
  std::vector<RankRow> out;
  if (Run("SELECT nickname, country, point FROM players WHERE banned = 0 ORDER BY " + std::string(kRankOrder) +
              " LIMIT ? OFFSET ?",
          {count, first_rank - 1}, &r) != SqlStatus::ok) {
    return out;
  }
  int64_t rank = first_rank;
  for (const auto& row : r.rows) out.push_back(RankRow{rank++, ToText(row[0]), ToText(row[1]), ToInt(row[2])});
  return out;
}

// The inner query numbers each country's players by rank order and the outer one sums those
// numbered up to top_n. With top_n 2, points of 50, 30 and 20 give 80. Players without a country
// are left out, and equal totals are ordered by country to keep pages steady.
std::vector<CountryRow> SqlStorage::CountryPage(int64_t first_rank, int64_t count, int64_t top_n) {
  SqlResult r;
  std::vector<CountryRow> out;
  if (Run("SELECT country, SUM(point) AS total FROM (SELECT country, point, ROW_NUMBER() OVER (PARTITION BY country "
          "ORDER BY " +
              std::string(kRankOrder) +
              ") AS n FROM players WHERE banned = 0 AND country <> '') best WHERE n <= ? GROUP BY country "
              "ORDER BY total DESC, country ASC LIMIT ? OFFSET ?",
          {top_n, count, first_rank - 1}, &r) != SqlStatus::ok) {
    return out;
  }
  int64_t rank = first_rank;
  for (const auto& row : r.rows) out.push_back(CountryRow{rank++, ToText(row[0]), ToInt(row[1])});
  return out;
}

// Both bounds are inclusive, and the nearest points come first: around 1000, a player at 990 comes
// before one at 1020. The id settles equal distances.
std::vector<int64_t> SqlStorage::NearCandidates(int64_t exclude_id, int64_t point, int64_t low, int64_t high,
                                                int64_t limit) {
  SqlResult r;
  std::vector<int64_t> out;
  if (Run("SELECT id FROM players WHERE banned = 0 AND " + std::string(kHasSnapshot) +
              " AND id <> ? AND point >= ? AND point <= ? ORDER BY ABS(point - ?) ASC, id ASC LIMIT ?",
          {exclude_id, low, high, point, limit}, &r) == SqlStatus::ok) {
    for (const auto& row : r.rows) out.push_back(ToInt(row[0]));
  }
  return out;
}

std::vector<int64_t> SqlStorage::RandomCandidates(int64_t exclude_id, const std::vector<int64_t>& skip_ids,
                                                  int64_t limit) {
  SqlResult r;
  std::vector<int64_t> out;
  const std::unordered_set<int64_t> skip(skip_ids.begin(), skip_ids.end());
  // Asks for as many extra rows as there are distinct ids to skip, since at most that many can be
  // dropped below. For limit 5 and 3 skipped ids it reads 8 and still has 5 left, if enough
  // players exist.
  if (Run("SELECT id FROM players WHERE banned = 0 AND " + std::string(kHasSnapshot) +
              " AND id <> ? ORDER BY random() LIMIT ?",
          {exclude_id, limit + int64_t(skip.size())}, &r) == SqlStatus::ok) {
    for (const auto& row : r.rows) {
      const int64_t id = ToInt(row[0]);
      if (!skip.count(id) && int64_t(out.size()) < limit) out.push_back(id);
    }
  }
  return out;
}

// Rows come in no set order, and ids that are unknown or have no mech are simply absent, so match
// results by player id, not by position. Bans are not filtered here; the record carries the flag.
std::vector<OpponentRecord> SqlStorage::OpponentsByIds(const std::vector<int64_t>& ids) {
  std::vector<OpponentRecord> out;
  if (ids.empty()) return out;
  std::vector<SqlParam> params(ids.begin(), ids.end());
  SqlResult r;
  if (Run("SELECT " + std::string(kPlayerColumns) + ", " + std::string(kSnapshotValue) + " FROM players WHERE " +
              std::string(kHasSnapshot) + " AND id IN (" + Placeholders(ids.size()) + ")",
          params, &r) != SqlStatus::ok) {
    return out;
  }
  out.reserve(r.rows.size());
  // ToPlayer reads only indexes 0 to 8, so the mech text at 9 can be moved out instead of copied.
  for (auto& row : r.rows) out.push_back(OpponentRecord{ToPlayer(row), std::move(row[9]).value_or(std::string())});
  return out;
}

// Gives each player with the key of the mech they show, so a caller holding copies can see which
// texts it still has to fetch with MechTexts. Order and absent ids behave as in OpponentsByIds.
std::vector<OpponentHead> SqlStorage::OpponentHeadsByIds(const std::vector<int64_t>& ids) {
  std::vector<OpponentHead> out;
  if (ids.empty()) return out;
  std::vector<SqlParam> params(ids.begin(), ids.end());
  SqlResult r;
  // Whether the mech is the player's own is read from the null bitmap: no mech text is read here.
  // A sample record never changes, so its version is always 0.
  if (Run("SELECT " + std::string(kPlayerColumns) +
              ", CASE WHEN snapshot IS NULL THEN snapshot_ref ELSE NULL END, CASE WHEN snapshot IS NULL THEN 0 ELSE "
              "mech_version END FROM players WHERE " +
              std::string(kHasSnapshot) + " AND id IN (" + Placeholders(ids.size()) + ")",
          params, &r) != SqlStatus::ok) {
    return out;
  }
  out.reserve(r.rows.size());
  for (const auto& row : r.rows) {
    OpponentHead h{ToPlayer(row), MechKey{}};
    // Column 9 is filled only when the mech is a shared one. Player 7 with an own mech at version
    // 3 gets key id 7, version 3; player 8 showing sample record 2 gets id 2, version 0, the same
    // key as others seeded with that record.
    h.mech.sample = row[9].has_value();
    h.mech.id = h.mech.sample ? ToInt(row[9]) : h.player.id;
    h.mech.version = ToInt(row[10]);
    out.push_back(std::move(h));
  }
  return out;
}

// Looks texts up by id alone; the version in a requested key is ignored. Each result carries the
// version stored with that text, read in the same row, so a mech rewritten since its key was made
// comes back under the newer version. Match results by key: own mechs precede samples, repeated
// ids give one row, and a missing record or failed query just leaves entries out.
std::vector<MechText> SqlStorage::MechTexts(const std::vector<MechKey>& keys) {
  std::vector<MechText> out;
  std::vector<SqlParam> own, sample;
  for (const MechKey& k : keys) (k.sample ? sample : own).emplace_back(k.id);
  const auto read = [&](bool from_sample, const std::vector<SqlParam>& params) {
    if (params.empty()) return;
    SqlResult r;
    const std::string sql = from_sample ? "SELECT id, 0, snapshot FROM sample_snapshots WHERE id IN ("
                                        : "SELECT id, mech_version, snapshot FROM players WHERE snapshot IS NOT NULL "
                                          "AND id IN (";
    if (Run(sql + Placeholders(params.size()) + ")", params, &r) != SqlStatus::ok) return;
    for (auto& row : r.rows) {
      out.push_back(MechText{MechKey{from_sample, ToInt(row[0]), ToInt(row[1])}, std::move(row[2]).value_or(std::string())});
    }
  };
  read(false, own);
  read(true, sample);
  return out;
}

// An email already in use gives conflict through the UNIQUE constraint, so no lookup is needed
// beforehand and racing sign-ups cannot both succeed.
StoreStatus SqlStorage::CreateUser(std::string_view email, std::string_view password_hash, int64_t now, int64_t* id) {
  SqlResult r;
  const SqlStatus s = Run(
      "INSERT INTO users (email, password_hash, token_generation, created_at) VALUES (?, ?, 0, ?) RETURNING id",
      {email, password_hash, now}, &r);
  if (s == SqlStatus::ok && !r.rows.empty() && id) *id = ToInt(r.rows[0][0]);
  return FromSql(s);
}

// The match is exact, including letter case, so the email must be passed in the form in which it
// was stored.
std::optional<UserRecord> SqlStorage::UserByEmail(std::string_view email) {
  SqlResult r;
  if (Run("SELECT id, email, password_hash, token_generation, created_at FROM users WHERE email = ?", {email}, &r) !=
          SqlStatus::ok ||
      r.rows.empty()) {
    return std::nullopt;
  }
  return ToUser(r.rows[0]);
}

std::optional<UserRecord> SqlStorage::UserById(int64_t id) {
  SqlResult r;
  if (Run("SELECT id, email, password_hash, token_generation, created_at FROM users WHERE id = ?", {id}, &r) !=
          SqlStatus::ok ||
      r.rows.empty()) {
    return std::nullopt;
  }
  return ToUser(r.rows[0]);
}

// The generation rises in the same statement as the hash, so no reader sees a new password with
// the old generation. Rows in user_tokens are not touched; RevokeUserTokens handles those.
StoreStatus SqlStorage::SetPassword(int64_t user_id, std::string_view password_hash) {
  SqlResult r;
  const SqlStatus s = Run("UPDATE users SET password_hash = ?, token_generation = token_generation + 1 WHERE id = ?",
                          {password_hash, user_id}, &r);
  if (s != SqlStatus::ok) return FromSql(s);
  return r.changes > 0 ? StoreStatus::ok : StoreStatus::not_found;
}

StoreStatus SqlStorage::AddUserToken(TokenKind kind, std::string_view token_hash, int64_t user_id,
                                     int64_t expires_at) {
  SqlResult r;
  // Spent and expired tokens of this user go first, so the table stays small.
  Run("DELETE FROM user_tokens WHERE user_id = ? AND kind = ? AND (used_at IS NOT NULL OR expires_at <= ?)",
      {user_id, KindName(kind), expires_at - 400 * 24 * 3600}, &r);
  return FromSql(Run("INSERT INTO user_tokens (token_hash, kind, user_id, expires_at, used_at) VALUES (?, ?, ?, ?, NULL)",
                     {token_hash, KindName(kind), user_id, expires_at}, &r));
}

// Checking and spending are one UPDATE, so of two requests with the same token only one gets the
// user id. Unknown, spent, expired or wrong-kind tokens and a failed query all give nullopt; a
// token whose expires_at equals now counts as expired.
std::optional<int64_t> SqlStorage::ConsumeUserToken(TokenKind kind, std::string_view token_hash, int64_t now) {
  SqlResult r;
  if (Run("UPDATE user_tokens SET used_at = ? WHERE token_hash = ? AND kind = ? AND used_at IS NULL AND "
          "expires_at > ? RETURNING user_id",
          {now, token_hash, KindName(kind), now}, &r) != SqlStatus::ok ||
      r.rows.empty()) {
    return std::nullopt;
  }
  return ToInt(r.rows[0][0]);
}

// Marks the tokens as used instead of deleting them, which makes ConsumeUserToken refuse them.
// Those spent earlier keep their original used_at, and having none to revoke is still ok.
StoreStatus SqlStorage::RevokeUserTokens(TokenKind kind, int64_t user_id, int64_t now) {
  return FromSql(Run("UPDATE user_tokens SET used_at = ? WHERE user_id = ? AND kind = ? AND used_at IS NULL",
                     {now, user_id, KindName(kind)}));
}

// One save per user: the primary key on user_id turns a second save into a replacement, and the
// last write wins whatever its timestamp.
StoreStatus SqlStorage::PutCloudSave(int64_t user_id, std::string_view game_data, int64_t now) {
  return FromSql(Run("INSERT INTO cloud_saves (user_id, game_data, updated_at) VALUES (?, ?, ?) ON CONFLICT (user_id) "
                     "DO UPDATE SET game_data = excluded.game_data, updated_at = excluded.updated_at",
                     {user_id, game_data, now}));
}

std::optional<std::string> SqlStorage::GetCloudSave(int64_t user_id) {
  SqlResult r;
  if (Run("SELECT game_data FROM cloud_saves WHERE user_id = ?", {user_id}, &r) != SqlStatus::ok || r.rows.empty()) {
    return std::nullopt;
  }
  return r.rows[0][0];
}

}  // namespace server
