// The arena's ranking held in memory beside the database, which stays the source of truth.
// Every rank question (one player's rank, a page at any depth, the total, players near a point,
// the country ranking) is an order-statistic lookup of O(log n), whatever the arena's size.
//
// The board is filled from the players table at start and then follows it through the change
// feed (players.change_at): a read that finds the board older than `refresh_us` first applies
// the rows changed since. What this process writes itself is applied at once, and any player
// record read from the database is applied too, so a reporter sees his exact new rank at once;
// other processes' writes show after at most the refresh interval.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/storage.h"

namespace server {

class RankBoard {
 public:
  // `margin_us`: how far back each catch-up reads again, for writes of other processes that
  // committed a little after their change time.
  // `top_n` (a country's point is the sum of its best top_n) is read at every country question,
  // so a change of the setting shows at once.
  RankBoard(Storage* storage, const int64_t* top_n, int64_t refresh_us, int64_t margin_us = 2'000'000);

  // Reads the whole players table. False when the database does not answer.
  bool Load();
  // Applies the changes since the last catch-up when the board is older than the refresh
  // interval (with a refresh of 0, always). One caller does it; the others read on. While a
  // follower thread runs, requests leave it to that thread.
  void CatchUp(int64_t now_us);
  // A thread that catches up every refresh interval, so that no request waits for it (a busy
  // arena changes thousands of rows a second). Does nothing with a refresh of 0.
  void StartFollowing(const std::function<int64_t()>& now_us);
  ~RankBoard();

  // A player's current state as read from (or written to) the database.
  void Apply(const BoardRow& row);
  void Apply(const PlayerRecord& player, std::string_view account_hash = {});

  // The player of an account hash (the SHA-256 hex the database keeps), with the columns the
  // board holds (not `sample`, not `created_at`). An account's player never changes, so the
  // answer is only as old as the board: exact for this process's writes, within the refresh
  // interval for the others'. Nothing for a hash the board has not seen (made elsewhere since
  // the last catch-up: ask the database).
  std::optional<PlayerRecord> ByAccount(std::string_view account_hash) const;

  int64_t RankOf(const PlayerRecord& player) const;
  int64_t Total() const;
  std::vector<RankRow> Page(int64_t first_rank, int64_t count) const;
  std::vector<CountryRow> CountryPage(int64_t first_rank, int64_t count) const;
  // Opponent choice among players that are not banned and have a mech, `exclude` left out:
  // the `near_count` nearest to `point` within [low, high] (nearest first, then lower id),
  // and `random_count` more drawn at random from the rest, leaving out `skip`.
  std::vector<int64_t> Nearest(int64_t exclude, int64_t point, int64_t low, int64_t high, int64_t near_count) const;
  std::vector<int64_t> RandomOthers(int64_t exclude, const std::vector<int64_t>& skip, int64_t count,
                                    std::mt19937_64& rng) const;

  int64_t Size() const;  // players known, banned ones too

 private:
  // Rank order: point descending, then the earlier reach, then the lower id.
  struct RankKey {
    int64_t neg_point, reached_at, id;
    bool operator<(const RankKey& o) const {
      if (neg_point != o.neg_point) return neg_point < o.neg_point;
      if (reached_at != o.reached_at) return reached_at < o.reached_at;
      return id < o.id;
    }
  };
  // Opponent candidates by point, then id.
  struct PointKey {
    int64_t point, id;
    bool operator<(const PointKey& o) const { return point != o.point ? point < o.point : id < o.id; }
  };
  template <class Key>
  using OrderTree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                     __gnu_pbds::tree_order_statistics_node_update>;
  struct Entry {
    std::string nickname;
    std::array<char, 2> country{};  // "" or two letters
    int64_t point = 0;
    int64_t reached_at = 0;
    bool banned = false;
    bool has_snapshot = false;
  };
  struct Country {
    std::set<RankKey> members;
    int64_t sum = 0;
  };
  // The first 128 bits of an account's SHA-256: to hit one of ten million accounts by guessing
  // takes some 2^105 tries. Two accounts that share them (never seen) are left to the database.
  struct AccountKey {
    uint64_t high = 0, low = 0;
    bool operator==(const AccountKey& o) const { return high == o.high && low == o.low; }
  };
  struct AccountKeyHash {
    std::size_t operator()(const AccountKey& k) const { return std::size_t(k.high ^ (k.low >> 7)); }
  };
  static std::optional<AccountKey> KeyOf(std::string_view account_hash);
  void IndexAccount(std::string_view account_hash, int64_t id);

  void ApplyLocked(const BoardRow& row);
  void Remove(int64_t id, const Entry& e);
  void Insert(int64_t id, const Entry& e);
  void Resum(const std::string& code, Country& c) const;
  void ResumAllIfChanged() const;
  static std::string CountryText(const std::array<char, 2>& c);

  Storage* storage_;
  const int64_t* top_n_;
  mutable std::atomic<int64_t> summed_top_n_{0};  // the top_n that the sums below were made with
  const int64_t refresh_us_;
  const int64_t margin_us_;

  mutable std::shared_mutex mutex_;
  std::unordered_map<int64_t, Entry> entries_;
  std::unordered_map<AccountKey, int64_t, AccountKeyHash> by_account_;  // id; 0 when shared
  OrderTree<RankKey> ranked_;
  OrderTree<PointKey> candidates_;
  mutable std::map<std::string, Country> countries_;
  mutable std::set<std::pair<int64_t, std::string>> country_order_;  // (-sum, code)

  std::mutex catch_up_mutex_;
  std::thread follower_;
  std::mutex follow_mutex_;
  std::condition_variable follow_wake_;
  bool stop_following_ = false;
  std::atomic<int64_t> caught_up_at_{0};
  std::atomic<int64_t> feed_mark_{0};  // highest change time seen
};

}  // namespace server
