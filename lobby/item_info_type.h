#pragma once
// Which panel an item info view belongs to: it equips in the assembly view, sells in the
// management view.
enum class ItemInfoType : int { assembly = 0, management = 1 };
