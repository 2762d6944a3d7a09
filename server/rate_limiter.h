// Token buckets per key (for example "sign_in|ip|203.0.113.7"), kept in memory per process.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
 public:
  // Each key may spend `burst` at once and earns `per_minute` back every minute.
  bool Allow(const std::string& key, double burst, double per_minute, double now_seconds);

 private:
  struct Bucket {
    double tokens = 0;
    double updated = 0;
  };
  void PruneLocked(double now_seconds);

  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
