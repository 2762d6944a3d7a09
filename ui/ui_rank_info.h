#pragma once
// One row of a ranking: the lobby's rank lists (a cell of the recycling list view there) and the
// battle's live top five.
#include <string>

#include "data/arena_user_simple_info.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui_list.h"

namespace engine {
class Image;
class Text;
class UIPlayEffect;
}  // namespace engine

class UIRankInfo : public engine::RecycleListCell {
 public:
  engine::Ref<engine::Image> nationFlag;
  engine::Ref<engine::Text> nickNameLabel, pointLabel;
  int rank = 0;
  int point = 0;
  std::string userName;
  std::string country;
  engine::Ref<engine::Component> uiPanelRanking;  // the lobby's ranking panel, when in the lobby
  engine::Ref<engine::UIPlayEffect> aniEffect;

  void UpdateRankUserInfo(const ArenaUserSimpleInfo& info);
  void UpdateRankCountryInfo(int rank, int point, const std::string& country);
  void SelectRankUserInfo();

 private:
  bool m_showsUser = false;  // the labels show rank, point and name as set by UpdateRankUserInfo
};
