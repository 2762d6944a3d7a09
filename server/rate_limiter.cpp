/*
 * Decides whether a key may act now by spending one token from its bucket. The shared storage is
 * asked first, and this process's own map decides when there is no storage or it gives no answer.
 */
#include "server/rate_limiter.h"

#include <algorithm>

#include "server/crypto.h"
#include "server/storage.h"

namespace server {

namespace {
constexpr std::size_t kPruneAbove = 50000;
constexpr double kIdleSeconds = 3600;
}  // namespace

bool RateLimiter::Allow(const std::string& key, double burst, double per_minute, double now_seconds) {
  if (shared_) {
    // Keys hold e-mails and addresses: the table keeps only their hash.
    const auto allowed = shared_->TakeRateToken(Sha256Hex(key), burst, per_minute, now_seconds);
    bool prune = false;
    {
      std::lock_guard lock(mutex_);
      if (now_seconds - last_prune_ > 600) {
        last_prune_ = now_seconds;
        prune = true;
      }
    }
    // Due at most once in 600 seconds per process. The call is made after the lock is released, so
    // other requests do not wait for it.
    if (prune) shared_->PruneRateBuckets(now_seconds - kIdleSeconds);
    if (allowed) return *allowed;
  }
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kPruneAbove) PruneLocked(now_seconds);
  auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst, now_seconds});
  Bucket& b = it->second;
  if (!inserted) {
    const double elapsed = std::max(0.0, now_seconds - b.updated);
    // With a burst of 5, 30 per minute and 1 token left 4 seconds ago, the bucket now holds 3.
    b.tokens = std::min(burst, b.tokens + elapsed * per_minute / 60.0);
    b.updated = now_seconds;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

void RateLimiter::PruneLocked(double now_seconds) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    if (now_seconds - it->second.updated > kIdleSeconds) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace server
