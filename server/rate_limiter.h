// Token buckets per key (for example "sign_in|ip|203.0.113.7"). With a storage the buckets live
// in the database, so every process behind a balancer spends from the same ones; without one
// (or while the database does not answer) they are kept in this process.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class Storage;

class RateLimiter {
 public:
  RateLimiter() = default;
  explicit RateLimiter(Storage* shared) : shared_(shared) {}

  // Each key may spend `burst` at once and earns `per_minute` back every minute.
  bool Allow(const std::string& key, double burst, double per_minute, double now_seconds);

 private:
  struct Bucket {
    double tokens = 0;
    double updated = 0;
  };
  void PruneLocked(double now_seconds);

  Storage* shared_ = nullptr;
  std::mutex mutex_;
  double last_prune_ = 0;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
