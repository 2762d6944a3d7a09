#include "lobby/ui_panel_user_info.h"

#include <cstdlib>
#include <string>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "lobby/lobby_scene.h"

namespace {
constexpr const char* kFlagAtlas = "AtlasSprite/nationFlag";
constexpr int kTextLevelCaption = 7608;

GameData& Data() { return GameDataManager::instance().gameData; }

// How far the shown coins move in one frame at distance d.
int64_t CoinStep(int64_t d) {
  if (d > 100000) return 100000;
  if (d > 10000) return 10000;
  if (d > 1000) return 1000;
  if (d > 100) return 100;
  if (d > 10) return 10;
  return 1;
}
}  // namespace

void UIPanelUserInfo::Start() {
  if (nationFlag) nationFlag->gameObject()->SetActive(false);
  ChangeLocalString();
  GameData& data = Data();
  const int64_t maxExp = data.GetMaxExpPoint();
  if (levelText) levelText->setText(std::to_string(data.GetCurrentLevel()));
  if (expText) expText->setText(std::to_string(data.GetCurrentExpPoint()) + " /" + std::to_string(maxExp));
  if (goldText) goldText->setText(std::to_string(data.GetCoinValue()));
  if (expBar) expBar->setFillAmount(maxExp > 0 ? static_cast<float>(data.GetCurrentExpPoint()) / static_cast<float>(maxExp) : 0.f);
  currentCoin = currentCoin_ex = data.GetCoinValue();
}

void UIPanelUserInfo::ChangeLocalString() {
  if (levelCaption) levelCaption->setText(TemplateManager::instance().GetText(kTextLevelCaption));
}

void UIPanelUserInfo::UpdateMyArenaInfo() {
  const GameData& data = Data();
  if (nationFlag) {
    nationFlag->gameObject()->SetActive(true);
    nationFlag->SetSprite(kFlagAtlas, data.GetCountryCode().value_or(""));
  }
  if (nickName) nickName->setText(data.GetNickName().value_or(""));
}

void UIPanelUserInfo::AddCoin(int addCoin) {
  Data().AddCoinValue(addCoin);
  currentCoin = Data().GetCoinValue();
  isUpdate = true;
}

void UIPanelUserInfo::StepCoinCounter() {
  const int64_t d = std::llabs(currentCoin - currentCoin_ex);
  const int64_t step = CoinStep(d);
  currentCoin_ex += currentCoin > currentCoin_ex ? step : -step;
  if (std::llabs(currentCoin - currentCoin_ex) < 2) {
    currentCoin_ex = currentCoin;
    isUpdate = false;
  }
  if (goldText) goldText->setText(std::to_string(currentCoin_ex));
}

ENGINE_REGISTER_COMPONENT(UIPanelUserInfo) {
  t.Field("nationFlag", &UIPanelUserInfo::nationFlag)
      .Field("nickName", &UIPanelUserInfo::nickName)
      .Field("levelText", &UIPanelUserInfo::levelText)
      .Field("expText", &UIPanelUserInfo::expText)
      .Field("expBar", &UIPanelUserInfo::expBar)
      .Field("goldText", &UIPanelUserInfo::goldText)
      .Field("levelCaption", &UIPanelUserInfo::levelCaption)
      .Field("lobbyScene", &UIPanelUserInfo::lobbyScene);
  t.Method("UpdateMyArenaInfo", &UIPanelUserInfo::UpdateMyArenaInfo);
}
