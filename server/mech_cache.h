// Opponents' packed mechs as they go into an opponent list (a JSON string, quotes included),
// so that a list of 49 is not 170 KB shipped from the database, copied and checked each time.
//
// A copy is keyed by where its text is stored (a player's own record or a shared sample one)
// and kept with the version the database gave that text. It is used only for a version at
// least the one read with the pick, in the same statement as the players: the database raises
// the version with every rewrite, whichever process or tool made it, so an answer never carries
// a mech older than the stored one. Versions only rise, so a newer copy may serve an older pick.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/storage.h"

namespace server {

class MechCache {
 public:
  // Holds up to about `budget_bytes` of texts; 0 keeps none.
  explicit MechCache(int64_t budget_bytes);

  // The text for `key` when the copy's version is at least key.version; nullptr otherwise.
  std::shared_ptr<const std::string> Find(const MechKey& key) const;
  // Keeps `json_text` for key (with key.version) unless a newer copy is there.
  void Put(const MechKey& key, std::shared_ptr<const std::string> json_text);

  int64_t Bytes() const;
  int64_t Count() const;

 private:
  struct Slot {
    int64_t version = 0;
    std::shared_ptr<const std::string> text;
  };
  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<int64_t, Slot> slots;  // by SlotId
    int64_t bytes = 0;
  };
  static constexpr std::size_t kShards = 32;
  // Own records by the player's id, sample records by minus one minus theirs.
  static int64_t SlotId(const MechKey& key) { return key.sample ? -1 - key.id : key.id; }
  Shard& ShardOf(int64_t slot_id) const;

  const int64_t shard_budget_;
  mutable std::array<Shard, kShards> shards_;
};

// A mech text as a JSON string: Base64 (every packed mech) as it stands between quotes,
// anything else escaped.
std::string MechJson(const std::string& text);

}  // namespace server
