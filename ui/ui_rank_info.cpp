#include "ui/ui_rank_info.h"

#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "online/arena_messages.h"
#include "online/web_request_manager.h"

ENGINE_REGISTER_COMPONENT(UIRankInfo) {
  t.Base<engine::RecycleListCell>();
  t.Field("nationFlag", &UIRankInfo::nationFlag)
      .Field("nickNameLabel", &UIRankInfo::nickNameLabel)
      .Field("pointLabel", &UIRankInfo::pointLabel)
      .Field("uiPanelRanking", &UIRankInfo::uiPanelRanking)
      .Field("aniEffect", &UIRankInfo::aniEffect);
  t.Method("SelectRankUserInfo", &UIRankInfo::SelectRankUserInfo);
}

namespace {
constexpr const char* kFlagAtlas = "AtlasSprite/nationFlag";

void ShowRow(const UIRankInfo& row, const std::string& name, const std::string& flagSprite) {
  if (engine::Text* t = row.nickNameLabel.get()) t->setText(std::to_string(row.rank) + ". " + name);
  if (engine::Text* t = row.pointLabel.get()) t->setText(std::to_string(row.point));
  if (engine::Image* flag = row.nationFlag.get()) flag->SetSprite(kFlagAtlas, flagSprite);
}
}  // namespace

void UIRankInfo::UpdateRankUserInfo(const ArenaUserSimpleInfo& info) {
  // The battle's live ranking passes every row each second, mostly unchanged: the labels are
  // only written again (new strings) when something they show changed.
  if (m_showsUser && rank == info.rank && point == info.point && userName == info.userName && country == info.country)
    return;
  m_showsUser = true;
  rank = info.rank;
  point = info.point;
  userName = info.userName;
  country = info.country;
  ShowRow(*this, userName, country);
}

void UIRankInfo::UpdateRankCountryInfo(int rank_, int point_, const std::string& country_) {
  m_showsUser = false;
  rank = rank_;
  point = point_;
  country = country_;
  const std::string code3 = TemplateManager::instance().GetCountryCode3(country);
  ShowRow(*this, code3, code3 == "UNI" ? std::string("un") : country);
}

void UIRankInfo::SelectRankUserInfo() {
  if (userName.empty()) return;
  WebRequestManager::instance()->SendArenaServerMessage(ArenaTag::kPlayerInfoGet, ArenaMessages::PlayerInfoGet(userName));
}
