/*
 * Builds a set of known item ids from a JSON table and checks the items of a mech against it. Load
 * gathers the row indexes and hands them to FromIds, so a table read from disk and one made from
 * given ids are filled the same way. MechItemsKnown then looks ids up without changing the set.
 * Failures return an empty optional or false, with a message written through the caller's pointer.
 */
#include "server/item_table.h"

#include <fstream>
#include <sstream>

namespace server {

std::optional<ItemTable> ItemTable::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the item table " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text gives a discarded value, which is not an object, so bad
  // JSON and a missing list end in the same error below.
  const auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  const auto rows = doc.is_object() ? doc.find("itemParamList") : doc.end();
  if (!doc.is_object() || rows == doc.end() || !rows->is_array() || rows->empty()) {
    *error = "the item table " + path + " has no itemParamList rows";
    return std::nullopt;
  }
  std::unordered_set<int> ids;
  // One bad row rejects the whole table; repeated indexes collapse in the set.
  for (const auto& row : *rows) {
    const auto index = row.is_object() ? row.find("index") : row.end();
    if (!row.is_object() || index == row.end() || !index->is_number_integer()) {
      *error = "the item table " + path + " has a row without an integer index";
      return std::nullopt;
    }
    ids.insert(index->get<int>());
  }
  return FromIds(std::move(ids));
}

ItemTable ItemTable::FromIds(std::unordered_set<int> ids) {
  ItemTable t;
  t.ids_ = std::move(ids);
  return t;
}

bool ItemTable::MechItemsKnown(const nlohmann::json& arena_save_data, std::string* reason) const {
  static constexpr const char* kSlots[] = {"inven_head",   "inven_body",      "inven_arms",  "inven_leg",
                                           "inven_backpack", "inven_weapon", "inven_subWeapon", "inven_sword"};
  const auto unit = arena_save_data.is_object() ? arena_save_data.find("mainUnitData") : arena_save_data.end();
  if (!arena_save_data.is_object() || unit == arena_save_data.end() || !unit->is_object()) {
    *reason = "no mainUnitData";
    return false;
  }
  for (const char* slot : kSlots) {
    const auto item = unit->find(slot);
    if (item == unit->end() || item->is_null()) continue;
    if (!item->is_object()) {
      *reason = std::string(slot) + " is not an item";
      return false;
    }
    const auto type = item->find("partsType");
    // Tested before itemID, so an empty slot may carry a missing or unknown id.
    if (type != item->end() && type->is_number_integer() && type->get<int64_t>() == 0) continue;
    const auto id = item->find("itemID");
    // The range is tested before the cast to int, which could otherwise turn 4294967297 into 1 and
    // match item 1.
    if (id == item->end() || !id->is_number_integer() || id->get<int64_t>() < INT32_MIN ||
        id->get<int64_t>() > INT32_MAX || !Has(int(id->get<int64_t>()))) {
      *reason = std::string(slot) + " holds an item that is not in the item table";
      return false;
    }
  }
  return true;
}

}  // namespace server
