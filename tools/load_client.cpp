// Load client of tools/load-test.sh: N concurrent players against a running steelrank-server
// over HTTPS, each on its own kept-alive connection, for a given time. Every player makes its
// arena account and mech, then plays the way the game does: battle results with a rising score,
// rankings, opponents, profiles; every tenth player also keeps a cloud save and reads it back.
// At the end each player's stored score and cloud save are checked against what it sent.
// Prints one JSON object: requests, errors, lost updates, throughput and latency percentiles.
//
// steelrank-load-client --port P --ca FILE [--host localhost] [--clients 200] [--seconds 120]
//                       [--label NAME] [--action NAME [--depth N]]
// With --action every client sends only that action (or "live" / "health": GET /live, /health),
// for the per-action tables of docs/PERFORMANCE.md; "rank_list" then asks pages at random depths
// up to --depth; "battle_end_rising" is battle_end_modify with a new best every time.
#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/packing.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::string host = "localhost";
  int port = 0;
  std::string ca;
  int clients = 200;
  int seconds = 120;
  std::string label = "load";
  std::string action;  // empty: the game's mix
  int64_t depth = 200;
  bool allowErrors = false;  // a run that kills a server: only lost updates fail it
};

Clock::time_point g_started = Clock::now();  // when the players start playing

struct Tally {
  std::vector<double> errorAtS;                           // when each error came, from the start
  std::map<std::string, std::vector<double>> latencyMs;  // by action
  std::map<std::string, int64_t> errors;                 // "action: what"
  int64_t requests = 0;
};

class Player {
 public:
  // The seed depends on the index alone, so the sequence of random draws repeats from run to run:
  // player 0 starts from 17, player 1 from 7936.
  Player(const Options& o, int index) : opt_(o), index_(index), rng_(uint64_t(index) * 7919 + 17) {
    client_ = std::make_unique<httplib::SSLClient>(o.host, o.port);
    client_->set_ca_cert_path(o.ca.c_str());
    client_->enable_server_certificate_verification(true);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);  // as libcurl in the game; Nagle adds 40 ms a request otherwise
    client_->set_read_timeout(30, 0);
    client_->set_write_timeout(30, 0);
    client_->set_connection_timeout(10, 0);
  }

  // The answer when the server said "0"; the error is tallied otherwise.
  // With `parse` false (the per-action runs, which use no member of the answer) the answer is
  // only searched for its success code: parsing a list of 49 mechs costs the client more than
  // the server spends on it, and both run on one machine here.
  std::optional<json> Call(const std::string& action, const json& body, bool parse = true) {
    const auto start = Clock::now();
    auto res = client_->Post(("/" + action).c_str(), body.dump(), "application/json");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++tally_.requests;
    tally_.latencyMs[action].push_back(ms);
    if (!res || res->status != 200) tally_.errorAtS.push_back(std::chrono::duration<double>(Clock::now() - g_started).count());
    if (!res) {
      ++tally_.errors[action + ": " + httplib::to_string(res.error())];
      return std::nullopt;
    }
    if (res->status != 200) {
      ++tally_.errors[action + ": HTTP " + std::to_string(res->status)];
      return std::nullopt;
    }
    if (!parse) {
      if (res->body.find(R"("error":"0")") != std::string::npos) return json::object();
      ++tally_.errors[action + ": error"];
      return std::nullopt;
    }
    json j = json::parse(res->body, nullptr, false);
    if (!j.is_object() || j.value("error", "?") != "0") {
      ++tally_.errors[action + ": error " + (j.is_object() ? j.value("error", "?") : std::string("not JSON"))];
      return std::nullopt;
    }
    return j;
  }

  bool SetUp() {
    // Runs against one server add players each time: a name taken by an earlier run is drawn again.
    std::optional<json> made;
    for (int attempt = 0; attempt < 5 && !made; ++attempt) {
      nickname_ = "L";
      nickname_ += std::to_string(index_);
      nickname_ += 'x';
      nickname_ += std::to_string(std::random_device{}() % 1000000);
      made = Call("account_create", {{"create_type", 2}, {"account", ""}, {"nickname", nickname_}});
      if (!made && tally_.errors.count("account_create: error 100")) tally_.errors.erase("account_create: error 100");
    }
    if (!made) return false;
    account_ = (*made)["account"];
    if (!Call("my_info_modify", {{"account", account_}, {"country_code", kCountries[index_ % 5]},
                                 {"save_data", Snapshot(1)}})) {
      return false;
    }
    if (index_ % 10 == 0) {
      email_ = nickname_ + "@load.example.com";
      const auto user = Call("auth_account_create", {{"email", email_}, {"password", "load-test-pw"}});
      if (!user) return false;
      idToken_ = (*user)["id_token"];
    }
    return true;
  }

  bool Get(const std::string& path) {
    const auto start = Clock::now();
    auto res = client_->Get(path.c_str());
    tally_.latencyMs[path].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++tally_.requests;
    if (!res || res->status != 200) {
      ++tally_.errors[path + ": " + (res ? "HTTP " + std::to_string(res->status) : httplib::to_string(res.error()))];
      return false;
    }
    return true;
  }

  // One action over and over.
  void PlayOne(Clock::time_point until) {
    const std::string& a = opt_.action;
    while (Clock::now() < until) {
      if (a == "live" || a == "health") {
        Get("/" + a);
      } else if (a == "battle_end_modify" || a == "battle_end_rising") {
        // Random scores are mostly below the best after a while (read back, not written);
        // "rising" makes every report a new best, so every one is a committed write.
        const int64_t point = a == "battle_end_rising" ? sentBest_ + 1 + int64_t(rng_() % 1000)
                                                       : int64_t(rng_() % 1'000'000);
        sentBest_ = std::max(sentBest_, point);
        if (Call("battle_end_modify",
                 {{"account", account_}, {"old_point", 0}, {"diff_point", point}, {"final_point", point}}, false)) {
          ackedBest_ = std::max(ackedBest_, point);
        }
      } else if (a == "rank_list" || a == "country_rank_list") {
        const int64_t first = a == "rank_list" ? 1 + int64_t(rng_() % uint64_t(std::max<int64_t>(1, opt_.depth))) : 1;
        Call(a, {{"first_rank", first}, {"count", 50}}, false);
      } else if (a == "battle_enemy_get") {
        Call(a, {{"account", account_}, {"enemy_count", 49}}, false);
      } else if (a == "player_info_get") {
        Call(a, {{"nickname", nickname_}}, false);
      } else {
        Call(a, {{"account", account_}}, false);
      }
    }
  }

  void Play(Clock::time_point until) {
    if (!opt_.action.empty()) return PlayOne(until);
    for (int turn = 0; Clock::now() < until; ++turn) {
      const int pick = int(rng_() % 100);
      if (pick < 35) {
        // A battle: the score the game reports is the final one; the server keeps the best.
        const int64_t point = int64_t(rng_() % 1'000'000);
        sentBest_ = std::max(sentBest_, point);
        if (Call("battle_end_modify",
                 {{"account", account_}, {"old_point", 0}, {"diff_point", point}, {"final_point", point}})) {
          ackedBest_ = std::max(ackedBest_, point);
        }
      } else if (pick < 50) {
        Call("rank_list", {{"first_rank", 1 + int64_t(rng_() % 200)}, {"count", 50}});
      } else if (pick < 60) {
        Call("country_rank_list", {{"first_rank", 1}, {"count", 50}});
      } else if (pick < 72) {
        Call("battle_enemy_get", {{"account", account_}, {"enemy_count", 49}});
      } else if (pick < 84) {
        Call("my_info_get", {{"account", account_}});
      } else if (pick < 92) {
        Call("my_info_modify", {{"account", account_}, {"country_code", kCountries[index_ % 5]},
                                {"save_data", Snapshot(turn)}});
      } else if (!email_.empty()) {
        // A cloud save, read straight back.
        const int64_t coin = ++cloudSent_;
        const std::string data = server::PackText(json{{"coin", coin}, {"nickname", nickname_}}.dump());
        if (Call("game_data_modify", {{"cloud_id", email_}, {"game_data", data}, {"id_token", idToken_}})) {
          cloudAcked_ = coin;
          const auto back = Call("game_data_get", {{"cloud_id", email_}, {"id_token", idToken_}});
          if (back && (*back)["game_data"] != data) ++staleReads_;
        }
      } else {
        Call("player_info_get", {{"nickname", nickname_}});
      }
    }
  }

  // A fresh connection reads what is stored: the best acknowledged score, never a score that
  // was not sent, and the last cloud save.
  int64_t LostUpdates() {
    client_ = std::make_unique<httplib::SSLClient>(opt_.host, opt_.port);
    client_->set_ca_cert_path(opt_.ca.c_str());
    client_->enable_server_certificate_verification(true);
    client_->set_tcp_nodelay(true);
    int64_t lost = 0;
    const auto me = Call("my_info_get", {{"account", account_}});
    if (!me) return 1;
    const int64_t stored = (*me)["point"];
    if (stored < ackedBest_ || stored > sentBest_) ++lost;
    if (!email_.empty() && cloudAcked_ > 0) {
      const auto save = Call("game_data_get", {{"cloud_id", email_}, {"id_token", idToken_}});
      const auto text = save ? server::UnpackText((*save)["game_data"].get<std::string>(), 1 << 20) : std::nullopt;
      const json j = text ? json::parse(*text, nullptr, false) : json();
      // A failed call, unreadable text or missing coin gives -1, below the smallest acknowledged
      // value of 1, so it counts as lost.
      const int64_t coin = j.is_object() ? j.value("coin", int64_t(-1)) : -1;
      if (coin < cloudAcked_ || coin > cloudSent_) ++lost;
    }
    return lost + staleReads_;
  }

  Tally& tally() { return tally_; }

 private:
  static constexpr const char* kCountries[5] = {"kr", "jp", "us", "de", "br"};
  static std::string Snapshot(int level) {
    return server::PackText(
        json{{"level", level}, {"mainUnitData", {{"inven_head", nullptr}, {"mechColor", {{"r", 9}}}}}}.dump());
  }

  const Options& opt_;
  int index_;
  std::mt19937_64 rng_;
  std::unique_ptr<httplib::SSLClient> client_;
  Tally tally_;
  std::string nickname_, account_, email_, idToken_;
  int64_t sentBest_ = 0, ackedBest_ = 0;
  int64_t cloudSent_ = 0, cloudAcked_ = 0, staleReads_ = 0;
};

// Reorders the vector, as nth_element sorts just enough to put element k in its place. With 10
// values p50 picks index 5 and p99.9 picks index 9; the min keeps the index inside the vector.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const size_t k = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
  return v[k];
}

// Takes a copy because Percentile reorders it. Without samples the result holds the count alone.
json Summary(std::vector<double> ms) {
  json j = {{"count", ms.size()}};
  if (ms.empty()) return j;
  for (double p : {50.0, 90.0, 99.0, 99.9}) {
    char key[32];
    std::snprintf(key, sizeof key, "p%g_ms", p);
    j[key] = std::round(Percentile(ms, p) * 100) / 100;
  }
  j["max_ms"] = std::round(*std::max_element(ms.begin(), ms.end()) * 100) / 100;
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  // A server killed under load (the cluster test) leaves sockets that a write would die on.
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--host") o.host = v;
    else if (k == "--port") o.port = std::stoi(v);
    else if (k == "--ca") o.ca = v;
    else if (k == "--clients") o.clients = std::stoi(v);
    else if (k == "--seconds") o.seconds = std::stoi(v);
    else if (k == "--label") o.label = v;
    else if (k == "--action") o.action = v;
    else if (k == "--depth") o.depth = std::stoll(v);
    else if (k == "--allow-errors") o.allowErrors = v == "1";
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.port <= 0 || o.ca.empty() || o.clients <= 0) {
    std::fprintf(stderr, "usage: steelrank-load-client --port P --ca FILE [--clients N] [--seconds S]\n");
    return 2;
  }

  std::vector<std::unique_ptr<Player>> players;
  for (int i = 0; i < o.clients; ++i) players.push_back(std::make_unique<Player>(o, i));
  // Every player is set up first, then all play at once.
  std::atomic<int> setupFailures{0};
  std::vector<std::thread> threads;
  for (auto& p : players) {
    threads.emplace_back([&, raw = p.get()] {
      if (!raw->SetUp()) ++setupFailures;
    });
  }
  for (auto& t : threads) t.join();
  threads.clear();

  const auto started = Clock::now();
  g_started = started;
  const Clock::time_point until = started + std::chrono::seconds(o.seconds);
  for (auto& p : players) threads.emplace_back([&, raw = p.get()] { raw->Play(until); });
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  int64_t lost = 0;
  for (auto& p : players) lost += p->LostUpdates();

  Tally all;
  for (auto& p : players) {
    for (auto& [action, ms] : p->tally().latencyMs) {
      auto& dst = all.latencyMs[action];
      dst.insert(dst.end(), ms.begin(), ms.end());
    }
    for (auto& [what, n] : p->tally().errors) all.errors[what] += n;
    all.requests += p->tally().requests;
    all.errorAtS.insert(all.errorAtS.end(), p->tally().errorAtS.begin(), p->tally().errorAtS.end());
  }
  std::sort(all.errorAtS.begin(), all.errorAtS.end());
  std::vector<double> every;
  json actions = json::object();
  for (auto& [action, ms] : all.latencyMs) {
    every.insert(every.end(), ms.begin(), ms.end());
    actions[action] = Summary(ms);
  }
  int64_t errors = 0;
  for (auto& [what, n] : all.errors) errors += n;
  const json out = {{"label", o.label},
                    {"clients", o.clients},
                    {"seconds", std::round(elapsed * 10) / 10},
                    {"requests", all.requests},
                    {"requests_per_second", std::round(double(all.requests) / elapsed)},
                    {"errors", errors},
                    {"error_kinds", all.errors},
                    {"setup_failures", setupFailures.load()},
                    {"lost_updates", lost},
                    {"first_error_s", all.errorAtS.empty() ? json() : json(std::round(all.errorAtS.front() * 100) / 100)},
                    {"last_error_s", all.errorAtS.empty() ? json() : json(std::round(all.errorAtS.back() * 100) / 100)},
                    {"latency", Summary(every)},
                    {"by_action", actions}};
  std::printf("%s\n", out.dump(2).c_str());
  return (errors == 0 || o.allowErrors) && lost == 0 && setupFailures == 0 ? 0 : 1;
}
