#include "lobby/ui_panel_ranking.h"

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_rank_detail.h"
#include "lobby/ui_panel_rank_list.h"
#include "online/arena_messages.h"
#include "online/web_request_manager.h"
#include "ui/ui_rank_info.h"
#include "units/unit.h"

namespace {

constexpr int kTextBack = 53;
constexpr int kTextFriendlyBattle = 94;

GameData& Data() { return GameDataManager::instance().gameData; }

constexpr int kTextRanking = 65;

// What the ranking menu uses of the lobby.
Unit* MainUnit(LobbyScene* lobby) { return lobby ? lobby->mainUnit.get() : nullptr; }
Unit* ArenaUnit(LobbyScene* lobby) { return lobby ? lobby->arenaUnit.get() : nullptr; }
Unit* WinnerUnit(LobbyScene* lobby) { return lobby ? lobby->winnerUnit.get() : nullptr; }
void ShowBackMenu(LobbyScene* lobby, bool show) {
  if (lobby && lobby->backMenuObj) lobby->backMenuObj->SetActive(show);
}
void EnterFriendly(LobbyScene* lobby) {
  if (lobby) lobby->EnterFriendlyBatte();
}

void ShowUnit(Unit* unit, bool show) {
  if (unit) unit->gameObject()->SetActive(show);
}

void ShowObject(engine::Component* c, bool show) {
  if (c) c->gameObject()->SetActive(show);
}

bool IsOwnNickname(const std::string& name) {
  const auto& own = Data().GetNickName();
  return own && *own == name;
}

// The turntable turns every display unit alike; a rebuilt one takes the main unit's heading.
void FaceLikeMainUnit(Unit& unit, LobbyScene* lobby) {
  if (Unit* main = MainUnit(lobby)) unit.transform().setRotation(main->transform().rotation());
}

bool HasMech(const ArenaUserDetailInfoPtr& info) {
  return info && info->arenaSaveData && info->arenaSaveData->mainUnitData;
}

}  // namespace

void UIPanelRanking::RebuildUnit(Unit& unit, ArenaSaveData& snapshot) {
  // Parts hang on the sockets of the parts below them as those stand: a hidden unit's models are
  // not posed, so the unit is built shown and hidden again afterwards if it was.
  engine::SceneObject& obj = *unit.gameObject();
  const bool wasShown = obj.activeSelf();
  obj.SetActive(true);
  snapshot.mainUnitData->CheckNullEquipInvenData();
  unit.level = snapshot.level;
  unit.ClearAllAseemblyMechParts();
  unit.SetMechAssembly(snapshot.mainUnitData);
  unit.SetActiveSkillList(snapshot.activeSkillList);
  unit.SetPassiveSkillList(snapshot.passiveSkillList);
  unit.ResetParamData();
  obj.SetActive(wasShown);
}

std::vector<ArenaUserSimpleInfo>& UIPanelRanking::rankList() {
  return uiPanelRankList ? uiPanelRankList->rankList : m_noList;
}

std::vector<ArenaUserSimpleInfo>& UIPanelRanking::countryRankList() {
  return uiPanelRankList ? uiPanelRankList->countryRankList : m_noList;
}

void UIPanelRanking::SetUpdateEnd(bool isUpdateEnd) {
  if (uiPanelRankList) uiPanelRankList->isUpdateEnd = isUpdateEnd;
}

int UIPanelRanking::rankListVisit() const { return uiPanelRankList ? uiPanelRankList->visit() : 0; }

void UIPanelRanking::UpdateUserRankList() {
  UIPanelRankList* list = uiPanelRankList.get();
  if (!list) return;
  if (engine::RecycleListView* view = list->scroller.get()) {
    // The rows in sight stay where they are while the new page is added below them.
    const int first = view->StartDataIndex();
    view->ReloadData();
    if (first >= 0) view->JumpToDataIndex(first);
  }
  list->isUpdateLock = false;
  if (!list->rankList.empty()) {
    WebRequestManager::instance()->SendArenaServerMessage(
        ArenaTag::kPlayerInfoGet, ArenaMessages::PlayerInfoGet(list->rankList[0].userName), ArenaTag::kWinnerInfoGet);
  }
}

void UIPanelRanking::UpdateCountryRankList() {
  UIPanelRankList* list = uiPanelRankList.get();
  if (!list) return;
  for (size_t i = 0; i < list->countryRankInfoList.size(); ++i) {
    UIRankInfo* row = list->countryRankInfoList[i].get();
    if (!row) continue;
    const bool has = i < list->countryRankList.size();
    row->gameObject()->SetActive(has);
    if (has) {
      const ArenaUserSimpleInfo& c = list->countryRankList[i];
      row->UpdateRankCountryInfo(c.rank, c.point, c.country);
    }
  }
}

void UIPanelRanking::UpdateWinnerUserInfo(const ArenaUserDetailInfoPtr& info) {
  winnerInfo = info;
  Unit* winner = WinnerUnit(lobbyScene.get());
  if (!winner || !HasMech(info)) return;
  RebuildUnit(*winner, *info->arenaSaveData);
  FaceLikeMainUnit(*winner, lobbyScene.get());
  if (winnerRankUserInfo) winnerRankUserInfo->UpdateRankUserInfo(info->simpleInfo);
  // The answer comes after the list opened: the turntable follows who is first now.
  if (!m_isDetail && gameObject()->activeInHierarchy()) {
    const bool isMe = IsOwnNickname(info->simpleInfo.userName);
    ShowUnit(MainUnit(lobbyScene.get()), isMe);
    ShowUnit(winner, !isMe);
  }
}

void UIPanelRanking::UpdateEnemyUserInfo(const ArenaUserDetailInfoPtr& info) {
  enemyInfo = info;
  Unit* arena = ArenaUnit(lobbyScene.get());
  // The player's own row, or a player without a mech, opens nothing.
  if (!arena || !HasMech(info) || IsOwnNickname(info->simpleInfo.userName)) return;
  RebuildUnit(*arena, *info->arenaSaveData);
  FaceLikeMainUnit(*arena, lobbyScene.get());
  ChangeRankingSequence(true);
  if (enemyRankUserInfo) enemyRankUserInfo->UpdateRankUserInfo(info->simpleInfo);
  if (uiPanelRankDetail) uiPanelRankDetail->UpdataUnitInfo(arena);
  GameDataManager::instance().gameTempData.targetUnitInfo = info;
}

void UIPanelRanking::ChangeRankingSequence(bool isDetail) {
  m_isDetail = isDetail;
  LobbyScene* lobby = lobbyScene.get();
  ShowUnit(MainUnit(lobby), false);
  ShowUnit(ArenaUnit(lobby), false);
  ShowUnit(WinnerUnit(lobby), false);
  ShowObject(uiPanelRankList.get(), !isDetail);
  ShowObject(uiPanelRankDetail.get(), isDetail);
  ShowObject(enemyRankUserInfo.get(), isDetail);
  ShowObject(winnerRankUserInfo.get(), !isDetail);
  ShowBackMenu(lobby, !isDetail);
  if (isDetail) {
    if (uiPanelRankDetail && uiPanelRankDetail->aniEffect) uiPanelRankDetail->aniEffect->Play();
    ShowUnit(ArenaUnit(lobby), true);
    SoundManager::instance()->PlayEffect("se_click_02");
  } else {
    if (uiPanelRankList && uiPanelRankList->aniEffect) uiPanelRankList->aniEffect->Play();
    // Until the rank-1 player's mech has arrived the turntable keeps the player's own.
    const bool showOwn = !HasMech(winnerInfo) || IsOwnNickname(winnerInfo->simpleInfo.userName);
    ShowUnit(showOwn ? MainUnit(lobby) : WinnerUnit(lobby), true);
    SoundManager::instance()->PlayEffect("se_click_00");
  }
}

void UIPanelRanking::Awake() {
  if (uiPanelRankList) uiPanelRankList->uiPanelRanking = this;
  if (uiPanelRankDetail) {
    uiPanelRankDetail->uiPanelRanking = this;
    if (localStringList.empty()) localStringList = {uiPanelRankDetail->backText, uiPanelRankDetail->friendlyText};
  }
}

void UIPanelRanking::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  if (titleText) titleText->setText(texts.GetText(kTextRanking, "랭킹"));
  if (!localStringList.empty() && localStringList[0]) localStringList[0]->setText(texts.GetText(kTextBack, "뒤로"));
  if (localStringList.size() > 1 && localStringList[1])
    localStringList[1]->setText(texts.GetText(kTextFriendlyBattle, "친선 전투"));
  if (uiPanelRankList) uiPanelRankList->ChangeLocalString();
  if (uiPanelRankDetail) {
    uiPanelRankDetail->ChangeLocalString();
    if (m_isDetail) uiPanelRankDetail->UpdataUnitInfo(ArenaUnit(lobbyScene.get()));
  }
}

void UIPanelRanking::EnterFriendlyBattle() {
  if (!GameDataManager::instance().gameTempData.targetUnitInfo) return;
  EnterFriendly(lobbyScene.get());
}

ENGINE_REGISTER_COMPONENT(UIPanelRanking) {
  t.Field("lobbyScene", &UIPanelRanking::lobbyScene)
      .Field("uiPanelRankList", &UIPanelRanking::uiPanelRankList)
      .Field("uiPanelRankDetail", &UIPanelRanking::uiPanelRankDetail)
      .Field("winnerRankUserInfo", &UIPanelRanking::winnerRankUserInfo)
      .Field("enemyRankUserInfo", &UIPanelRanking::enemyRankUserInfo)
      .Field("aniEffect", &UIPanelRanking::aniEffect)
      .Field("localStringList", &UIPanelRanking::localStringList)
      .Field("titleText", &UIPanelRanking::titleText);
  t.Method("ChangeRankingSequence", &UIPanelRanking::ChangeRankingSequence);
  t.Method("ChangeLocalString", &UIPanelRanking::ChangeLocalString);
  t.Method("UpdateCountryRankList", &UIPanelRanking::UpdateCountryRankList);
  t.Method("BackToList", &UIPanelRanking::BackToList);
  t.Method("EnterFriendlyBattle", &UIPanelRanking::EnterFriendlyBattle);
}
