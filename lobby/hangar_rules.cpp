/*
 * Decides whether a list of items may be sold, and supplies the message index, the save and the
 * text filling that go with it. The check runs in two passes: first each item on its own, counting
 * the accepted ones by type, then each counted type against the inventory. It changes nothing, so
 * removing the items and paying for them is up to the caller.
 */
#include "lobby/hangar_rules.h"

#include <algorithm>
#include <map>

#include "data/game_data_manager.h"
#include "engine/log.h"

namespace hangar {

bool IsRequiredSlot(PartsType type) {
  switch (type) {
    case PartsType::head:
    case PartsType::body:
    case PartsType::arms:
    case PartsType::leg:
    case PartsType::weapon_main:
    case PartsType::weapon_sword:
      return true;
    default:
      return false;
  }
}

SaleRefusal CheckSale(const GameData& data, const std::vector<InvenDataPtr>& items) {
  const std::vector<InvenDataPtr>& inven = data.GetInvenItemList();
  std::map<PartsType, int> selling;
  for (size_t i = 0; i < items.size(); ++i) {
    const InvenDataPtr& item = items[i];
    // Listed twice counts as not owned the second time: it can only be paid once.
    if (!item || std::find(inven.begin(), inven.end(), item) == inven.end() ||
        std::find(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i), item) != items.begin() + static_cast<std::ptrdiff_t>(i))
      return SaleRefusal::notOwned;
    if (item->GetEquipState()) return SaleRefusal::equipped;
    ++selling[item->partsType];
  }
  // Selling two heads out of three passes (3 - 2 = 1 left), while two out of two is refused (2 - 2
  // = 0). An empty list has no counts and ends in none.
  for (const auto& [type, count] : selling) {
    if (!IsRequiredSlot(type)) continue;
    const auto owned = std::count_if(inven.begin(), inven.end(), [type](const InvenDataPtr& i) { return i && i->partsType == type; });
    if (owned - count < 1) return SaleRefusal::lastOfRequiredSlot;
  }
  return SaleRefusal::none;
}

int RefusalTextIndex(SaleRefusal refusal) {
  switch (refusal) {
    case SaleRefusal::notOwned: return 7420;
    case SaleRefusal::equipped: return 7421;
    case SaleRefusal::lastOfRequiredSlot: return 7422;
    default: return 0;
  }
}

bool SaveNow(const char* what) {
  if (GameDataManager::instance().SaveGameData()) return true;
  engine::LogWarning("[hangar::SaveNow] the save after {} was refused; the change stays in memory", what);
  return false;
}

std::string FormatText(std::string text, std::initializer_list<std::string> values) {
  int index = 0;
  for (const std::string& v : values) {
    const std::string key = "{" + std::to_string(index++) + "}";
    // The search goes on behind the inserted value, so a value that contains its own key cannot
    // loop forever.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + v.size())) text.replace(at, key.size(), v);
  }
  return text;
}

}  // namespace hangar
