/*
 * Fills a Settings value from the config file, the command line and the environment, checks it,
 * and works out thread counts, pool sizes and the token secret from it. One table ties the setting
 * names to their members, and both the text and the JSON setter dispatch on the member's type.
 * Later sources win: file, command line, then the environment for two secrets; paths still empty
 * are derived last. LoadSettings must run before the other public functions, since they rely on
 * its derived paths and checked ranges.
 */
#include "server/settings.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include <nlohmann/json.hpp>

#include "server/crypto.h"
#include "server/server_log.h"

namespace server {

namespace {

using Member = std::variant<std::string Settings::*, int64_t Settings::*, double Settings::*, bool Settings::*>;

// One row of the table. The type of the member pointer decides how a value is parsed and checked,
// so a new setting of an existing type needs no parsing code.
struct Field {
  const char* name;
  Member member;
  // False for settings that hold a secret: command lines can be seen in the process list, so
  // LoadSettings refuses them there.
  bool command_line = true;
};

// Built once on first use and never changed, so the pointers that FindField hands out stay valid
// until the process ends.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {"listen_address", &Settings::listen_address},
      {"https_port", &Settings::https_port},
      {"http_port", &Settings::http_port},
      {"tls_cert_file", &Settings::tls_cert_file},
      {"tls_key_file", &Settings::tls_key_file},
      {"public_base_url", &Settings::public_base_url},
      {"threads", &Settings::threads},
      {"keep_alive_max_count", &Settings::keep_alive_max_count},
      {"max_connections", &Settings::max_connections},
      {"max_connections_per_address", &Settings::max_connections_per_address},
      {"request_timeout_ms", &Settings::request_timeout_ms},
      {"keep_alive_timeout_seconds", &Settings::keep_alive_timeout_seconds},
      {"read_timeout_seconds", &Settings::read_timeout_seconds},
      {"write_timeout_seconds", &Settings::write_timeout_seconds},
      {"trust_forwarded_for", &Settings::trust_forwarded_for},
      {"data_dir", &Settings::data_dir},
      {"sqlite_path", &Settings::sqlite_path},
      {"postgres_conninfo", &Settings::postgres_conninfo, false},
      {"postgres_pool_size", &Settings::postgres_pool_size},
      {"sqlite_readers", &Settings::sqlite_readers},
      {"sqlite_cache_mb", &Settings::sqlite_cache_mb},
      {"mail_outbox_dir", &Settings::mail_outbox_dir},
      {"token_secret_file", &Settings::token_secret_file},
      {"token_secret", &Settings::token_secret, false},
      {"id_token_ttl_seconds", &Settings::id_token_ttl_seconds},
      {"refresh_token_ttl_seconds", &Settings::refresh_token_ttl_seconds},
      {"reset_token_ttl_seconds", &Settings::reset_token_ttl_seconds},
      {"password_hash_iterations", &Settings::password_hash_iterations},
      {"rate_sign_in_burst", &Settings::rate_sign_in_burst},
      {"rate_sign_in_per_minute", &Settings::rate_sign_in_per_minute},
      {"rate_create_burst", &Settings::rate_create_burst},
      {"rate_create_per_minute", &Settings::rate_create_per_minute},
      {"rate_reset_burst", &Settings::rate_reset_burst},
      {"rate_reset_per_minute", &Settings::rate_reset_per_minute},
      {"max_body_bytes", &Settings::max_body_bytes},
      {"max_snapshot_bytes", &Settings::max_snapshot_bytes},
      {"max_game_data_bytes", &Settings::max_game_data_bytes},
      {"max_inflated_bytes", &Settings::max_inflated_bytes},
      {"max_point", &Settings::max_point},
      {"country_top_n", &Settings::country_top_n},
      {"seed_if_empty", &Settings::seed_if_empty},
      {"rank_refresh_ms", &Settings::rank_refresh_ms},
      {"mech_cache_mb", &Settings::mech_cache_mb},
      {"access_log_sample", &Settings::access_log_sample},
      {"seed_file", &Settings::seed_file},
      {"item_table_file", &Settings::item_table_file},
      {"log_level", &Settings::log_level},
  };
  return fields;
}

// Takes a copy of the name to turn dashes into underscores: "https-port" and "https_port" find the
// same row, on the command line and in the config file alike. Null means that there is no such
// setting.
const Field* FindField(std::string name) {
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  for (const Field& f : Fields()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

// std::visit calls the lambda with the member pointer that the row holds, and the branch for its
// type is chosen at compile time. `s` is written only after the text has parsed.
bool SetFromText(Settings* s, const Field& f, const std::string& text, std::string* error) {
  return std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(s->*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          s->*member = text;
          return true;
        } else if constexpr (std::is_same_v<T, bool>) {
          if (text == "true" || text == "1") {
            s->*member = true;
          } else if (text == "false" || text == "0") {
            s->*member = false;
          } else {
            *error = std::string("setting ") + f.name + " wants true or false";
            return false;
          }
          return true;
        } else {
          T value{};
          const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
          // The number must use up the whole text: "8080" passes, "80a" and "" do not. This branch
          // serves both int64_t and double members, so "0.5" is a number only for the latter.
          if (ec != std::errc() || ptr != text.data() + text.size()) {
            *error = std::string("setting ") + f.name + " wants a number";
            return false;
          }
          s->*member = value;
          return true;
        }
      },
      f.member);
}

// Stricter than the text form, since JSON has types of its own: "8443" in quotes is refused for a
// number, and 3.0 is refused for an integer, while a plain 3 is accepted for a double.
bool SetFromJson(Settings* s, const Field& f, const nlohmann::json& v, std::string* error) {
  return std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(s->*member)>;
        bool ok = false;
        if constexpr (std::is_same_v<T, std::string>) {
          ok = v.is_string();
        } else if constexpr (std::is_same_v<T, bool>) {
          ok = v.is_boolean();
        } else if constexpr (std::is_same_v<T, int64_t>) {
          ok = v.is_number_integer();
        } else {
          ok = v.is_number();
        }
        if (!ok) {
          *error = std::string("setting ") + f.name + " has the wrong type";
          return false;
        }
        s->*member = v.get<T>();
        return true;
      },
      f.member);
}

bool LoadConfigFile(const std::string& path, Settings* s, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read config file " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, broken JSON gives a discarded value, which is not an object either, so
  // one test below catches both cases.
  const nlohmann::json config = nlohmann::json::parse(text.str(), nullptr, false);
  if (!config.is_object()) {
    *error = "config file " + path + " is not a JSON object";
    return false;
  }
  for (const auto& [key, value] : config.items()) {
    const Field* f = FindField(key);
    // An unknown key is an error, so a misspelt setting cannot silently leave its default in
    // force.
    if (!f) {
      *error = "unknown setting \"" + key + "\" in " + path;
      return false;
    }
    // Keys are applied one by one. After a failure `s` may already hold some of them, so the
    // caller must not go on with it.
    if (!SetFromJson(s, *f, value, error)) return false;
  }
  return true;
}

bool IsValidBaseUrl(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size() + 1 || url.compare(0, scheme.size(), scheme) != 0) return false;
  if (url.back() != '/') return false;
  // Keeps out a query, a fragment, user info and white space, so that a path can simply be
  // appended to the final slash.
  if (url.find_first_of("?#@ \t\r\n\\") != std::string::npos) return false;
  const std::size_t host_end = url.find('/', scheme.size());
  return host_end != scheme.size();
}

std::string JoinPath(const std::string& dir, const char* name) { return (std::filesystem::path(dir) / name).string(); }

}  // namespace

// Arguments that are no settings go to `positional` in their order, for the subcommand to read. On
// false, `error` is set and `s` may be partly filled.
bool LoadSettings(const std::vector<std::string>& args, Settings* s, std::vector<std::string>* positional,
                  std::string* error) {
  // The config file goes first so that the command line can override it.
  for (std::size_t i = 0; i < args.size(); ++i) {
    // rfind with position 0 is a test for a prefix. Several --config options are loaded in turn, a
    // later file overriding an earlier one.
    if (args[i] == "--config" || args[i].rfind("--config=", 0) == 0) {
      std::string path;
      if (args[i] == "--config") {
        if (i + 1 >= args.size()) {
          *error = "--config needs a file";
          return false;
        }
        path = args[i + 1];
      } else {
        path = args[i].substr(9);
      }
      if (!LoadConfigFile(path, s, error)) return false;
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The file was loaded in the first pass. Its name must be skipped too, or it would end up
    // among the positional arguments.
    if (a == "--config") {
      ++i;
      continue;
    }
    if (a.rfind("--config=", 0) == 0) continue;
    if (a.rfind("--", 0) != 0) {
      positional->push_back(a);
      continue;
    }
    const std::size_t eq = a.find('=');
    // For "--https-port=8443" the equals sign is at 12, so 10 characters from 2 on give
    // "https-port". Without one the rest of the word is the name.
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const Field* f = FindField(name);
    if (!f) {
      // Unknown options belong to the subcommand (for example "admin list --limit 20").
      positional->push_back(a);
      // The option's value follows as a plain word in the next round, so "--limit 20" reaches the
      // subcommand as two arguments, still side by side.
      continue;
    }
    if (!f->command_line) {
      *error = "setting " + std::string(f->name) + " holds a secret; put it in the config file";
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else if (std::holds_alternative<bool Settings::*>(f->member) &&
               (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)) {
      // A switch alone means true, but only at the end or before another option. Otherwise the
      // next word is taken as its value and must be true, false, 1 or 0.
      value = "true";
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = "option " + a + " needs a value";
      return false;
    }
    if (!SetFromText(s, *f, value, error)) return false;
  }

  // The environment is read last and so beats the config file. A variable that is set but empty
  // counts as not set.
  if (const char* env = std::getenv("STEELRANK_TOKEN_SECRET"); env && *env) s->token_secret = env;
  if (const char* env = std::getenv("STEELRANK_POSTGRES_CONNINFO"); env && *env) s->postgres_conninfo = env;
  // Derived only now that data_dir and https_port have their final values: a data_dir of "d" gives
  // "d/steelrank.sqlite". A path given explicitly is left alone.
  if (s->sqlite_path.empty()) s->sqlite_path = JoinPath(s->data_dir, "steelrank.sqlite");
  if (s->mail_outbox_dir.empty()) s->mail_outbox_dir = JoinPath(s->data_dir, "outbox");
  if (s->token_secret_file.empty()) s->token_secret_file = JoinPath(s->data_dir, "token-secret");
  if (s->public_base_url.empty()) s->public_base_url = "https://localhost:" + std::to_string(s->https_port) + "/";

  LogLevel level;
  // Only checks the name; the parsed level is not applied here.
  if (!ParseLogLevel(s->log_level, &level)) {
    *error = "log_level must be debug, info, warn or error";
    return false;
  }
  if (!IsValidBaseUrl(s->public_base_url)) {
    *error = "public_base_url must be an absolute https URL ending in '/'";
    return false;
  }
  const auto seed_file_given = [&] {
    if (s->seed_if_empty == 0 || !s->seed_file.empty()) return true;
    *error = "seed_if_empty needs seed_file (written by steelrank-players)";
    return false;
  };
  const auto in_range = [&](int64_t v, int64_t lo, int64_t hi, const char* name) {
    if (v >= lo && v <= hi) return true;
    *error = std::string(name) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi);
    return false;
  };
  // The chain stops at the first failure, so `error` names the first setting out of range.
  // max_body_bytes has to be checked before the snapshot and game data limits, since it is their
  // upper bound: with 2048 there, they may be 1024 to 2048. A 0 passes for threads,
  // postgres_pool_size and sqlite_readers, and the Effective functions below then choose the
  // number.
  return in_range(s->https_port, 0, 65535, "https_port") && in_range(s->http_port, 0, 65535, "http_port") &&
         in_range(s->threads, 0, 1024, "threads") && in_range(s->postgres_pool_size, 0, 256, "postgres_pool_size") &&
         in_range(s->sqlite_readers, 0, 64, "sqlite_readers") && in_range(s->sqlite_cache_mb, 1, 65536, "sqlite_cache_mb") &&
         in_range(s->max_connections, 1, 100000, "max_connections") &&
         in_range(s->max_connections_per_address, 1, 100000, "max_connections_per_address") &&
         in_range(s->request_timeout_ms, 100, 600000, "request_timeout_ms") &&
         in_range(s->keep_alive_timeout_seconds, 1, 3600, "keep_alive_timeout_seconds") &&
         in_range(s->rank_refresh_ms, 0, 60000, "rank_refresh_ms") &&
         in_range(s->mech_cache_mb, 0, 65536, "mech_cache_mb") &&
         in_range(s->access_log_sample, 1, 1000000, "access_log_sample") &&
         in_range(s->keep_alive_max_count, 1, 10'000'000, "keep_alive_max_count") &&
         in_range(s->read_timeout_seconds, 1, 3600, "read_timeout_seconds") &&
         in_range(s->write_timeout_seconds, 1, 3600, "write_timeout_seconds") &&
         in_range(s->id_token_ttl_seconds, 60, 7 * 24 * 3600, "id_token_ttl_seconds") &&
         in_range(s->refresh_token_ttl_seconds, 60, 365 * 24 * 3600, "refresh_token_ttl_seconds") &&
         in_range(s->reset_token_ttl_seconds, 60, 7 * 24 * 3600, "reset_token_ttl_seconds") &&
         in_range(s->password_hash_iterations, 1000, 10'000'000, "password_hash_iterations") &&
         in_range(s->max_body_bytes, 1024, 64 * 1024 * 1024, "max_body_bytes") &&
         in_range(s->max_snapshot_bytes, 1024, s->max_body_bytes, "max_snapshot_bytes") &&
         in_range(s->max_game_data_bytes, 1024, s->max_body_bytes, "max_game_data_bytes") &&
         in_range(s->max_inflated_bytes, 1024, 256 * 1024 * 1024, "max_inflated_bytes") &&
         in_range(s->max_point, 1, 2'000'000'000, "max_point") &&
         in_range(s->country_top_n, 1, 1000, "country_top_n") &&
         in_range(s->seed_if_empty, 0, 100'000'000, "seed_if_empty") && seed_file_given();
}

// Kept apart from LoadSettings because the admin commands use the same settings but need neither a
// port nor a certificate. A port of 0 means that this listener is off.
bool ValidateForServing(const Settings& s, std::string* error) {
  if (s.https_port == 0 && s.http_port == 0) {
    *error = "neither https_port nor http_port is set";
    return false;
  }
  if (s.https_port != 0 && (s.tls_cert_file.empty() || s.tls_key_file.empty())) {
    *error = "HTTPS needs tls_cert_file and tls_key_file (tools/make-local-cert.sh makes a local pair)";
    return false;
  }
  // Both being 0 was refused above, so equal ports here are a real clash.
  if (s.https_port != 0 && s.https_port == s.http_port) {
    *error = "https_port and http_port must differ";
    return false;
  }
  return true;
}

int64_t UsableCores() {
  // The cores this process may run on: under taskset or a container's CPU set that is fewer
  // than the machine has, and the pools below are sized for what the process really gets.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  // Reached when the affinity cannot be read, for example on a machine with more CPUs than
  // cpu_set_t has room for. hardware_concurrency may answer 0 for unknown, hence the floor of 1.
  return std::max<int64_t>(1, int64_t(std::thread::hardware_concurrency()));
}

int64_t EffectiveThreads(const Settings& s) {
  // Request threads mostly wait on the database or the client: a few per core.
  if (s.threads > 0) return s.threads;
  // 2 cores give 8, raised to 16; 8 cores give 32; 100 cores give 400, cut to 256.
  return std::clamp<int64_t>(4 * UsableCores(), 16, 256);
}

int64_t EffectivePoolSize(const Settings& s) {
  // Every request thread that waits for a connection adds its wait to the answer: fewer
  // connections than concurrent requests make a queue whose tail is the p99. Four per core,
  // as the request threads; raise it up to the connections served where PostgreSQL allows.
  if (s.postgres_pool_size > 0) return s.postgres_pool_size;
  // 1 core gives 4 and 8 cores give 32; from 16 cores on it stays at 64. On 2 cores that is 8
  // connections for 16 request threads, so some of them may queue.
  return std::clamp<int64_t>(4 * UsableCores(), 4, 64);
}

int64_t EffectiveSqliteReaders(const Settings& s) {
  if (s.sqlite_readers > 0) return s.sqlite_readers;
  // One reader per core, but 2 on a single core and no more than 16 on a large machine.
  return std::clamp<int64_t>(UsableCores(), 2, 16);
}

// Creates a missing directory for its owner alone. One that exists is taken as it is, with its
// permissions neither checked nor changed.
bool EnsurePrivateDirectory(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::filesystem::create_directories(path, ec);
    if (ec) {
      *error = "cannot create directory " + path + ": " + ec.message();
      return false;
    }
    // create_directories leaves the mode to the umask, so it is narrowed afterwards. This touches
    // only the last directory of the path; parents made along the way keep the default mode.
    if (::chmod(path.c_str(), 0700) != 0) {
      *error = "cannot restrict directory " + path;
      return false;
    }
  }
  return true;
}

// A secret in the settings goes before the file. Without one, the first start on SQLite makes the
// file and later starts read it back, so tokens stay valid over a restart. Either source must give
// at least 32 characters.
bool LoadOrCreateTokenSecret(const Settings& s, std::string* secret, std::string* error) {
  if (!s.token_secret.empty()) {
    if (s.token_secret.size() < 32) {
      *error = "token_secret must be at least 32 characters";
      return false;
    }
    *secret = s.token_secret;
    return true;
  }
  const std::string& path = s.token_secret_file;
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // On PostgreSQL several processes serve one arena, and a token from one must pass at the
  // others: a secret made up here on first run would be this process's alone.
  const bool shared_database = !s.postgres_conninfo.empty();
  if (shared_database && !std::filesystem::exists(path)) {
    *error = "with PostgreSQL every server process needs the same token secret: set token_secret (config file or "
             "STEELRANK_TOKEN_SECRET), or put the one secret file at token_secret_file (" + path + ") on every host";
    return false;
  }
  if (!parent.empty() && !EnsurePrivateDirectory(parent, error)) return false;

  // O_EXCL makes the test for an existing file and its creation one step, so an existing secret is
  // never overwritten. The mode is given at creation, so there is no moment when others can read
  // the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string bytes = RandomBytes(32);
    const std::string hex = HexEncode(bytes);
    // 32 random bytes make 64 hex characters. No random bytes or a short write count as failure,
    // and the file is then removed, as the next start would otherwise find it and try to use it.
    const bool ok = !bytes.empty() && ::write(fd, hex.data(), hex.size()) == ssize_t(hex.size());
    ::close(fd);
    if (!ok) {
      ::unlink(path.c_str());
      *error = "cannot write token secret file " + path;
      return false;
    }
    Log(LogLevel::info, "token_secret_created", {{"file", path}});
    *secret = hex;
    return true;
  }
  // EEXIST is the normal case after the first start and leads on to reading the file.
  if (errno != EEXIST) {
    *error = "cannot create token secret file " + path;
    return false;
  }
  struct stat st {};
  // 077 picks the permission bits of group and others: mode 0600 leaves 0 and passes, 0640 leaves
  // 040 and is refused.
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) != 0) {
    *error = "token secret file " + path + " must not be readable by group or others (chmod 600)";
    return false;
  }
  std::ifstream in(path);
  std::string text;
  // Only the first line counts, without its newline, so a file written by hand with a newline at
  // the end gives the same secret. Other white space on the line becomes part of it.
  std::getline(in, text);
  // A file that cannot be opened or is empty leaves the text empty and is caught here as well.
  if (text.size() < 32) {
    *error = "token secret file " + path + " holds less than 32 characters";
    return false;
  }
  *secret = text;
  return true;
}

}  // namespace server
