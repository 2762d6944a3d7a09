#pragma once
// The world and country ranking lists of the ranking menu.
#include "data/arena_user_simple_info.h"
#include "engine/object.h"
#include "engine/ref.h"
#include <vector>

class LobbyScene;

class UIPanelRankList : public engine::Component {
 public:
  engine::Ref<LobbyScene> lobbyScene;  // set by the lobby when it wakes
  std::vector<ArenaUserSimpleInfo> rankList;
  std::vector<ArenaUserSimpleInfo> countryRankList;
  bool isUpdateEnd = false;
  bool isUpdateLock = false;

  void ResetList();
};
