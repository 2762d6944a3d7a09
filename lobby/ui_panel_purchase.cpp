/*
 * Sells supply boxes one at a time for a fixed price in coins and shows the offer in the current
 * language. A purchase checks the balance, takes the coins, adds the box and saves, all within one
 * call.
 */
#include "lobby/ui_panel_purchase.h"

#include <fmt/format.h>

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/lobby_links.h"
#include "lobby/lobby_scene.h"
#include "lobby/lobby_text.h"

namespace {
constexpr int kTextBuy = 7502;
constexpr int kTextPrice = 7503;
}  // namespace

ENGINE_REGISTER_COMPONENT(UIPanelPurchase) {
  t.Field("lobbyScene", &UIPanelPurchase::lobbyScene)
      .Field("aniEffect", &UIPanelPurchase::aniEffect)
      .Field("localStringList", &UIPanelPurchase::localStringList);
  t.Method("ShowPurchasePop", &UIPanelPurchase::ShowPurchasePop);
  t.Method("CloseAction", &UIPanelPurchase::CloseAction);
  t.Method("AddSupplyBox", &UIPanelPurchase::AddSupplyBox);
}

void UIPanelPurchase::Awake() {
  gameData = &GameDataManager::instance().gameData;
  ChangeLocalString();
}

void UIPanelPurchase::ShowPurchasePop() {
  SoundManager::instance()->PlayEffect("se_click_02");
  gameObject()->SetActive(true);
  // Set again at each opening, so the texts match the language in use at that moment.
  ChangeLocalString();
  if (engine::UIPlayEffect* e = aniEffect.get()) e->Play();
}

void UIPanelPurchase::CloseAction() {
  gameObject()->SetActive(false);
  SoundManager::instance()->PlayEffect("se_click_00");
}

void UIPanelPurchase::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  // The order here is the order of localStringList. The price text is built from kSupplyBoxPrice,
  // so the label and the amount charged cannot drift apart.
  const std::string labels[] = {texts.GetText(85, "보급상자 구입"), texts.GetText(55, "닫기"),
                                texts.GetText(kTextBuy, "buy"),
                                lobby_text::Format(texts.GetText(kTextPrice, "price"), std::to_string(kSupplyBoxPrice))};
  for (size_t i = 0; i < localStringList.size() && i < std::size(labels); ++i)
    lobby_text::Set(localStringList[i].get(), labels[i]);
}

void UIPanelPurchase::AddSupplyBox() {
  // Falls back to the manager's data if the action is called before Awake has stored the pointer.
  GameData* data = gameData ? gameData : &GameDataManager::instance().gameData;
  LobbyScene* lobby = lobbyScene.get();
  // A balance of 49999 is refused with a message; exactly 50000 is accepted and leaves 0.
  if (data->GetCoinValue() < kSupplyBoxPrice) {
    lobby_links::ShowMessage(lobby, 50);
    return;
  }
  SoundManager::instance()->PlayEffect("se_upgrade");
  hangar::AddCoin(lobby, -kSupplyBoxPrice);
  lobby_links::AddBoxCount(lobby, 1);
  // The coins and the box are kept together at once rather than at the lobby's next save.
  lobby_links::SaveNow("UIPanelPurchase::AddSupplyBox");
}
