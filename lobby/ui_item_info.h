#pragma once
// The item details of the hangar's panels; here only the parameter text the reward cards share.
#include <string>

#include "data/inven_data.h"

class UIItemInfo {
 public:
  // One line per stat with a base value above 0: "<label> +<total>" and "(+<bonus>)" when the
  // level gives a bonus. Empty for no item.
  static std::string GetItemParamInfoString(const InvenDataPtr& item);
};
