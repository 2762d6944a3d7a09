#include "server/mech_cache.h"

#include <nlohmann/json.hpp>

#include "server/packing.h"

namespace server {

namespace {

// What a copy costs beyond its text: the slot, the node and the shared text's control block.
constexpr int64_t kSlotOverhead = 96;

int64_t CostOf(const std::string& text) { return int64_t(text.size()) + kSlotOverhead; }

}  // namespace

MechCache::MechCache(int64_t budget_bytes) : shard_budget_(budget_bytes / int64_t(kShards)) {}

MechCache::Shard& MechCache::ShardOf(int64_t slot_id) const {
  return shards_[std::hash<int64_t>{}(slot_id) % kShards];
}

std::shared_ptr<const std::string> MechCache::Find(const MechKey& key) const {
  const int64_t id = SlotId(key);
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const auto it = shard.slots.find(id);
  if (it == shard.slots.end() || it->second.version < key.version) return nullptr;
  return it->second.text;
}

void MechCache::Put(const MechKey& key, std::shared_ptr<const std::string> json_text) {
  if (!json_text || CostOf(*json_text) > shard_budget_) return;
  const int64_t id = SlotId(key);
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  auto [it, added] = shard.slots.try_emplace(id);
  if (!added) {
    if (it->second.version > key.version) return;
    shard.bytes -= CostOf(*it->second.text);
  }
  it->second = Slot{key.version, std::move(json_text)};
  shard.bytes += CostOf(*it->second.text);
  // Over its share, the shard drops copies from the front of its table: in effect at random,
  // which costs nothing to keep track of. The one just put stays.
  for (auto drop = shard.slots.begin(); shard.bytes > shard_budget_ && drop != shard.slots.end();) {
    if (drop->first == id) {
      ++drop;
      continue;
    }
    shard.bytes -= CostOf(*drop->second.text);
    drop = shard.slots.erase(drop);
  }
}

int64_t MechCache::Bytes() const {
  int64_t sum = 0;
  for (const Shard& s : shards_) {
    std::lock_guard lock(s.mutex);
    sum += s.bytes;
  }
  return sum;
}

int64_t MechCache::Count() const {
  int64_t sum = 0;
  for (const Shard& s : shards_) {
    std::lock_guard lock(s.mutex);
    sum += int64_t(s.slots.size());
  }
  return sum;
}

std::string MechJson(const std::string& text) {
  if (IsBase64Text(text)) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
  }
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace server
