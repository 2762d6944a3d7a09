/*
 * Draws the rewards of a supply box into the game data and then plays them back as cards revealed
 * in turn. ShowOpenBoxAni hides the cards and buttons, has DrawBoxRewards settle and save every
 * card's reward, and starts the ShowButtonAni routine, which is presentation apart from a closing
 * save. ShowOpenBoxAni takes no box itself, so its caller has to do that first, as ReOpenBoxAction
 * does. The flag m_showing covers the time from the draw to the return of the buttons and blocks
 * another opening meanwhile.
 */
#include "lobby/ui_panel_open_box.h"

#include <algorithm>

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/random.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/hangar_lobby.h"
#include "lobby/lobby_links.h"
#include "lobby/lobby_scene.h"
#include "lobby/lobby_text.h"
#include "lobby/open_box_obj.h"
#include "lobby/ui_reward_obj.h"

ENGINE_REGISTER_COMPONENT(UIPanelOpenBox) {
  t.Field("lobbyScene", &UIPanelOpenBox::lobbyScene)
      .Field("closeBtn", &UIPanelOpenBox::closeBtn)
      .Field("reOpenBtn", &UIPanelOpenBox::reOpenBtn)
      .Field("openBoxObj", &UIPanelOpenBox::openBoxObj)
      .Field("rewardObjList", &UIPanelOpenBox::rewardObjList)
      .Field("openBoxCount", &UIPanelOpenBox::openBoxCount)
      .Field("localStringList", &UIPanelOpenBox::localStringList)
      .Field("aniEffList", &UIPanelOpenBox::aniEffList);
  t.Method("ShowOpenBoxAni", &UIPanelOpenBox::ShowOpenBoxAni);
  t.Method("ReOpenBoxAction", &UIPanelOpenBox::ReOpenBoxAction);
  t.Method("ResetUILayout", &UIPanelOpenBox::ResetUILayout);
  t.Method("ReturnMainMenu", &UIPanelOpenBox::ReturnMainMenu);
}

namespace {
// Tries at a skill type before a card falls back to coins.
constexpr int kSkillTries = 10;
GameData& Data() { return GameDataManager::instance().gameData; }
}  // namespace

void UIPanelOpenBox::Start() { ChangeLocalString(); }

void UIPanelOpenBox::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  if (!localStringList.empty()) lobby_text::Set(localStringList[0].get(), texts.GetText(68, "다시 열기"));
  if (localStringList.size() > 1) lobby_text::Set(localStringList[1].get(), texts.GetText(55, "닫기"));
  for (const auto& card : rewardObjList)
    if (UIRewardObj* c = card.get()) c->ChangeLocalString();
}

void UIPanelOpenBox::ShowButtons(bool show) {
  if (closeBtn) lobby_text::Show(closeBtn->gameObject(), show);
  if (reOpenBtn) lobby_text::Show(reOpenBtn->gameObject(), show);
}

void UIPanelOpenBox::ShowOpenBoxAni() {
  if (OpenBoxObj* box = openBoxObj.get()) box->StartBoxOpenAni();
  ShowButtons(false);
  for (const auto& card : rewardObjList)
    if (UIRewardObj* c = card.get()) lobby_text::Show(c->gameObject(), false);
  // The cards receive their rewards while hidden; the routine started below shows them without
  // drawing again.
  DrawBoxRewards();
  lobby_text::Set(openBoxCount.get(), std::to_string(Data().GetRemainBoxCount()));
  m_showing = true;
  StartRoutine(ShowButtonAni());
}

// The lists of drawn skills start empty for each box, so a type can come up again in the next box
// but not twice in this one. The two learning flags are read once and hold for all the cards.
void UIPanelOpenBox::DrawBoxRewards() {
  GameDataManager& m = GameDataManager::instance();
  avoidDupSkill_act.clear();
  avoidDupSkill_pas.clear();
  isAbleLearnActiveSkill = m.IsAbleLearnMoreActiveSkill();
  isAbleLearnPassiveSkill = m.IsAbleLearnMorePassiveSkill();
  for (const auto& card : rewardObjList)
    if (UIRewardObj* c = card.get()) RewardOpenBoxProcess(*c);
  lobby_links::SaveNow("UIPanelOpenBox::ShowOpenBoxAni");
}

// With four cards the reveal takes 1 second plus 4 times 0.5, then 1.1 seconds more, before the
// wait for the counters begins. A missing card still uses its half second and its sound.
engine::Routine UIPanelOpenBox::ShowButtonAni() {
  co_await engine::WaitForSeconds(1.f);
  for (const auto& card : rewardObjList) {
    if (UIRewardObj* c = card.get()) {
      lobby_text::Show(c->gameObject(), true);
      if (engine::UIPlayEffect* e = c->anyEffect.get()) e->Play();
    }
    SoundManager::instance()->PlayEffect("se_upgrade");
    co_await engine::WaitForSeconds(0.5f);
  }
  co_await engine::WaitForSeconds(1.f);
  co_await engine::WaitForSeconds(0.1f);
  // Waits until no card is still counting, for at most 100 steps of 0.1 seconds. The limit brings
  // the buttons back after about 10 seconds even if a card never finishes.
  for (int check = 0; check < 100; ++check) {
    const bool counting = std::any_of(rewardObjList.begin(), rewardObjList.end(),
                                      [](const engine::Ref<UIRewardObj>& c) { return c && c->isUpdateStart; });
    if (!counting) break;
    co_await engine::WaitForSeconds(0.1f);
  }
  lobby_text::Set(openBoxCount.get(), std::to_string(Data().GetRemainBoxCount()));
  ShowButtons(true);
  for (const auto& e : aniEffList)
    if (engine::UIPlayEffect* p = e.get()) p->Play();
  SoundManager::instance()->PlayEffect("se_click_02");
  m_showing = false;
  lobby_links::SaveNow("UIPanelOpenBox::ShowButtonAni");
}

void UIPanelOpenBox::ReOpenBoxAction() {
  // A press during the reveal would otherwise take another box and start a second routine over the
  // same cards.
  if (m_showing) return;
  LobbyScene* lobby = lobbyScene.get();
  if (Data().GetRemainBoxCount() < 1) {
    SoundManager::instance()->PlayEffect("se_click_00");
    lobby_links::ShowMessage(lobby, 51);
    return;
  }
  // Taken before the draw, so the save inside DrawBoxRewards holds both the lower box count and
  // the new rewards.
  lobby_links::AddBoxCount(lobby, -1);
  ResetUILayout();
  ShowOpenBoxAni();
  SoundManager::instance()->PlayEffect("se_click_01");
}

void UIPanelOpenBox::ResetUILayout() {
  if (OpenBoxObj* box = openBoxObj.get()) box->HiddenObject();
}

void UIPanelOpenBox::ReturnMainMenu() {
  if (LobbyScene* lobby = lobbyScene.get()) lobby->ReturnMainMenu();
}

// Tries an item first, then a skill, and ends with coins, so each call gives exactly one reward. A
// full inventory rules out the item and moves on to the skills.
void UIPanelOpenBox::RewardOpenBoxProcess(UIRewardObj& card) {
  GameDataManager& m = GameDataManager::instance();
  GameData& data = m.gameData;
  if (engine::Random::Range(0, 3) == 0 && !data.IsOverInvenCount()) {
    auto item = std::make_shared<InvenData>(TemplateManager::instance().GetRandomItemIndex());
    item->GeneratorRandomParam();
    item->isNewGetItem = true;
    data.AddInvenItemData(item);
    card.SetRewardObject_item(item);
    return;
  }
  // A skill that this box has not rewarded yet and can still grow; 0 when every try failed.
  auto drawSkill = [](int endType, std::vector<int>& avoid, auto isAtMax) {
    for (int tries = 0; tries < kSkillTries; ++tries) {
      const int type = engine::Random::Range(1, endType);
      if (std::find(avoid.begin(), avoid.end(), type) != avoid.end() || isAtMax(type)) continue;
      avoid.push_back(type);
      return type;
    }
    return 0;
  };
  // The passive roll belongs to the else branch: once the active branch is entered, a draw that
  // fails all its tries goes straight to coins.
  if (engine::Random::Range(0, 3) == 0 && isAbleLearnActiveSkill) {
    const int type = drawSkill(static_cast<int>(ActiveSkillType::max), avoidDupSkill_act,
                               [&m](int t) { return m.IsOverMaxLevelCheckActiveSkill(t); });
    if (type > 0) {
      card.SetRewardObject_activeSkill(static_cast<ActiveSkillType>(type), engine::Random::Range(20, 81));
      return;
    }
  } else if (engine::Random::Range(0, 2) == 0 && isAbleLearnPassiveSkill) {
    const int type = drawSkill(static_cast<int>(PassiveSkillType::max), avoidDupSkill_pas,
                               [&m](int t) { return m.IsOverMaxLevelCheckPassiveSkill(t); });
    if (type > 0) {
      card.SetRewardObject_passiveSkill(static_cast<PassiveSkillType>(type), engine::Random::Range(20, 81));
      return;
    }
  }
  RewardCoinProcess(card);
}

void UIPanelOpenBox::RewardCoinProcess(UIRewardObj& card) {
  const int level = std::min(Data().GetCurrentLevel(), 1000);
  // The integer division rounds the level down to a multiple of ten. Level 257 counts as 250, so
  // the random part is drawn with 7250 as its upper argument; the cap at level 1000 limits that
  // argument to 8000.
  const int amount = 10000 + engine::Random::Range(0, level / 10 * 10 + 7000);
  // Credited at the draw, before the card is visible, so the save that follows includes it.
  hangar::AddCoin(lobbyScene.get(), amount);
  card.SetRewardObject_coin(amount);
}
