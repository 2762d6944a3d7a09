#pragma once
// An opponent: its ranking line and its mech snapshot (none when the snapshot could not be read).
#include <memory>

#include "data/arena_save_data.h"
#include "data/arena_user_simple_info.h"

struct ArenaUserDetailInfo {
  ArenaUserSimpleInfo simpleInfo;
  std::shared_ptr<ArenaSaveData> arenaSaveData = std::make_shared<ArenaSaveData>();
};

using ArenaUserDetailInfoPtr = std::shared_ptr<ArenaUserDetailInfo>;
