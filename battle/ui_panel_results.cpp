/*
 * Runs the result panels shown after a battle and pays out what the battle earned. Show copies the
 * battle's figures from the BattleScene into the texts, loads bonusExp, curExp and maxExp, and
 * starts BonusExpEvent, which moves the bonus into the level bar step by step. Levels rise in the
 * GameData during the count; coins, leftover experience and boxes follow at its end, then the
 * save, and only then the buttons appear. The friendly panel shares the label handling but pays
 * nothing: it names the winner and passes both buttons on to the scene.
 */
#include "battle/ui_panel_results.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "battle/battle_scene.h"
#include "battle/status_displays.h"
#include "core/global.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "engine/world.h"
#include "online/arena_messages.h"
#include "online/pop_up_sink.h"
#include "online/web_request_manager.h"
#include "units/unit.h"

// The counters bonusExp, curExp, maxExp and addBoxCount are left out, because Show sets them
// afresh from the battle and the game data.
ENGINE_REGISTER_COMPONENT(UIPanelResults) {
  t.Field("battleScene", &UIPanelResults::battleScene)
      .Field("localStringList", &UIPanelResults::localStringList)
      .Field("aniEffect", &UIPanelResults::aniEffect)
      .Field("score", &UIPanelResults::score)
      .Field("rank", &UIPanelResults::rank)
      .Field("killCount", &UIPanelResults::killCount)
      .Field("maxCombo", &UIPanelResults::maxCombo)
      .Field("coin", &UIPanelResults::coin)
      .Field("exp", &UIPanelResults::exp)
      .Field("levelValue", &UIPanelResults::levelValue)
      .Field("addBonusValue", &UIPanelResults::addBonusValue)
      .Field("curExpValue", &UIPanelResults::curExpValue)
      .Field("maxExpValue", &UIPanelResults::maxExpValue)
      .Field("boxCount", &UIPanelResults::boxCount)
      .Field("changeText", &UIPanelResults::changeText)
      .Field("boxCountObj", &UIPanelResults::boxCountObj)
      .Field("levelEffObj", &UIPanelResults::levelEffObj)
      .Field("buttonGroup", &UIPanelResults::buttonGroup)
      .Field("expGuage", &UIPanelResults::expGuage);
  t.Method("RetryAction", &UIPanelResults::RetryAction).Method("GoToLobbyScene", &UIPanelResults::GoToLobbyScene);
}

ENGINE_REGISTER_COMPONENT(UIPanelResultsFriendly) {
  t.Field("battleScene", &UIPanelResultsFriendly::battleScene)
      .Field("localStringList", &UIPanelResultsFriendly::localStringList)
      .Field("title", &UIPanelResultsFriendly::title);
  t.Method("RetryAction", &UIPanelResultsFriendly::RetryAction)
      .Method("GoToLobbyScene", &UIPanelResultsFriendly::GoToLobbyScene);
}

namespace {

constexpr int kTextRetryLabel = 91;
constexpr int kTextLobbyLabel = 92;
constexpr int kTextBadAccount = 93;
constexpr int kTextFriendlyWinner = 7215;
constexpr int kTextFriendlyDraw = 7216;

// Seconds before the count-up starts, and between its steps.
constexpr float kCountUpDelay = 1.f;
constexpr float kCountUpStepTime = 0.02f;

// Returns a reference, so changes made through it land in the same data that SaveGameData is asked
// to save.
GameData& Data() { return GameDataManager::instance().gameData; }

// An unset reference is skipped, so a panel that lacks some of the texts still works.
void SetText(const engine::Ref<engine::Text>& text, std::string value) {
  if (text) text->setText(std::move(value));
}

// Switches the whole game object that carries the component, not just the component itself.
void SetShown(engine::Component* c, bool shown) {
  if (c) c->gameObject()->SetActive(shown);
}

// Without a scene manager the current scene stays and only a warning is logged.
void ChangeSceneTo(SceneType type) {
  if (SceneManager* manager = Global::sceneManager()) {
    manager->ChangeScene(type);
  } else {
    engine::LogWarning("[UIPanelResults] no scene manager to change scenes");
  }
}

// The next count-up step for what is left to count: the largest power of ten below it, tens from
// 11 on, else ones.
int64_t CountUpStep(int64_t left) {
  // A bonus of 1234 counts as 1000, 100, 100, 10, 10, 10, 1, 1, 1, 1: ten steps instead of 1234.
  // The limits are strict, so exactly 1000 goes down by 100 first. The step is never larger than a
  // positive `left`, which lets the count end at exactly zero.
  if (left > 1000000) return 1000000;
  if (left > 100000) return 100000;
  if (left > 10000) return 10000;
  if (left > 1000) return 1000;
  if (left > 100) return 100;
  if (left >= 11) return 10;
  return 1;
}

}  // namespace

// ---- UIPanelResults -------------------------------------------------------------------------

BattleScene* UIPanelResults::Scene() {
  // The scene found is kept for later calls. The result can still be null, so callers check it.
  if (!battleScene) battleScene = engine::World::Get().FindObjectOfType<BattleScene>();
  return battleScene.get();
}

void UIPanelResults::OnEnable() { SetUpLabels(); }

void UIPanelResults::SetUpLabels() {
  // Set again after a change of language.
  const int language = TemplateManager::instance().GetLocalIndex();
  // Both OnEnable and Show come through here, so the texts are looked up again only when the
  // language index differs from the one last used.
  if (!m_isLabelSet || m_labelLanguage != language) {
    m_isLabelSet = true;
    m_labelLanguage = language;
    // A template cannot name an image's fill type (its key is taken by the component's type).
    if (expGuage) expGuage->type = engine::ImageType::Filled;
    const TemplateManager& texts = TemplateManager::instance();
    if (localStringList.size() > 0) SetText(localStringList[0], texts.GetText(kTextRetryLabel, "전투 재도전"));
    if (localStringList.size() > 1) SetText(localStringList[1], texts.GetText(kTextLobbyLabel, "로비로 돌아가기"));
  }
  if (!m_isChangeTextSet) {
    if (BattleScene* scene = Scene()) {
      // Marked as done only once a scene was found, so a later call tries again. After that the
      // choice between "Rank" and "Wave" stays for the life of the panel.
      m_isChangeTextSet = true;
      SetText(changeText, scene->currentBattleType == BattleType::ranking ? "Rank" : "Wave");
    }
  }
}

void UIPanelResults::Show() {
  SoundManager::instance()->PlayEffect("se_click_00");
  gameObject()->SetActive(true);
  SetUpLabels();
  if (aniEffect) aniEffect->Play();
  // Hidden until BonusExpEvent shows them: the first two on a level-up, the buttons after the
  // save.
  SetShown(boxCountObj.get(), false);
  SetShown(levelEffObj.get(), false);
  SetShown(buttonGroup.get(), false);

  BattleScene* scene = Scene();
  Unit* me = scene ? scene->mainUnit.get() : nullptr;
  if (scene && me) {
    GameData& data = Data();
    // Battle types other than defense and ranking leave the score and rank texts as they are.
    if (scene->currentBattleType == BattleType::defense) {
      SetText(score, std::to_string(scene->temp_score));
      SetText(rank, fmt::format("{} ({})", scene->battleWave, data.GetBestWave()));
    } else if (scene->currentBattleType == BattleType::ranking) {
      SetText(score, fmt::format("{} ({})", scene->temp_score, scene->temp_lastPoint));
      if (scene->IsResultRankUnknown()) {
        // The arena did not confirm a ranking.
        SetText(rank, "?");
      } else {
        // The mark carries the sign, so the amount is printed without one: rank 12 with a change
        // of 3 gives "12 (▲3)", a change of -2 gives "12 (▼2)" and no change gives "12 (-)".
        const int64_t change = scene->temp_increaseRank;
        const char* mark = change > 0 ? "▲" : change < 0 ? "▼" : "-";
        const std::string amount = change != 0 ? std::to_string(std::llabs(change)) : std::string();
        SetText(rank, fmt::format("{} ({}{})", scene->temp_rank, mark, amount));
      }
    }
    SetText(killCount, std::to_string(scene->temp_killCount));
    SetText(maxCombo, std::to_string(scene->temp_maxCombo));
    SetText(coin, std::to_string(scene->temp_getCoin));
    SetText(exp, std::to_string(scene->temp_getExp));
    SetText(levelValue, fmt::format("Lv.{}", me->level));

    // The bar starts from the stored experience, to which this panel has not yet added the bonus;
    // BonusExpEvent writes the sum back at the end.
    bonusExp = scene->temp_getExp;
    curExp = data.GetCurrentExpPoint();
    maxExp = data.GetMaxExpPoint();
    addBoxCount = 0;
    ShowExpBar();
  }

  // A count still running from an earlier Show has to stop first, or two routines would draw on
  // the same bonusExp and curExp.
  if (m_bonusRoutine) StopRoutine(m_bonusRoutine);
  m_bonusRoutine = StartRoutine(BonusExpEvent());
}

void UIPanelResults::ShowExpBar() {
  SetText(addBonusValue, fmt::format("+{}", bonusExp));
  SetText(curExpValue, std::to_string(curExp));
  SetText(maxExpValue, fmt::format("/{}", maxExp));
  // The casts come before the division, since 250 / 1000 in integers would be 0 rather than 0.25.
  // A limit of zero shows an empty bar instead of dividing by it.
  if (expGuage) expGuage->setFillAmount(maxExp > 0 ? static_cast<float>(curExp) / static_cast<float>(maxExp) : 0.f);
}

// Works on the member counters, so Show must have filled them first. With no bonus the loop is
// skipped, but the coins, the save and the buttons still follow.
engine::Routine UIPanelResults::BonusExpEvent() {
  co_await engine::WaitForSeconds(kCountUpDelay);
  GameData& data = Data();
  while (bonusExp > 0) {
    SoundManager::instance()->PlayEffect("se_type");
    const int64_t step = CountUpStep(bonusExp);
    bonusExp -= step;
    curExp += step;
    bool isLevelUp = false;
    // One step can pass several levels, hence a loop. At 950 of 1000 a step of 100 gives 1050, so
    // one level is gained and 50 carry over. Without the check for a positive limit, a limit of
    // zero would subtract nothing and never end.
    while (maxExp > 0 && curExp >= maxExp) {
      curExp -= maxExp;
      data.AddCurrentLevel(1);
      // Read after AddCurrentLevel, so that the next pass compares with the limit for the new
      // level.
      maxExp = data.GetMaxExpPoint();
      ++addBoxCount;
      isLevelUp = true;
    }
    if (isLevelUp) {
      SetText(levelValue, fmt::format("Lv.{}", data.GetCurrentLevel()));
      if (levelEffObj) levelEffObj->Show();
      if (boxCountObj) boxCountObj->Show();
      SetText(boxCount, fmt::format("+{}", addBoxCount));
    }
    ShowExpBar();
    co_await engine::WaitForSeconds(kCountUpStepTime);
  }

  // Everything is credited and saved before the buttons let the player leave.
  if (BattleScene* scene = Scene()) data.AddCoinValue(scene->temp_getCoin);
  // What is stored is the remainder after the level-ups, not the total earned.
  data.SetCurrentExpPoint(curExp);
  if (addBoxCount > 0) data.AddRemainBoxCount(static_cast<int>(addBoxCount));
  // A failed save is only logged; the buttons still appear, so the player is not held on the
  // panel.
  if (!GameDataManager::instance().SaveGameData())
    engine::LogWarning("[UIPanelResults::BonusExpEvent] the rewards could not be saved");
  SoundManager::instance()->PlayEffect("se_upgrade");
  if (buttonGroup) buttonGroup->Show();
  // The finished routine's handle is cleared, so the next Show does not try to stop it.
  m_bonusRoutine = {};
}

// Defense reloads at once, ranking first asks the arena server for an enemy, and for other battle
// types the panel just closes.
void UIPanelResults::RetryAction() {
  SoundManager::instance()->PlayEffect("se_click_01");
  if (BattleScene* scene = Scene()) {
    if (scene->currentBattleType == BattleType::defense) {
      scene->ReloadDefenseBattle(false);
    } else if (scene->currentBattleType == BattleType::ranking) {
      const std::optional<std::string>& account = Data().GetArenaID();
      if (!account || account->empty()) {
        // Without an arena account only the title screen can help: it makes one.
        if (IPopUpSink* popUp = scene->popUpManager()) {
          PopUpMessage message;
          message.type = PopUpActionType::Btn1;
          message.textIndex = kTextBadAccount;
          message.text = PopUpText(kTextBadAccount);
          // Captures nothing, so it does not depend on this panel still existing when the player
          // confirms.
          message.onOk = [] {
            SoundManager::instance()->StopMusic();
            ChangeSceneTo(SceneType::BrandScene);
          };
          popUp->ShowPopUp(std::move(message));
        }
        // Leaves before the panel is hidden, so the lobby button stays within reach when no retry
        // is possible.
        return;
      }
      // The new set-up follows the answer (ReloadBattleLevel).
      WebRequestManager::instance()->SendArenaServerMessage(
          ArenaTag::kBattleEnemyGet, ArenaMessages::BattleEnemyReloadGet(*account), ArenaTag::kBattleEnemyReloadGet);
    }
  }
  // In a ranking battle the panel closes once the request is handed over, without waiting here for
  // the answer.
  gameObject()->SetActive(false);
}

// Saves nothing itself, as BonusExpEvent has stored the rewards before it shows the buttons.
void UIPanelResults::GoToLobbyScene() {
  SoundManager::instance()->PlayEffect("se_click_01");
  gameObject()->SetActive(false);
  ChangeSceneTo(SceneType::LobbyScene);
}

// ---- UIPanelResultsFriendly -----------------------------------------------------------------

BattleScene* UIPanelResultsFriendly::Scene() {
  if (!battleScene) battleScene = engine::World::Get().FindObjectOfType<BattleScene>();
  return battleScene.get();
}

void UIPanelResultsFriendly::OnEnable() {
  // Set again after a change of language.
  const int language = TemplateManager::instance().GetLocalIndex();
  if (m_isLabelSet && m_labelLanguage == language) return;
  m_isLabelSet = true;
  m_labelLanguage = language;
  const TemplateManager& texts = TemplateManager::instance();
  if (localStringList.size() > 0) SetText(localStringList[0], texts.GetText(kTextRetryLabel, "전투 재도전"));
  if (localStringList.size() > 1) SetText(localStringList[1], texts.GetText(kTextLobbyLabel, "로비로 돌아가기"));
}

// A null winner means a draw.
void UIPanelResultsFriendly::ShowWinner(const Unit* winner) {
  const TemplateManager& texts = TemplateManager::instance();
  std::string line = winner ? texts.GetText(kTextFriendlyWinner, "{0} 승리!") : texts.GetText(kTextFriendlyDraw, "무승부");
  if (winner) {
    // The name is put in by plain replacement, so braces in a nickname do no harm: "{0} 승리!" with
    // "Rex" becomes "Rex 승리!". A text without the placeholder is shown unchanged.
    const size_t at = line.find("{0}");
    if (at != std::string::npos) line.replace(at, 3, winner->nickname);
  }
  SetText(title, line);
}

void UIPanelResultsFriendly::GoToLobbyScene() {
  if (BattleScene* scene = Scene()) scene->GoToLobbyScene();
}

void UIPanelResultsFriendly::RetryAction() {
  BattleScene* scene = Scene();
  // With no scene there is nothing to reload, so the panel stays open, unlike UIPanelResults,
  // which closes.
  if (!scene) return;
  gameObject()->SetActive(false);
  scene->ReloadFriendlyBattle(true);
}
