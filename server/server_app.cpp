/*
 * Runs the process from its loaded settings, as the long-running server or as one operator
 * command, and turns each outcome into an exit code. Both paths get their storage through
 * OpenStorage, which migrates it before use. RunServe then builds in dependency order: secret,
 * storage, item table, optional seeding, arena, accounts, HTTP front. Later objects are handed
 * pointers to earlier ones, so the order of its locals matters. RunAdmin picks one command by its
 * first word, prints to the terminal and returns.
 */
#include "server/server_app.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "server/account_service.h"
#include "server/arena_service.h"
#include "server/crypto.h"
#include "server/http_front.h"
#include "server/seed_import.h"
#include "server/server_log.h"

namespace server {

namespace {

// Accepts text only when the whole of it is one decimal integer from lo to hi. On failure `out` is
// untouched, so the caller's default stays. With lo 1 and hi 100000, "20" passes while "", "20x",
// "+20" and "0" fail.
bool ParseCount(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Progress on the terminal of whoever runs the import, besides the log's summary line.
void PrintSeedResult(const std::string& path, const SeedImportResult& r) {
  // int64_t may be long rather than long long, and %lld must be given exactly a long long, hence
  // the casts.
  std::printf("seeded %lld sample players from %s (%lld lines; %lld names taken, %lld lines rejected%s)\n",
              static_cast<long long>(r.made), path.c_str(), static_cast<long long>(r.lines),
              static_cast<long long>(r.taken), static_cast<long long>(r.rejected),
              r.storage_failed ? "; the storage failed" : "");
}

constexpr std::string_view kSecretFingerprint = "token_secret_fingerprint";

}  // namespace

// Null means `error` tells why. A storage that opened but failed to migrate is closed again and
// also gives null, so callers never work on tables of an older shape.
std::unique_ptr<Storage> OpenStorage(const Settings& settings, std::string* error) {
  std::unique_ptr<Storage> storage =
      settings.postgres_conninfo.empty()
          ? OpenSqliteStorage(settings.sqlite_path, error, int(EffectiveSqliteReaders(settings)),
                              int(settings.sqlite_cache_mb))
          : OpenPostgresStorage(settings.postgres_conninfo, int(EffectivePoolSize(settings)), error);
  if (storage && !storage->Migrate(error)) return nullptr;
  return storage;
}

// The fingerprint does not give the secret away; a process with another secret is stopped before
// it hands out tokens that the others refuse.
bool CheckSharedSecret(Storage& storage, const std::string& secret, std::string* error) {
  const std::string fingerprint = HexEncode(HmacSha256(secret, "steelrank token secret fingerprint"));
  // The comparison below relies on this call answering with the value the database holds
  // afterwards: our own fingerprint when none was there, the earlier one otherwise. An empty
  // optional means that the database could not tell, which must not pass as a match.
  const auto stored = storage.PutMetaValueOnce(kSecretFingerprint, fingerprint);
  if (!stored) {
    *error = "cannot read the token secret fingerprint from the database";
    return false;
  }
  if (*stored != fingerprint) {
    *error = "the other server processes on this database use another token secret; give every process the same "
             "one (after changing it everywhere, run: steelrank-server admin forget-token-secret)";
    return false;
  }
  return true;
}

bool ForgetSharedSecret(Storage& storage) { return storage.DeleteMetaValue(kSecretFingerprint) == StoreStatus::ok; }

// Exit codes: 0 after a signal, 2 for settings, secret, item table or seed file, 3 for the
// storage, 4 when the front cannot start.
int RunServe(const Settings& settings) {
  std::string error;
  if (!ValidateForServing(settings, &error)) {
    Log(LogLevel::error, "bad_settings", {{"message", error}});
    return 2;
  }
  // Signals are taken by one thread with sigwait; every thread made after this inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection that the client has closed raises SIGPIPE, whose default action ends
  // the process. Ignored, the write just fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);

  std::string secret;
  if (!LoadOrCreateTokenSecret(settings, &secret, &error)) {
    Log(LogLevel::error, "token_secret_unavailable", {{"message", error}});
    return 2;
  }
  auto storage = OpenStorage(settings, &error);
  if (!storage) {
    Log(LogLevel::error, "storage_unavailable", {{"message", error}});
    return 3;
  }
  // Runs before the front starts, so that a process with a differing secret never answers a
  // request.
  if (!settings.postgres_conninfo.empty() && !CheckSharedSecret(*storage, secret, &error)) {
    Log(LogLevel::error, "token_secret_mismatch", {{"message", error}});
    return 2;
  }
  auto items = ItemTable::Load(settings.item_table_file, &error);
  if (!items) {
    Log(LogLevel::error, "item_table_unavailable", {{"message", error}});
    return 2;
  }
  // One row is enough to tell whether there are players. Seeding comes before the ArenaService is
  // built, so that the new players are there when it reads the ranking.
  if (settings.seed_if_empty > 0 && storage->ListPlayers(0, 1).empty()) {
    SeedImportResult seeded;
    if (!ImportSeedFile(*storage, settings.seed_file, settings.seed_if_empty, *items, settings, SystemClock(), &seeded,
                        &error)) {
      Log(LogLevel::error, "seed_file_unavailable", {{"message", error}});
      return 2;
    }
  }

  RateLimiter limiter(storage.get());
  MailOutbox outbox(settings.mail_outbox_dir);
  // The context holds plain pointers, so settings, storage, limiter and items must outlive the
  // services. Locals are destroyed in reverse order: the front goes first, then the services, and
  // the storage after them.
  const ServiceContext ctx{&settings, storage.get(), &limiter, SystemClock(), &*items};
  ArenaService arena(ctx);
  if (!arena.Ready()) {
    Log(LogLevel::error, "storage_unavailable", {{"message", "cannot read the ranking"}});
    return 3;
  }
  AccountService accounts(ctx, secret, &outbox);
  HttpFront front(settings, &arena, &accounts, storage.get());
  if (!front.Start(&error)) {
    Log(LogLevel::error, "listen_failed", {{"message", error}});
    return 4;
  }
  int signal_number = 0;
  // The main thread sleeps here while the front's threads serve. A signal that came during startup
  // is blocked, not lost: it stays pending and is taken at once.
  sigwait(&signals, &signal_number);
  Log(LogLevel::info, "shutting_down", {{"signal", signal_number == SIGINT ? "SIGINT" : "SIGTERM"}});
  front.Stop();
  Log(LogLevel::info, "stopped");
  // Info lines are buffered, so the flush comes last, after the line that reports the stop.
  FlushLog();
  return 0;
}

// Exit codes: 0 done, 1 the command ran but did not achieve what was asked, 2 no item table, 3
// storage failure, 64 wrong usage.
int RunAdmin(const std::vector<std::string>& args, const Settings& settings) {
  const auto usage = [] {
    std::fprintf(stderr,
                 "usage: steelrank-server admin list [--offset N] [--limit N]\n"
                 "       steelrank-server admin ban NICKNAME | unban NICKNAME\n"
                 "       steelrank-server admin seed FILE [--count N]\n"
                 "       steelrank-server admin bulk-seed FILE --count N [--pool P] [--jobs J]\n"
                 "       steelrank-server admin forget-token-secret\n"
                 "(seed FILE: the players of a file written by steelrank-players, all or the first N)\n");
    // 64 is EX_USAGE of sysexits.h.
    return 64;
  };
  if (args.empty()) return usage();
  std::string error;
  auto storage = OpenStorage(settings, &error);
  if (!storage) {
    std::fprintf(stderr, "storage: %s\n", error.c_str());
    return 3;
  }
  const std::string& cmd = args[0];
  if (cmd == "list") {
    int64_t offset = 0, limit = 100;
    for (std::size_t i = 1; i < args.size(); ++i) {
      const bool has_value = i + 1 < args.size();
      if (args[i] == "--offset" && has_value && ParseCount(args[i + 1], 0, INT64_MAX, &offset)) {
        // Steps over the value, and the loop's own ++i over the option. An option without a value,
        // or with one out of range, matches neither branch and ends in the usage text.
        ++i;
      } else if (args[i] == "--limit" && has_value && ParseCount(args[i + 1], 1, 100000, &limit)) {
        ++i;
      } else {
        return usage();
      }
    }
    std::printf("%-8s %-14s %-7s %10s %8s %-6s %-6s %-4s\n", "id", "nickname", "country", "point", "rank", "banned",
                "sample", "mech");
    // Each row that is not banned costs a RankOf call of its own. Banned players are shown with
    // rank 0.
    for (const PlayerRecord& p : storage->ListPlayers(offset, limit)) {
      std::printf("%-8lld %-14s %-7s %10lld %8lld %-6s %-6s %-4s\n", static_cast<long long>(p.id), p.nickname.c_str(),
                  p.country.empty() ? "-" : p.country.c_str(), static_cast<long long>(p.point),
                  static_cast<long long>(p.banned ? 0 : storage->RankOf(p)), p.banned ? "yes" : "no",
                  p.sample ? "yes" : "no", p.has_snapshot ? "yes" : "no");
    }
    std::printf("ranked players: %lld\n", static_cast<long long>(storage->RankedTotal()));
    return 0;
  }
  // From here on the argument count is part of the match: "ban" without a nickname fits no branch
  // and falls through to the last usage().
  if (cmd == "forget-token-secret" && args.size() == 1) {
    if (!ForgetSharedSecret(*storage)) return 3;
    std::printf("the next server process to start records its token secret\n");
    return 0;
  }
  if ((cmd == "ban" || cmd == "unban") && args.size() == 2) {
    const StoreStatus st = storage->SetBanned(args[1], cmd == "ban");
    if (st == StoreStatus::not_found) {
      std::fprintf(stderr, "no player named %s\n", args[1].c_str());
      return 1;
    }
    if (st != StoreStatus::ok) return 3;
    Log(LogLevel::info, cmd == "ban" ? "player_banned" : "player_unbanned", {{"nickname", args[1]}});
    std::printf("%s: %s\n", cmd == "ban" ? "banned" : "unbanned", args[1].c_str());
    return 0;
  }
  if (cmd == "bulk-seed" && args.size() >= 2) {
    BulkSeedOptions o;
    o.jobs = settings.postgres_conninfo.empty() ? 1 : 4;  // SQLite has one writer anyway
    // Options come in pairs after the file name in args[1]. The value is parsed before the
    // option's name is looked at, and "--jobs 65" fails the limit of 64 and ends in the usage
    // text.
    for (std::size_t i = 2; i < args.size(); i += 2) {
      int64_t v = 0;
      if (i + 1 >= args.size() || !ParseCount(args[i + 1], 1, 1'000'000'000, &v)) return usage();
      if (args[i] == "--count") {
        o.count = v;
      } else if (args[i] == "--pool") {
        o.pool = v;
      } else if (args[i] == "--jobs" && v <= 64) {
        o.jobs = int(v);
      } else {
        return usage();
      }
    }
    // The default count is 0, which makes --count mandatory.
    if (o.count <= 0) return usage();
    const auto items = ItemTable::Load(settings.item_table_file, &error);
    if (!items) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::atomic<int64_t> shown{0};
    const SeedImportResult r = BulkSeedPlayers(
        *storage, args[1], o, *items, settings, SystemClock(),
        [&](int64_t made) {
          // A line each tenth of the way.
          const int64_t step = std::max<int64_t>(1, o.count / 10);
          int64_t last = shown.load();
          // With a count of 1000 the step is 100: after a last shown 180, a call with 250 prints
          // (2 > 1), and one with 290 does not (2 > 2 is false). The exchange lets only one of
          // several concurrent callers that read the same `last` print the line.
          if (made / step > last / step && shown.compare_exchange_strong(last, made)) {
            std::fprintf(stderr, "bulk-seed: %lld of %lld players\n", static_cast<long long>(made),
                         static_cast<long long>(o.count));
          }
        },
        &error);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    PrintSeedResult(args[1], r);
    // The floor of a millisecond keeps the division away from zero.
    std::printf("in %.1f s (%.0f players a second)\n", seconds, double(r.made) / std::max(seconds, 1e-3));
    if (r.storage_failed) return 3;
    return r.made == o.count ? 0 : 1;
  }
  if (cmd == "seed" && (args.size() == 2 || args.size() == 4)) {
    // INT64_MAX stands for the whole file, and the exit code below tests for it again.
    int64_t count = INT64_MAX;
    if (args.size() == 4 && (args[2] != "--count" || !ParseCount(args[3], 1, INT64_MAX, &count))) return usage();
    const auto items = ItemTable::Load(settings.item_table_file, &error);
    if (!items) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    SeedImportResult r;
    if (!ImportSeedFile(*storage, args[1], count, *items, settings, SystemClock(), &r, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    PrintSeedResult(args[1], r);
    if (r.storage_failed) return 3;
    // Rejected lines give 1, and so does a requested count that was not reached: "--count 50" with
    // 48 made ends in 1. Without a count, names already taken do not matter.
    return r.rejected == 0 && (count == INT64_MAX || r.made == count) ? 0 : 1;
  }
  return usage();
}

}  // namespace server
