/*
 * Fills one ranking row with either a player or a country, and asks the arena server about the
 * player when the row is selected. Both update methods store the values in the row's fields, then
 * ShowRow writes them into whichever labels and flag the row has. m_showsUser records which kind
 * was shown last, so that unchanged player rows can be skipped.
 */
#include "ui/ui_rank_info.h"

#include <charconv>
#include <string_view>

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
const std::string& FlagAtlas() {
  static const std::string path = "AtlasSprite/nationFlag";
  return path;
}

// Written in place, so a label keeps its storage when the new text fits.
void WriteLabel(engine::Text& t, int number, std::string_view suffix) {
  // An int needs at most 11 characters, as in -2147483648, so the conversion fits and its error
  // code need not be read.
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  t.text.assign(digits, end);
  t.text.append(suffix);
  t.SetDirty();
}

void ShowRow(const UIRankInfo& row, const std::string& name, const std::string& flagSprite) {
  if (engine::Text* t = row.nickNameLabel.get()) {
    WriteLabel(*t, row.rank, ". ");
    t->text.append(name);
  }
  if (engine::Text* t = row.pointLabel.get()) WriteLabel(*t, row.point, {});
  if (engine::Image* flag = row.nationFlag.get()) flag->SetSprite(FlagAtlas(), flagSprite);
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
  // Cleared so that the next player update writes the labels even when its values equal the fields
  // left here.
  m_showsUser = false;
  rank = rank_;
  point = point_;
  country = country_;
  const std::string code3 = TemplateManager::instance().GetCountryCode3(country);
  // The table's answer UNI selects the flag sprite "un"; otherwise the country string itself is
  // the sprite name.
  ShowRow(*this, code3, code3 == "UNI" ? std::string("un") : country);
}

void UIRankInfo::SelectRankUserInfo() {
  if (userName.empty()) return;
  WebRequestManager::instance()->SendArenaServerMessage(ArenaTag::kPlayerInfoGet, ArenaMessages::PlayerInfoGet(userName));
}
