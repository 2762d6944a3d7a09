// PostgreSQL through libpq: a small pool of connections shared by the request threads, so that
// several server processes can serve one database.
#include <libpq-fe.h>

#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "server/server_log.h"
#include "server/sql_storage.h"

namespace server {

namespace {

// '?' placeholders to libpq's $1, $2, ... (outside quoted literals).
std::string Renumber(std::string_view sql) {
  // A doubled quote inside a literal flips the flag twice and so leaves it as it was. For example
  // "a = ? AND b = 'x?' AND c = ?" becomes "a = $1 AND b = 'x?' AND c = $2".
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// One libpq session together with the names of the statements prepared in it. It has no lock of
// its own: the pool lends it to one caller at a time. It owns the PGconn and closes it in the
// destructor.
class PgConnection : public SqlConnection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { PQfinish(conn_); }

  // Prepares the text on first use, sends the parameters as text in the order of their
  // placeholders and lets Collect fill the result. The result is emptied first, so a failed call
  // leaves no rows of an earlier one behind.
  SqlStatus Exec(std::string_view sql, const std::vector<SqlParam>& params, SqlResult* result) override {
    result->rows.clear();
    result->changes = 0;
    const std::string* name = Prepare(sql);
    if (!name) return SqlStatus::failed;
    // Holds the texts that `values` points into. It gets its full size here because growing it
    // later could move short strings and leave those pointers dangling.
    std::vector<std::string> storage(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* v = std::get_if<int64_t>(&params[i])) {
        storage[i] = std::to_string(*v);
      } else if (const auto* d = std::get_if<double>(&params[i])) {
        char buf[64];
        // Gives the shortest text that reads back as the same double, whatever the locale.
        const auto end = std::to_chars(buf, buf + sizeof(buf), *d).ptr;
        storage[i].assign(buf, end);
      } else if (const auto* t = std::get_if<std::string_view>(&params[i])) {
        storage[i] = std::string(*t);
      } else {
        // The pointer stays null, which libpq sends as SQL NULL. An empty text still gets a
        // pointer to "", so the two remain distinct.
        continue;  // NULL
      }
      values[i] = storage[i].c_str();
      lengths[i] = int(storage[i].size());
    }
    PGresult* res =
        PQexecPrepared(conn_, name->c_str(), int(params.size()), values.data(), lengths.data(), nullptr, 0);
    const SqlStatus status = Collect(res, std::string(sql), result);
    PQclear(res);
    return status;
  }

  // PQexec takes several statements separated by semicolons, which a prepared statement cannot.
  // Without transaction commands in the text they run as one transaction, so an error undoes the
  // whole script.
  bool ExecScript(std::string_view sql) override {
    const std::string text(sql);
    PGresult* res = PQexec(conn_, text.c_str());
    SqlResult ignored;
    const bool ok = Collect(res, "(script)", &ignored) == SqlStatus::ok;
    PQclear(res);
    return ok;
  }

  // Called when a lease ends: a broken connection is reset, an open transaction rolled back.
  void Recycle() {
    // The broken session is dealt with first, since a rollback could not reach the server through
    // it. If the reset fails too, the connection still goes back to the pool and the end of its
    // next lease tries again.
    if (PQstatus(conn_) == CONNECTION_BAD) {
      PQreset(conn_);
      prepared_.clear();  // a new session knows none of them
      if (PQstatus(conn_) == CONNECTION_OK) Configure(conn_);
      return;
    }
    // Covers a transaction left open as well as one that has failed. Otherwise the next borrower's
    // statements would run inside it.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      PGresult* res = PQexec(conn_, "ROLLBACK");
      PQclear(res);
    }
  }

 private:
  // Turns a libpq result into rows, a change count and a status. The caller keeps ownership of
  // `res` and clears it. A null `res` counts as a failure, and the message is then taken from the
  // connection.
  SqlStatus Collect(PGresult* res, const std::string& sql, SqlResult* result) {
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
      const int rows = PQntuples(res), cols = PQnfields(res);
      for (int r = 0; r < rows; ++r) {
        auto& row = result->rows.emplace_back();
        row.reserve(std::size_t(cols));
        for (int c = 0; c < cols; ++c) {
          // Must be asked before the value is read: PQgetvalue returns an empty string for NULL as
          // well.
          if (PQgetisnull(res, r, c)) {
            row.emplace_back(std::nullopt);
          } else {
            row.emplace_back(std::string(PQgetvalue(res, r, c), std::size_t(PQgetlength(res, r, c))));
          }
        }
      }
      // The count comes as text, "3" after an update of three rows, and is empty for commands such
      // as BEGIN, which then report 0.
      const char* changed = PQcmdTuples(res);
      result->changes = changed && *changed ? std::atoll(changed) : 0;
      return SqlStatus::ok;
    }
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // Returned without a log entry, so the caller can treat a duplicate key as an ordinary
    // outcome.
    if (state && std::string_view(state) == "23505") return SqlStatus::unique_violation;
    Log(LogLevel::error, "postgres_error",
        {{"message", res ? PQresultErrorMessage(res) : PQerrorMessage(conn_)}, {"sql", sql}});
    return SqlStatus::failed;
  }

  // Every statement is planned once per connection (the queries are a fixed set of texts).
  const std::string* Prepare(std::string_view sql) {
    // The returned pointer leads into prepared_. It survives later insertions, as the map's nodes
    // do not move, but not the clear in Recycle.
    const std::string key(sql);
    if (auto it = prepared_.find(key); it != prepared_.end()) return &it->second;
    std::string name = "q";  // in two steps: g++ 12 warns falsely (-Wrestrict) on "q" + to_string
    // Names run q1, q2 and so on. Entries leave the map only when the session is replaced, so a
    // name is not used twice within one session. A failed prepare adds no entry and its number is
    // used again.
    name += std::to_string(prepared_.size() + 1);
    // With no parameter types given, the server infers them from where $1, $2 and so on stand in
    // the statement.
    PGresult* res = PQprepare(conn_, name.c_str(), Renumber(sql).c_str(), 0, nullptr);
    SqlResult ignored;
    const bool ok = Collect(res, key, &ignored) == SqlStatus::ok;
    PQclear(res);
    if (!ok) return nullptr;
    return &prepared_.emplace(key, name).first->second;
  }

 public:
  // Session settings of a request connection: one query is one process (parallel workers cost
  // more to start than these index lookups take), and quiet notices.
  static void Configure(PGconn* conn) {
    // SET lasts as long as the session, so this is needed after a reset as well as after the first
    // connect.
    PGresult* res = PQexec(conn, "SET client_min_messages TO warning; SET max_parallel_workers_per_gather TO 0");
    PQclear(res);
  }

 private:
  PGconn* conn_;
  std::unordered_map<std::string, std::string> prepared_;
};

class PostgresStorage : public SqlStorage {
 public:
  explicit PostgresStorage(std::vector<std::unique_ptr<PgConnection>> pool) : all_(std::move(pool)) {
    for (auto& c : all_) idle_.push_back(c.get());
  }
  std::string_view Kind() const override { return "postgresql"; }

 protected:
  // Blocks without a time limit until a connection is idle. `fn` runs outside the lock, so
  // borrowers work in parallel. A nested call would need a second connection, and in a pool of one
  // it would wait forever.
  void WithConnection(const std::function<void(SqlConnection&)>& fn) override {
    PgConnection* conn = nullptr;
    {
      std::unique_lock lock(mutex_);
      available_.wait(lock, [&] { return !idle_.empty(); });
      conn = idle_.back();
      idle_.pop_back();
    }
    fn(*conn);
    // Done before the connection becomes idle again, and outside the lock because it may take a
    // round trip to the server.
    conn->Recycle();
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(conn);
    }
    available_.notify_one();
  }
  std::vector<std::string> MigrationScripts() const override {
    // The first trigger fires when an UPDATE names the snapshot column, even if the value stays
    // the same. The second has a WHEN clause, so writing an identical sample snapshot passes and a
    // different one raises.
    return SchemaScripts("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", R"(
CREATE FUNCTION raise_mech_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.mech_version := OLD.mech_version + 1;
  RETURN NEW;
END $$;
CREATE TRIGGER players_mech_version BEFORE UPDATE OF snapshot ON players
  FOR EACH ROW EXECUTE FUNCTION raise_mech_version();
CREATE FUNCTION refuse_sample_rewrite() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'a sample mech record is never rewritten';
END $$;
CREATE TRIGGER sample_snapshots_fixed BEFORE UPDATE OF snapshot ON sample_snapshots
  FOR EACH ROW WHEN (OLD.snapshot IS DISTINCT FROM NEW.snapshot) EXECUTE FUNCTION refuse_sample_rewrite();
)");
  }
  std::string_view BeginWriteSql() const override { return "BEGIN"; }
  // A transaction-scoped advisory lock: one process migrates, the others wait and then see it done.
  std::string_view MigrationLockSql() const override { return "SELECT pg_advisory_xact_lock(7301001)"; }
  // clock_timestamp() moves on during a transaction, while now() would stay at its start.
  std::string_view NowUsSql() const override { return "(EXTRACT(EPOCH FROM clock_timestamp()) * 1000000)::BIGINT"; }

 private:
  std::vector<std::unique_ptr<PgConnection>> all_;
  std::vector<PgConnection*> idle_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace

// Opens the whole pool up front. The first failure sets `error` and returns null, and the
// connections already made are closed as `pool` goes out of scope.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, int pool_size, std::string* error) {
  std::vector<std::unique_ptr<PgConnection>> pool;
  for (int i = 0; i < pool_size; ++i) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
      // libpq's message names host and user but never the password.
      *error = std::string("cannot connect to PostgreSQL: ") + (conn ? PQerrorMessage(conn) : "out of memory");
      // Needed for a failed connection too, as libpq still allocated it. The message belongs to
      // `conn`, so it is copied before this.
      PQfinish(conn);
      return nullptr;
    }
    PgConnection::Configure(conn);
    pool.push_back(std::make_unique<PgConnection>(conn));
  }
  return std::make_unique<PostgresStorage>(std::move(pool));
}

}  // namespace server
