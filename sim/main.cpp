// The battle simulator: battles headless from seeds, each in its own process (the engine keeps one
// world and one random generator per process), a JSON line per battle and a summary.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/game_data_manager.h"
#include "data/save_file.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "sim_battle.h"
#include "sim_options.h"
#include "sim_report.h"
#include "sim_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Repeats after partial writes and interrupted calls until all the text is out. A pipe may take
// only part of a long report at once.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The parent's record of one running child: the read end of its pipe and the output collected so
// far, which may arrive in several pieces.
struct Worker {
  int64_t seed = 0;
  int fd = -1;
  std::string out;
};

// Stands in for a battle that gave no report of its own, so each such seed still gets a line and
// counts as an error in the exit code.
sim::BattleReport Failed(const SimOptions& o, int64_t seed, std::string why) {
  sim::BattleReport r;
  r.seed = seed;
  r.mode = ModeName(o.mode);
  r.result = "error";
  r.error = std::move(why);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto parsed = ParseSimOptions(argc, argv, error);
  if (!parsed) {
    // No options and no error text means the usage was asked for: it goes to stdout with exit code
    // 0. A real error goes to stderr with 2.
    if (error.empty()) {
      std::fputs(SimUsage(), stdout);
      return 0;
    }
    std::fprintf(stderr, "steelrank-sim: %s\n%s", error.c_str(), SimUsage());
    return 2;
  }
  const SimOptions options = *parsed;
  if (!options.verbose) engine::SetLogSink([](engine::LogLevel, std::string_view) {});
  if (!options.resourceDir.empty()) engine::Resources::SetRoot(options.resourceDir);

  // Whatever a battle writes (preferences, a save) goes to a folder of this run, never the player's.
  std::string scratch = (std::filesystem::temp_directory_path() / "steelrank-sim-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside the string itself, so scratch holds the real folder name
  // from here on.
  if (!mkdtemp(scratch.data())) {
    std::fprintf(stderr, "steelrank-sim: cannot make a scratch folder\n");
    return 1;
  }
  engine::Platform::Install(std::make_unique<engine::DesktopPlatform>(scratch, scratch));
  // Removes the folder on every later return from main. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  struct RemoveScratch {
    std::string path;
    ~RemoveScratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } removeScratch{scratch};

  sim::StartupTimes startup;
  auto t0 = Clock::now();
  if (!TemplateManager::instance().LoadTemplates()) {
    std::fprintf(stderr, "steelrank-sim: cannot read the tables: %s\n", TemplateManager::instance().lastError().c_str());
    return 1;
  }
  startup.tablesMs = Ms(Clock::now() - t0);
  // Built before any fork, so the children inherit it ready-made instead of each building it
  // again.
  GameDataManager::instance();  // the skill catalogue

  std::optional<GameData> savedPlayer;
  if (!options.saveFile.empty()) {
    t0 = Clock::now();
    // Read only: the save is decoded, never loaded through the game's save path that tidies the folder.
    std::ifstream in(options.saveFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Tests the file stream, not the string stream: a file that did not open leaves in failed,
    // while an empty one gets through to Decode.
    if (!in) {
      std::fprintf(stderr, "steelrank-sim: cannot read %s\n", options.saveFile.c_str());
      return 2;
    }
    std::string why;
    savedPlayer = SaveFile::Decode(text.str(), why);
    if (!savedPlayer) {
      std::fprintf(stderr, "steelrank-sim: %s is not a save file: %s\n", options.saveFile.c_str(), why.c_str());
      return 2;
    }
    // Checked once here, so a save without a selected mech ends the run before any battle starts.
    if (!savedPlayer->GetSelectUnitSaveData()) {
      std::fprintf(stderr, "steelrank-sim: the save file has no mech in its selected slot\n");
      return 2;
    }
    startup.saveMs = Ms(Clock::now() - t0);
  }
  // Fetched once here: every battle's process inherits the list and fights the same players.
  std::optional<sim::ServerOpponents> fromServer;
  if (!options.serverUrl.empty()) {
    SimOptions withCa = options;
    // An absent or empty caFile is passed on as it is; only a real path is made absolute and has
    // to name a regular file.
    if (withCa.caFile && !withCa.caFile->empty()) {
      std::error_code ec;
      withCa.caFile = std::filesystem::absolute(*withCa.caFile, ec).string();
      if (!std::filesystem::is_regular_file(*withCa.caFile, ec)) {
        std::fprintf(stderr, "steelrank-sim: --ca-file: no such file %s\n", withCa.caFile->c_str());
        return 2;
      }
    }
    t0 = Clock::now();
    std::string why;
    fromServer = sim::FetchServerOpponents(withCa, savedPlayer ? &*savedPlayer : nullptr, why);
    if (!fromServer) {
      std::fprintf(stderr, "steelrank-sim: no opponents from the server: %s\n", why.c_str());
      return 1;
    }
    startup.serverMs = Ms(Clock::now() - t0);
  }
  // Empties the buffer before the first fork, since a child gets a copy of whatever stdio still
  // holds.
  std::fflush(stdout);

  const auto start = Clock::now();
  std::vector<sim::BattleReport> reports;
  std::map<pid_t, Worker> running;
  int64_t next = 0;
  // Runs only in the parent, in the order battles finish, which need not be seed order. The flush
  // makes each line visible at once and leaves stdout's buffer empty for the next fork.
  auto emit = [&](const sim::BattleReport& r) {
    reports.push_back(r);
    std::printf("%s\n", sim::ToJson(r).dump().c_str());
    std::fflush(stdout);
  };

  // Tops up the workers to options.jobs, then waits for output and collects it. With 10 battles
  // and 4 jobs, four children start, and each one that finishes makes room for the next seed.
  while (next < options.battles || !running.empty()) {
    while (next < options.battles && static_cast<int>(running.size()) < options.jobs) {
      // Seeds are consecutive: a start of 100 with 3 battles gives 100, 101 and 102. next advances
      // even when the pipe or fork fails, so a seed is not tried twice.
      const int64_t seed = options.seed + next++;
      int fds[2];
      if (pipe(fds) != 0) {
        emit(Failed(options, seed, "no pipe"));
        continue;
      }
      pid_t pid = fork();
      if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        emit(Failed(options, seed, "cannot start a worker process"));
        continue;
      }
      if (pid == 0) {
        close(fds[0]);
        // The child inherited the read ends of the other workers' pipes and has no use for them.
        // Only its copies are closed; the parent's stay open.
        for (auto& [otherPid, w] : running) close(w.fd);
        const sim::BattleReport r = sim::RunBattle(options, seed, savedPlayer, fromServer ? &fromServer->players : nullptr);
        const bool ok = WriteAll(fds[1], sim::ToJson(r).dump() + "\n");
        close(fds[1]);
        std::fflush(stderr);
        // No static destructors: the battle's world is done with and the parent owns the scratch folder.
        _exit(ok ? 0 : 1);
      }
      // The parent must drop its write end. While any copy is open, read never reports end of file
      // and the finished worker would not be noticed. It also keeps later children from inheriting
      // it.
      close(fds[1]);
      running[pid] = Worker{seed, fds[0], {}};
    }

    // Rebuilt on each round because the set of workers changes. Indexes in polls and pids match,
    // and entries are erased from running by pid, so the loop below is not upset by a removal.
    std::vector<pollfd> polls;
    std::vector<pid_t> pids;
    for (auto& [pid, w] : running) {
      polls.push_back({w.fd, POLLIN, 0});
      pids.push_back(pid);
    }
    if (poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) break;
    for (size_t i = 0; i < polls.size(); ++i) {
      // Also skips everything after an interrupted poll, since revents was set to 0 above.
      if (!polls[i].revents) continue;
      Worker& w = running[pids[i]];
      char buf[4096];
      ssize_t n = read(w.fd, buf, sizeof buf);
      if (n > 0) {
        w.out.append(buf, static_cast<size_t>(n));
        // Goes back to poll after one read, so a worker with much output does not hold up the
        // others. Hang-up alone sets revents too, and then read returns 0.
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      close(w.fd);
      int status = 0;
      // Waiting only after end of file avoids a deadlock: a child blocked on a full pipe could not
      // exit while the parent waited for it.
      waitpid(pids[i], &status, 0);
      std::optional<sim::BattleReport> r;
      // The last argument turns off parse exceptions, so text cut short by a crash gives a
      // discarded value instead of throwing.
      if (!w.out.empty()) r = sim::FromJson(nlohmann::json::parse(w.out, nullptr, false));
      if (!r) {
        // No usable report: the wait status supplies the reason, either the signal that ended the
        // child or its exit code.
        r = Failed(options, w.seed,
                   WIFSIGNALED(status) ? "the worker died of signal " + std::to_string(WTERMSIG(status))
                                       : "the worker exited with " + std::to_string(WEXITSTATUS(status)));
      }
      emit(*r);
      running.erase(pids[i]);
    }
  }
  const double elapsed = Ms(Clock::now() - start) / 1000.;
  nlohmann::json summary = sim::Summary(reports, startup, elapsed, options.jobs);
  if (fromServer) {
    nlohmann::json names = nlohmann::json::array();
    // A null player becomes an empty name, so positions in the list still match the opponents.
    for (const auto& p : fromServer->players) names.push_back(p ? p->simpleInfo.userName : std::string());
    summary["summary"]["opponents_from"] = {{"server", options.serverUrl},
                                            {"account_nickname", fromServer->nickname},
                                            {"account_created", fromServer->accountCreated},
                                            {"players", std::move(names)}};
  }
  // The summary is the last line on stdout, after the battle lines.
  std::printf("%s\n", summary.dump().c_str());
  int errors = 0;
  for (const auto& r : reports) errors += r.result == "error";
  // Exit code 1 tells a script that at least one battle ended in "error"; being destroyed or
  // running out of time is a normal result.
  return errors ? 1 : 0;
}
