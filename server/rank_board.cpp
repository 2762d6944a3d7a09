/*
 * Keeps the players in ordered in-memory indexes and answers rank, page, country and opponent
 * questions from them. Rows arrive through Load, CatchUp and Apply and end in ApplyLocked, which
 * takes a changed player out of the indexes under his old values and puts him back under the new
 * ones. Readers share mutex_ and writers hold it alone. A second mutex keeps catch-ups from
 * overlapping, and a third guards the follower thread's stop flag. Load comes first, as it sets
 * the mark from which later catch-ups read the change feed.
 */
#include "server/rank_board.h"

#include <malloc.h>

#include <algorithm>
#include <unordered_set>

#include "server/server_log.h"

namespace server {

// Both pointers are kept, so the storage and the top_n setting must outlive the board.
RankBoard::RankBoard(Storage* storage, const int64_t* top_n, int64_t refresh_us, int64_t margin_us)
    : storage_(storage), top_n_(top_n), summed_top_n_(*top_n), refresh_us_(refresh_us), margin_us_(margin_us) {}

std::string RankBoard::CountryText(const std::array<char, 2>& c) {
  return c[0] ? std::string(c.data(), 2) : std::string();
}

bool RankBoard::Load() {
  std::vector<BoardRow> rows;
  int64_t mark = 0;
  // The lowest possible change time asks for the whole table. The query runs before mutex_ is
  // taken, and a failure leaves the board as it was.
  if (!storage_->BoardRows(INT64_MIN, &rows, &mark)) return false;
  std::unique_lock lock(mutex_);
  entries_.reserve(rows.size());
  by_account_.reserve(rows.size());
  for (const BoardRow& r : rows) ApplyLocked(r);
  feed_mark_ = mark;
  lock.unlock();
  // The whole table came as text (hundreds of megabytes at a million players): hand the freed
  // pages back rather than keep them as the process's size.
  rows = {};
  malloc_trim(0);
  return true;
}

// The flag is set under follow_mutex_ so that the follower cannot miss it between testing it and
// going to sleep. The join comes before the members the thread uses are destroyed.
RankBoard::~RankBoard() {
  {
    std::lock_guard lock(follow_mutex_);
    stop_following_ = true;
  }
  follow_wake_.notify_all();
  if (follower_.joinable()) follower_.join();
}

void RankBoard::StartFollowing(const std::function<int64_t()>& now_us) {
  if (refresh_us_ <= 0 || follower_.joinable()) return;
  follower_ = std::thread([this, now_us] {
    std::unique_lock lock(follow_mutex_);
    // A timeout returns false and runs another round; a stop returns true and ends the loop. The
    // lock is released during the catch-up, so the destructor can set the flag while a query is
    // running.
    while (!follow_wake_.wait_for(lock, std::chrono::microseconds(refresh_us_), [&] { return stop_following_; })) {
      lock.unlock();
      caught_up_at_ = 0;  // due
      CatchUp(now_us());
      lock.lock();
    }
  });
}

void RankBoard::CatchUp(int64_t now_us) {
  if (refresh_us_ > 0 && now_us - caught_up_at_.load() < refresh_us_) return;
  std::unique_lock guard(catch_up_mutex_, std::try_to_lock);
  if (!guard.owns_lock()) {
    if (refresh_us_ > 0) return;  // someone is at it; read what there is
    guard.lock();                 // refresh 0: every read sees every committed write
  }
  std::vector<BoardRow> rows;
  int64_t mark = feed_mark_.load();
  // Reading starts margin_us_ before the mark: with a mark of 10,000,000 and a margin of
  // 2,000,000, from 8,000,000. Rows seen twice do no harm, since ApplyLocked skips unchanged ones.
  // On failure neither the mark nor the catch-up time moves, so a later call reads the same span
  // again.
  if (!storage_->BoardRows(mark - margin_us_, &rows, &mark)) return;
  {
    std::unique_lock lock(mutex_);
    for (const BoardRow& r : rows) ApplyLocked(r);
  }
  // Never moves back, even if the feed returned a lower mark than the one held.
  feed_mark_ = std::max(feed_mark_.load(), mark);
  caught_up_at_ = now_us;
}

// Packs the first 32 hex digits into two 64-bit halves, 16 digits each. Uppercase digits are
// refused; of the remaining 32 characters only the count is checked.
std::optional<RankBoard::AccountKey> RankBoard::KeyOf(std::string_view hash) {
  if (hash.size() != 64) return std::nullopt;
  uint64_t half[2] = {0, 0};
  for (std::size_t i = 0; i < 32; ++i) {
    const char c = hash[i];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return std::nullopt;
    // Each digit shifts the half by four bits, so 'a' followed by '3' gives 0xa3.
    half[i / 16] = half[i / 16] << 4 | uint64_t(v);
  }
  return AccountKey{half[0], half[1]};
}

void RankBoard::IndexAccount(std::string_view account_hash, int64_t id) {
  const auto key = KeyOf(account_hash);
  if (!key) return;
  const auto [it, fresh] = by_account_.emplace(*key, id);
  // Once two ids share a key it stays at 0, since later ids differ from 0 as well. ByAccount then
  // answers nothing for that key.
  if (!fresh && it->second != id) it->second = 0;
}

std::optional<PlayerRecord> RankBoard::ByAccount(std::string_view account_hash) const {
  const auto key = KeyOf(account_hash);
  if (!key) return std::nullopt;
  std::shared_lock lock(mutex_);
  const auto at = by_account_.find(*key);
  if (at == by_account_.end() || at->second == 0) return std::nullopt;
  const auto it = entries_.find(at->second);
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = it->second;
  PlayerRecord p;
  p.id = it->first;
  p.nickname = e.nickname;
  p.country = CountryText(e.country);
  p.point = e.point;
  p.reached_at = e.reached_at;
  p.banned = e.banned;
  p.has_snapshot = e.has_snapshot;
  return p;
}

void RankBoard::Apply(const BoardRow& row) {
  {
    // Most records read back are as the board has them: a shared look is enough for those.
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(row.id);
    const std::optional<AccountKey> key = row.account_hash.empty() ? std::nullopt : KeyOf(row.account_hash);
    // A row whose account is not indexed yet goes on to the exclusive lock even if the rest is
    // known. A hash that gives no key could not be indexed, so it does not force that.
    if (it != entries_.end() && (!key || by_account_.count(*key))) {
      const Entry& e = it->second;
      const bool same_country = row.country.size() == 2 ? e.country[0] == row.country[0] && e.country[1] == row.country[1]
                                                         : e.country[0] == 0;
      if (e.point >= row.point && e.banned == row.banned && e.has_snapshot == row.has_snapshot && same_country &&
          (e.point > row.point || e.reached_at <= row.reached_at)) {
        return;
      }
    }
  }
  // Another writer may have changed the entry between the two locks, which is why ApplyLocked
  // compares again.
  std::unique_lock lock(mutex_);
  ApplyLocked(row);
}

void RankBoard::Apply(const PlayerRecord& p, std::string_view account_hash) {
  Apply(BoardRow{p.id, p.nickname, p.country, p.point, p.reached_at, p.banned, p.has_snapshot, 0,
                 std::string(account_hash)});
}

// The caller must hold mutex_ exclusively, because this changes the entries and the ordered
// indexes together.
void RankBoard::ApplyLocked(const BoardRow& row) {
  if (!row.account_hash.empty()) IndexAccount(row.account_hash, row.id);
  Entry e;
  e.nickname = row.nickname;
  if (row.country.size() == 2) e.country = {row.country[0], row.country[1]};
  e.point = row.point;
  e.reached_at = row.reached_at;
  e.banned = row.banned;
  e.has_snapshot = row.has_snapshot;
  auto it = entries_.find(row.id);
  if (it != entries_.end()) {
    const Entry& old = it->second;
    // Points only rise: an older copy of a row (a catch-up racing a fresher write) keeps the newer.
    if (old.point > e.point || (old.point == e.point && old.reached_at < e.reached_at)) {
      e.point = old.point;
      e.reached_at = old.reached_at;
    }
    if (old.point == e.point && old.reached_at == e.reached_at && old.banned == e.banned &&
        old.has_snapshot == e.has_snapshot && old.country == e.country) {
      return;
    }
    // Must come before the entry is overwritten: the index keys are built from the old values, and
    // `old` refers to that same entry.
    Remove(row.id, old);
    it->second = std::move(e);
  } else {
    it = entries_.emplace(row.id, std::move(e)).first;
  }
  Insert(row.id, it->second);
}

void RankBoard::Remove(int64_t id, const Entry& e) {
  // Insert leaves banned players out of the indexes, so there is nothing to take out.
  if (e.banned) return;
  const RankKey key{-e.point, e.reached_at, id};
  ranked_.erase(key);
  if (e.has_snapshot) candidates_.erase(PointKey{e.point, id});
  if (e.country[0]) {
    const std::string code = CountryText(e.country);
    auto c = countries_.find(code);
    if (c != countries_.end()) {
      c->second.members.erase(key);
      // Runs before an empty country is erased, because it also takes the country out of
      // country_order_ and does not put an empty one back.
      Resum(code, c->second);
      if (c->second.members.empty()) countries_.erase(c);
    }
  }
}

void RankBoard::Insert(int64_t id, const Entry& e) {
  if (e.banned) return;
  const RankKey key{-e.point, e.reached_at, id};
  ranked_.insert(key);
  if (e.has_snapshot) candidates_.insert(PointKey{e.point, id});
  if (e.country[0]) {
    const std::string code = CountryText(e.country);
    Country& c = countries_[code];
    c.members.insert(key);
    Resum(code, c);
  }
}

// The old sum is the key under which the country is filed, so that entry is erased before the sum
// changes. With a top_n of 3, members of 50, 40, 30 and 20 points give 120, filed as -120 so that
// the largest comes first.
void RankBoard::Resum(const std::string& code, Country& c) const {
  country_order_.erase({-c.sum, code});
  int64_t sum = 0, n = 0;
  for (auto it = c.members.begin(); it != c.members.end() && n < summed_top_n_; ++it, ++n) sum -= it->neg_point;
  c.sum = sum;
  if (!c.members.empty()) country_order_.insert({-c.sum, code});
}

int64_t RankBoard::RankOf(const PlayerRecord& p) const {
  std::shared_lock lock(mutex_);
  // Counts the keys ahead of this one, so the player need not be in the tree. Among 90, 80 and 70
  // points, a record matching the 80 has one ahead and ranks 2.
  return int64_t(ranked_.order_of_key(RankKey{-p.point, p.reached_at, p.id})) + 1;
}

int64_t RankBoard::Total() const {
  std::shared_lock lock(mutex_);
  return int64_t(ranked_.size());
}

int64_t RankBoard::Size() const {
  std::shared_lock lock(mutex_);
  return int64_t(entries_.size());
}

std::vector<RankRow> RankBoard::Page(int64_t first_rank, int64_t count) const {
  std::vector<RankRow> out;
  std::shared_lock lock(mutex_);
  if (first_rank < 1 || first_rank > int64_t(ranked_.size())) return out;
  // Ranks start at 1 and tree positions at 0. A first rank of 11 with a count of 10 gives ranks 11
  // to 20, or fewer at the end of the board.
  auto it = ranked_.find_by_order(std::size_t(first_rank - 1));
  for (int64_t rank = first_rank; it != ranked_.end() && rank < first_rank + count; ++it, ++rank) {
    const Entry& e = entries_.at(it->id);
    out.push_back(RankRow{rank, e.nickname, CountryText(e.country), e.point});
  }
  return out;
}

void RankBoard::ResumAllIfChanged() const {
  std::unique_lock lock(mutex_);
  // Tested again under the exclusive lock: several readers may have seen the change, and the first
  // one here does the work.
  if (summed_top_n_ == *top_n_) return;
  summed_top_n_ = *top_n_;
  for (auto& [code, c] : countries_) Resum(code, c);
}

std::vector<CountryRow> RankBoard::CountryPage(int64_t first_rank, int64_t count) const {
  std::vector<CountryRow> out;
  if (summed_top_n_ != *top_n_) ResumAllIfChanged();
  std::shared_lock lock(mutex_);
  int64_t rank = 1;
  // A std::set has no lookup by position, so the walk starts at the top and counts past the ranks
  // before first_rank.
  for (auto it = country_order_.begin(); it != country_order_.end() && rank < first_rank + count; ++it, ++rank) {
    if (rank >= first_rank) out.push_back(CountryRow{rank, it->second, -it->first});
  }
  return out;
}

std::vector<int64_t> RankBoard::Nearest(int64_t exclude, int64_t point, int64_t low, int64_t high,
                                        int64_t near_count) const {
  std::vector<PointKey> found;
  if (near_count <= 0) return {};
  {
    std::shared_lock lock(mutex_);
    // Each side gives its first near_count in (distance, id) order; the answer's are among them.
    // Upwards that is the tree's own order.
    const auto start = candidates_.lower_bound(PointKey{point, INT64_MIN});
    // `start` is the first candidate with `point` or more. Players exactly on `point` thus belong
    // to the upward side, and no one is found twice.
    int64_t taken = 0;
    for (auto it = start; it != candidates_.end() && it->point <= high && taken < near_count; ++it) {
      if (it->id == exclude) continue;
      found.push_back(*it);
      ++taken;
    }
    // Downwards, point by point, each point's players by ascending id: a crowd on one point
    // costs no more than the players taken from it.
    taken = 0;
    // group_end marks the exclusive end of the next group down. With candidates (80, id 4), (80,
    // id 9) and (90, id 2) and a point of 90, the first group is the two on 80, taken as 4 and
    // then 9.
    for (auto group_end = start; group_end != candidates_.begin() && taken < near_count;) {
      const int64_t value = std::prev(group_end)->point;
      if (value < low) break;
      const auto group = candidates_.lower_bound(PointKey{value, INT64_MIN});
      for (auto it = group; it != group_end && taken < near_count; ++it) {
        if (it->id == exclude) continue;
        found.push_back(*it);
        ++taken;
      }
      group_end = group;
    }
  }
  const auto distance = [point](const PointKey& k) { return k.point > point ? k.point - point : point - k.point; };
  // Up to twice near_count were collected. Around 100, a player on 98 comes before one on 103, and
  // at equal distance the lower id wins.
  std::sort(found.begin(), found.end(), [&](const PointKey& a, const PointKey& b) {
    return distance(a) != distance(b) ? distance(a) < distance(b) : a.id < b.id;
  });
  std::vector<int64_t> out;
  for (std::size_t i = 0; i < found.size() && int64_t(i) < near_count; ++i) out.push_back(found[i].id);
  return out;
}

std::vector<int64_t> RankBoard::RandomOthers(int64_t exclude, const std::vector<int64_t>& skip, int64_t count,
                                             std::mt19937_64& rng) const {
  std::vector<int64_t> out;
  if (count <= 0) return out;
  std::unordered_set<int64_t> taken(skip.begin(), skip.end());
  taken.insert(exclude);
  std::shared_lock lock(mutex_);
  const std::size_t n = candidates_.size();
  if (n == 0) return out;
  // With a count of 3 and three ids taken the limit is 15. Above it at least 13 candidates are
  // still free, so random draws seldom miss.
  if (n <= std::size_t(4 * count) + taken.size()) {
    // A small arena: every candidate, shuffled.
    for (const PointKey& k : candidates_) {
      if (!taken.count(k.id)) out.push_back(k.id);
    }
    std::shuffle(out.begin(), out.end(), rng);
    if (int64_t(out.size()) > count) out.resize(std::size_t(count));
    return out;
  }
  // A large one: random positions; most draws hit, so a few tries per pick are enough.
  std::uniform_int_distribution<std::size_t> pick(0, n - 1);
  // The cap on tries ends the loop even after many misses, so fewer than `count` ids may come
  // back. The insert refuses skipped ids as well as repeated draws.
  for (int tries = 0; int64_t(out.size()) < count && tries < 20 * count; ++tries) {
    const int64_t id = candidates_.find_by_order(pick(rng))->id;
    if (taken.insert(id).second) out.push_back(id);
  }
  return out;
}

}  // namespace server
