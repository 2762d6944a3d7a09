// The item ids of the game's item table, which the server ships with: uploaded and imported mechs
// may only hold items the game can build.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace server {

class ItemTable {
 public:
  // Reads the ids ("index") of the rows of "itemParamList" in the game's table file.
  static std::optional<ItemTable> Load(const std::string& path, std::string* error);
  static ItemTable FromIds(std::unordered_set<int> ids);

  bool Has(int id) const { return ids_.count(id) != 0; }
  std::size_t size() const { return ids_.size(); }

  // Whether every item slot of the mech of an ArenaSaveData record (JSON form) holds an item of
  // the table. A slot that is null or holds an item of partsType 0 is empty, as the game reads
  // it. On false, `reason` names the slot.
  bool MechItemsKnown(const nlohmann::json& arena_save_data, std::string* reason) const;

 private:
  std::unordered_set<int> ids_;
};

}  // namespace server
