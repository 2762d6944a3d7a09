/*
 * Decides for each call whether a key may go ahead, from a token bucket refilled by the time since
 * that key's last call.
 */
#include "server/rate_limiter.h"

#include <algorithm>

namespace server {

namespace {
constexpr std::size_t kPruneAbove = 50000;
constexpr double kIdleSeconds = 3600;
}  // namespace

bool RateLimiter::Allow(const std::string& key, double burst, double per_minute, double now_seconds) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kPruneAbove) PruneLocked(now_seconds);
  auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst, now_seconds});
  Bucket& b = it->second;
  if (!inserted) {
    const double elapsed = std::max(0.0, now_seconds - b.updated);
    // At 30 per minute, 4 seconds earn 2 tokens; the total stops at `burst`.
    b.tokens = std::min(burst, b.tokens + elapsed * per_minute / 60.0);
    b.updated = now_seconds;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

// The caller must hold mutex_. A dropped key starts again with a full bucket.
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
