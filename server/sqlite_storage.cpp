// SQLite: one file in WAL mode; one writer connection behind a mutex (SQLite serialises writers
// anyway) and a pool of read-only connections, which WAL lets read beside the writer.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/server_log.h"
#include "server/settings.h"
#include "server/sql_storage.h"

namespace server {

namespace {

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    // Statements must be finalized first, because sqlite3_close refuses to close a handle that
    // still has some.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  SqlStatus Exec(std::string_view sql, const std::vector<SqlParam>& params, SqlResult* result) override {
    result->rows.clear();
    result->changes = 0;
    sqlite3_stmt* stmt = Prepare(sql);
    if (!stmt) return SqlStatus::failed;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int index = int(i) + 1;
      if (const auto* v = std::get_if<int64_t>(&params[i])) {
        sqlite3_bind_int64(stmt, index, *v);
      } else if (const auto* d = std::get_if<double>(&params[i])) {
        sqlite3_bind_double(stmt, index, *d);
      } else if (const auto* t = std::get_if<std::string_view>(&params[i])) {
        sqlite3_bind_text64(stmt, index, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        sqlite3_bind_null(stmt, index);
      }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const int n = sqlite3_column_count(stmt);
      auto& row = result->rows.emplace_back();
      row.reserve(std::size_t(n));
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.emplace_back(std::string(text ? text : "", std::size_t(sqlite3_column_bytes(stmt, c))));
        }
      }
    }
    SqlStatus status = SqlStatus::ok;
    if (rc != SQLITE_DONE) {
      const int ext = sqlite3_extended_errcode(db_);
      if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        status = SqlStatus::unique_violation;
      } else {
        Log(LogLevel::error, "sqlite_error", {{"message", sqlite3_errmsg(db_)}, {"sql", std::string(sql)}});
        status = SqlStatus::failed;
      }
      result->rows.clear();
    } else {
      result->changes = sqlite3_changes(db_);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return status;
  }

  bool ExecScript(std::string_view sql) override {
    char* message = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      Log(LogLevel::error, "sqlite_error", {{"message", message ? message : ""}});
      sqlite3_free(message);
      return false;
    }
    return true;
  }

 private:
  // The returned statement belongs to the cache and must not be finalized by the caller.
  sqlite3_stmt* Prepare(std::string_view sql) {
    const std::string key(sql);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, key.c_str(), int(key.size()), &stmt, nullptr) != SQLITE_OK) {
      Log(LogLevel::error, "sqlite_prepare_failed", {{"message", sqlite3_errmsg(db_)}, {"sql", key}});
      return nullptr;
    }
    // Statements built from a variable list (IN (...)) are few shapes; the cache stays small.
    statements_.emplace(key, stmt);
    return stmt;
  }

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// Copies the write-ahead log back into the database file on a thread of its own. SQLite would
// do it inside a commit every thousand pages, holding the one writer for the whole copy. Here
// a passive checkpoint copies beside the writer and the readers; then, if the writer added
// frames meanwhile, a second one copies just those with the writer held, so that the
// checkpoint completes and the next commit starts the log over (under steady writes a log
// checkpointed only beside the writer would never restart, and would grow without end).
class Checkpointer {
 public:
  Checkpointer(sqlite3* db, std::mutex* writer) : db_(db), writer_(writer), thread_([this] { Run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_; })) {
      lock.unlock();
      int log = 0, copied = 0;
      int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
      if (rc == SQLITE_OK && copied < log) {
        std::lock_guard hold(*writer_);
        rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
      }
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        Log(LogLevel::warn, "sqlite_checkpoint_failed", {{"message", sqlite3_errmsg(db_)}});
      }
      lock.lock();
    }
  }

  sqlite3* db_;
  std::mutex* writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

class SqliteStorage : public SqlStorage {
 public:
  SqliteStorage(std::unique_ptr<SqliteConnection> connection, std::vector<std::unique_ptr<SqliteConnection>> readers,
                sqlite3* checkpoint_db)
      : connection_(std::move(connection)), readers_(std::move(readers)) {
    for (auto& r : readers_) idle_readers_.push_back(r.get());
    if (checkpoint_db) checkpointer_ = std::make_unique<Checkpointer>(checkpoint_db, &mutex_);
  }
  std::string_view Kind() const override { return "sqlite"; }

 protected:
  void WithConnection(const std::function<void(SqlConnection&)>& fn) override {
    std::lock_guard lock(mutex_);
    fn(*connection_);
  }
  void WithReader(const std::function<void(SqlConnection&)>& fn) override {
    if (readers_.empty()) return WithConnection(fn);
    SqliteConnection* reader = nullptr;
    {
      std::unique_lock lock(readers_mutex_);
      reader_free_.wait(lock, [&] { return !idle_readers_.empty(); });
      reader = idle_readers_.back();
      idle_readers_.pop_back();
    }
    fn(*reader);
    {
      std::lock_guard lock(readers_mutex_);
      idle_readers_.push_back(reader);
    }
    reader_free_.notify_one();
  }
  std::string_view NowUsSql() const override {
    return "CAST((julianday('now') - 2440587.5) * 86400000000.0 AS INTEGER)";
  }
  std::vector<std::string> MigrationScripts() const override {
    // The inner UPDATE leaves `snapshot` alone, so it fires nothing more.
    return SchemaScripts("INTEGER PRIMARY KEY", R"(
CREATE TRIGGER players_mech_version AFTER UPDATE OF snapshot ON players
BEGIN UPDATE players SET mech_version = mech_version + 1 WHERE id = NEW.id; END;
CREATE TRIGGER sample_snapshots_fixed BEFORE UPDATE OF snapshot ON sample_snapshots
WHEN OLD.snapshot IS NOT NEW.snapshot
BEGIN SELECT RAISE(ABORT, 'a sample mech record is never rewritten'); END;
)");
  }
  std::string_view BeginWriteSql() const override { return "BEGIN IMMEDIATE"; }
  std::string_view MigrationLockSql() const override { return {}; }

 private:
  std::mutex mutex_;
  std::unique_ptr<SqliteConnection> connection_;
  std::vector<std::unique_ptr<SqliteConnection>> readers_;
  std::vector<SqliteConnection*> idle_readers_;
  std::mutex readers_mutex_;
  std::condition_variable reader_free_;
  std::unique_ptr<Checkpointer> checkpointer_;  // last member: stops before the connections close
};

std::unique_ptr<SqliteConnection> OpenConnection(const std::string& path, int flags, int cache_mb,
                                                 std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    *error = std::string("cannot open SQLite database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  auto connection = std::make_unique<SqliteConnection>(db);
  const std::string cache = "PRAGMA cache_size=-" + std::to_string(int64_t(cache_mb) * 1024);
  if (!connection->ExecScript(cache)) {
    *error = "cannot set " + cache;
    return nullptr;
  }
  return connection;
}

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::string* error, int readers, int cache_mb) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (!parent.empty() && !EnsurePrivateDirectory(parent, error)) return nullptr;
  // The file holds e-mails and password hashes: only the server's user may read it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open database file " + path;
    return nullptr;
  }
  ::close(fd);

  auto connection = OpenConnection(path, SQLITE_OPEN_READWRITE, cache_mb, error);
  if (!connection) return nullptr;
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
    if (!connection->ExecScript(pragma)) {
      *error = std::string("cannot set ") + pragma;
      return nullptr;
    }
  }
  // Checkpoints leave the writer (above) for a connection of their own. Should that connection
  // not open, the writer keeps SQLite's own checkpoints.
  sqlite3* checkpoint_db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &checkpoint_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      !connection->ExecScript("PRAGMA wal_autocheckpoint=0")) {
    sqlite3_close(checkpoint_db);
    checkpoint_db = nullptr;
  }
  // Readers open after the writer has put the file in WAL mode.
  std::vector<std::unique_ptr<SqliteConnection>> pool;
  for (int i = 0; i < readers; ++i) {
    auto reader = OpenConnection(path, SQLITE_OPEN_READONLY, cache_mb, error);
    if (!reader) return nullptr;
    pool.push_back(std::move(reader));
  }
  return std::make_unique<SqliteStorage>(std::move(connection), std::move(pool), checkpoint_db);
}

}  // namespace server
