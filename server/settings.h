// Server settings: safe defaults, then a JSON config file, then command-line overrides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The build points this at the source tree's table; an installed server is given item_table_file.
#ifndef STEELRANK_SERVER_ITEM_TABLE
#define STEELRANK_SERVER_ITEM_TABLE "resources/Templates/zv_itemParamList.json"
#endif

namespace server {

struct Settings {
  // Network. Loopback only unless the operator opens it up.
  std::string listen_address = "127.0.0.1";
  int64_t https_port = 8443;
  int64_t http_port = 0;  // plain HTTP, off unless set (for a TLS-terminating proxy in front)
  std::string tls_cert_file;
  std::string tls_key_file;
  std::string public_base_url;  // the "server_addr" answered to clients; https, ends with '/'
  int64_t threads = 0;  // 0: sized from the machine (see EffectiveThreads)
  int64_t max_connections = 1024;             // open connections in all; more are closed at once
  int64_t max_connections_per_address = 64;   // per client address (a balancer counts as one)
  int64_t request_timeout_ms = 5000;          // total time for a request's headers and body
  int64_t keep_alive_timeout_seconds = 5;     // an idle kept-alive connection is closed after this
  int64_t keep_alive_max_count = 1000;
  int64_t read_timeout_seconds = 10;
  int64_t write_timeout_seconds = 10;
  bool trust_forwarded_for = false;  // take the client address from X-Forwarded-For (behind a proxy)

  // Storage and files.
  std::string data_dir = "server-data";
  std::string sqlite_path;        // default <data_dir>/steelrank.sqlite
  std::string postgres_conninfo;  // when set, PostgreSQL is used instead of SQLite
  int64_t postgres_pool_size = 0;  // 0: sized from the machine
  int64_t sqlite_readers = 0;      // read-only SQLite connections; 0: sized from the machine
  int64_t sqlite_cache_mb = 64;    // page cache per SQLite connection
  std::string mail_outbox_dir;  // default <data_dir>/outbox
  std::string token_secret_file;  // default <data_dir>/token-secret; made on first run
  std::string token_secret;       // config file or STEELRANK_TOKEN_SECRET only, never the command line

  // Accounts.
  int64_t id_token_ttl_seconds = 3600;
  int64_t refresh_token_ttl_seconds = 30 * 24 * 3600;
  int64_t reset_token_ttl_seconds = 3600;
  int64_t password_hash_iterations = 600000;
  double rate_sign_in_burst = 10;
  double rate_sign_in_per_minute = 5;
  double rate_create_burst = 5;
  double rate_create_per_minute = 1;
  double rate_reset_burst = 3;
  double rate_reset_per_minute = 1;

  // Limits.
  int64_t max_body_bytes = 320 * 1024;
  int64_t max_snapshot_bytes = 256 * 1024;
  int64_t max_game_data_bytes = 64999;
  int64_t max_inflated_bytes = 2 * 1024 * 1024;
  int64_t max_point = 100'000'000;

  // Arena.
  int64_t country_top_n = 10;  // a country's point is the sum of its best N players
  int64_t seed_if_empty = 0;   // sample players to import from seed_file when the arena has no player yet
  std::string seed_file;       // JSON lines written by steelrank-players
  std::string item_table_file = STEELRANK_SERVER_ITEM_TABLE;  // the game's item table (zv_itemParamList.json)
  int64_t rank_refresh_ms = 1000;  // how stale the in-memory ranking may get before a read catches up
  int64_t mech_cache_mb = 256;     // opponents' mechs kept ready for opponent lists; 0: none

  std::string log_level = "info";
  int64_t access_log_sample = 1;  // log one successful request line in N (failures always)
};

// Parses "--config FILE" and "--name=value" / "--name value" (dashes or underscores) into
// `settings`; words that are not options are returned in `positional`. Fills derived defaults.
bool LoadSettings(const std::vector<std::string>& args, Settings* settings, std::vector<std::string>* positional,
                  std::string* error);

// Checks what serving needs on top of the basic checks: certificate files, a listening port.
bool ValidateForServing(const Settings& settings, std::string* error);

// The HMAC secret for identity tokens: the configured one, or the secret file, created with
// mode 0600 on first run.
bool LoadOrCreateTokenSecret(const Settings& settings, std::string* secret, std::string* error);

// Worker counts from the settings, or from the machine's cores where they are 0.
// Cores this process may run on (its affinity mask), which size the defaults below.
int64_t UsableCores();
int64_t EffectiveThreads(const Settings& settings);
int64_t EffectivePoolSize(const Settings& settings);
int64_t EffectiveSqliteReaders(const Settings& settings);

// Creates a directory (and parents) with mode 0700 when missing.
bool EnsurePrivateDirectory(const std::string& path, std::string* error);

}  // namespace server
