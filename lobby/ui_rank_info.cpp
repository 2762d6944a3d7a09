/*
 * Makes the rank entry's flag, nickname, points, ranking panel and effect known to the engine's
 * type registry by name.
 */
#include "lobby/ui_rank_info.h"

#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"

ENGINE_REGISTER_COMPONENT(UIRankInfo) {
  t.Field("nationFlag", &UIRankInfo::nationFlag)
      .Field("nickNameLabel", &UIRankInfo::nickNameLabel)
      .Field("pointLabel", &UIRankInfo::pointLabel)
      .Field("uiPanelRanking", &UIRankInfo::uiPanelRanking)
      .Field("aniEffect", &UIRankInfo::aniEffect);
}
