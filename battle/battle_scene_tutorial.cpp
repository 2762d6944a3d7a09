// The tutorial: a new player's first battle scene, eight guided steps against training dummies,
// then back to the lobby.
#include <string>

#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/radar_control.h"
#include "battle/status_displays.h"
#include "battle/ui_joystic.h"
#include "battle/ui_skill_icon.h"
#include "core/global.h"
#include "core/object_pool_manager.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/object_template.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine/ui_effects.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"
#include "units/unit_bot.h"

namespace {

// The step messages, one per step.
constexpr int kTextStepFirst = 5001;
// A mech this close to the goal point (squared distance) has reached it.
constexpr float kGoalReachSqrDist = 10.f;
// The magazine below this has fired.
constexpr int kFiredAmmoBelow = 70;
// Points collected to finish the orb step.
constexpr int kOrbStepPoints = 10;
// Orbs dropped at each of the two dummy markers. Each is worth 1 to 4 points, so even one marker
// yields at least the 10 points that the orb step asks for.
constexpr int kOrbsPerDummyPoint = 10;
// Seconds between two checks of the current step, so an action by the player is noticed within
// about a tenth of a second.
constexpr float kStepInterval = 0.1f;
constexpr float kFirstMessageTime = 5.f;
constexpr float kLastMessageTime = 8.f;
constexpr float kReturnToLobbyTime = 8.f;

GameData& Data() { return GameDataManager::instance().gameData; }

// Steps 0 to 7 map to the consecutive text indexes 5001 to 5008.
std::string StepText(int step) { return TemplateManager::instance().GetText(kTextStepFirst + step); }

void SetShown(const engine::Ref<engine::SceneObject>& obj, bool shown) {
  if (obj) obj->SetActive(shown);
}

// A list shorter than expected gives null instead of reading past its end; callers test the
// result.
engine::SceneObject* At(const std::vector<engine::Ref<engine::SceneObject>>& list, size_t i) {
  return i < list.size() ? list[i].get() : nullptr;
}

// The effect is moved into place before it is switched on, so it does not appear somewhere else
// first.
void GenEffectAt(engine::Vector3 pos) {
  engine::SceneObject* eff = ObjectPoolManager::instance()->GetObject("Effect/GenEffect", false);
  if (!eff) return;
  eff->transform().setPosition(pos);
  eff->SetActive(true);
}

// Without a scene manager this only logs, and the current scene stays.
void ChangeSceneTo(SceneType type) {
  if (SceneManager* manager = Global::sceneManager()) {
    manager->ChangeScene(type);
  } else {
    engine::LogWarning("[BattleScene] no scene manager to change scenes");
  }
}

}  // namespace

// Builds the player's mech and connects it to the cameras, plate and skill icons. Without the unit
// object it returns early and FinishSetUp is not reached. If the object has no Unit component, the
// mech set-up is skipped but the cameras still follow the object.
void BattleScene::TutorialReady() {
  SoundManager::instance()->PlayMusic("Battle_01", true);

  engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
  if (!obj) {
    engine::LogWarning("[BattleScene::TutorialReady] no Unit/UnitObject");
    return;
  }
  if (engine::SceneObject* start = tutorial_start.get()) {
    obj->transform().setPosition(start->transform().position());
    obj->transform().setRotation(start->transform().rotation());
    if (engine::SceneObject* dir = attackDirObj.get()) {
      // The aim marker becomes a child of the mech and then takes its position and rotation, so it
      // starts aligned and moves along with it.
      dir->transform().SetParent(&obj->transform(), true);
      dir->transform().setPosition(obj->transform().position());
      dir->transform().setRotation(obj->transform().rotation());
    }
  }

  mainUnit = obj->GetComponent<Unit>();
  Unit* me = mainUnit.get();
  if (me) {
    GameData& data = Data();
    UnitSaveDataPtr save = data.GetSelectUnitSaveData();
    // The inventory is equipped on the save before SetMechAssembly receives it. A missing save
    // skips this step only.
    if (save) save->EquipInvenData(data.GetSelectUnitIndex());
    me->nickname.clear();
    me->level = data.GetCurrentLevel();
    me->SetMechAssembly(save);
    me->SetBattleScene(this);
    // The tutorial teaches the gun and the sword only, whatever the pilot has learned.
    for (ActiveSkillType type : {ActiveSkillType::gunshot, ActiveSkillType::swing}) {
      ActiveSkill skill(type);
      skill.level = 1;
      me->equipActiveSkillList.push_back(std::move(skill));
    }
    // Comes after the level, assembly and skills are set, so the reset works on the finished mech.
    me->ResetParamData();
    focusUnit = me;

    // The first icon slot is bound to the sword now but stays hidden until the sword step shows
    // it.
    if (UISkillIcon* swingIcon = skillIconList.empty() ? nullptr : skillIconList[0].get()) {
      swingIcon->SetCurrentActiveSkill(me->GetEquipActiveSkill(ActiveSkillType::swing));
      swingIcon->gameObject()->SetActive(false);
    }
  }
  for (size_t k = 1; k < skillIconList.size(); ++k)
    if (UISkillIcon* icon = skillIconList[k].get()) icon->gameObject()->SetActive(false);

  // The plate needs both the mech and the camera, so without either one none is taken from the
  // pool.
  if (me && mainCamera) {
    engine::SceneObject* plate = ObjectPoolManager::instance()->GetObject("UI/HpInfo_me", true, true);
    if (UIHpInfo* info = plate ? plate->GetComponent<UIHpInfo>() : nullptr) info->SetMainUnitInfo(me, mainCamera.get());
  }

  // The follow camera keeps its default height in the tutorial.
  if (followCam && obj) followCam->SetTarget(obj);
  if (minimapCam && obj) minimapCam->SetTarget(obj);

  // The reload indicator, the ammunition and the radar as every set-up leaves them.
  FinishSetUp();
}

// Runs one check per interval until the last step clears isTutorial. The second test leaves the
// loop at once instead of waiting one more interval.
engine::Routine BattleScene::TutorialEvent() {
  while (isTutorial) {
    TutorialStep();
    if (!isTutorial) break;
    co_await engine::WaitForSeconds(kStepInterval);
  }
}

// A state machine in which tutorialIndex names the step to check next. A call either returns with
// nothing changed, because its condition is not met yet, or carries out one step and advances the
// index. Steps 0, 1 and 7 wait on isMessageUpdateEnd, the others on what the player does. The flag
// is true while a message is being held, and a delay routine clears it.
void BattleScene::TutorialStep() {
  Unit* me = mainUnit.get();
  switch (tutorialIndex) {
    case 0:
      if (isMessageUpdateEnd) return;
      ShowTutorialMessage(StepText(0));
      // The message has just set the flag; this routine clears it after 5 seconds and so lets step
      // 1 go on.
      StartRoutine(TutorialNextMessageEventDelay(kFirstMessageTime));
      tutorialIndex = 1;
      return;
    case 1: {
      if (isMessageUpdateEnd) return;
      ShowTutorialMessage(StepText(1));
      if (engine::SceneObject* goal = At(tutorial_event, 0)) GenEffectAt(goal->transform().position());
      if (engine::SceneObject* plane = At(tutorial_plane, 0)) plane->SetActive(true);
      tutorialIndex = 2;
      return;
    }
    case 2: {
      engine::SceneObject* goal = At(tutorial_event, 0);
      if (!me || !goal) return;
      const engine::Vector3 d = me->transform().position() - goal->transform().position();
      // The limit is a squared distance, so the mech has to come within about 3.2 units of the
      // goal.
      if (d.sqrMagnitude() >= kGoalReachSqrDist) return;
      GenEffectAt(goal->transform().position());
      // Until the goal is reached the battle does not count as being fought; from here on it does.
      isReadyForBattle = true;
      ShowTutorialMessage(StepText(2));
      tutorialIndex = 3;
      if (engine::SceneObject* plane = At(tutorial_plane, 0)) plane->SetActive(false);
      SetShown(panel_skill, true);
      return;
    }
    case 3:
      // Waits until the magazine has dropped to 69 or less, so the first dummy appears only after
      // the player has fired.
      if (!me || me->ammoCount >= kFiredAmmoBelow) return;
      AddNewTutorialDummyBot(At(tutorial_event, 1));
      ShowTutorialMessage(StepText(3));
      if (engine::SceneObject* plane = At(tutorial_plane, 1)) plane->SetActive(true);
      tutorialIndex = 4;
      return;
    case 4: {
      UnitBot* dummy = tutorialBot.get();
      // A dummy counts as beaten when its object is switched off. This must be read before the
      // next dummy is added, because that call replaces tutorialBot.
      if (!dummy || dummy->gameObject()->activeSelf()) return;
      AddNewTutorialDummyBot(At(tutorial_event, 2));
      // Only the sword works against the second dummy.
      if (UISkillIcon* swingIcon = skillIconList.empty() ? nullptr : skillIconList[0].get())
        swingIcon->gameObject()->SetActive(true);
      // The gun is locked in two places, the skill icon and the attack stick. Step 5 releases
      // both, so a lock added here needs its release there.
      if (attackSkill) attackSkill->SetSkillIconLock(true);
      if (UIJoystic* stick = attackJoystic.get()) stick->isLock = true;
      if (me) me->SetAnimation(AniType::forceIdle);
      if (engine::SceneObject* plane = At(tutorial_plane, 1)) plane->SetActive(false);
      if (engine::SceneObject* plane = At(tutorial_plane, 2)) plane->SetActive(true);
      ShowTutorialMessage(StepText(4));
      tutorialIndex = 5;
      return;
    }
    case 5: {
      UnitBot* dummy = tutorialBot.get();
      if (!dummy || dummy->gameObject()->activeSelf()) return;
      if (attackSkill) attackSkill->SetSkillIconLock(false);
      if (UIJoystic* stick = attackJoystic.get()) stick->isLock = false;
      if (engine::SceneObject* plane = At(tutorial_plane, 2)) plane->SetActive(false);
      engine::SceneObject* first = At(tutorial_event, 1);
      engine::SceneObject* second = At(tutorial_event, 2);
      // Drops 20 orbs in all when both markers exist, worth 20 to 80 points together.
      for (int i = 0; i < kOrbsPerDummyPoint; ++i) {
        if (first) AddNewEnergyBall(first->transform().position(), engine::Random::Range(1, 5));
        if (second) AddNewEnergyBall(second->transform().position(), engine::Random::Range(1, 5));
      }
      ShowTutorialMessage(StepText(5));
      tutorialIndex = 6;
      return;
    }
    case 6:
      // Tests the mech's total points, not the number of orbs picked up. A few orbs of higher
      // value are enough.
      if (!me || me->energyPoint < kOrbStepPoints) return;
      ShowTutorialMessage(StepText(6));
      tutorialIndex = 7;
      StartRoutine(TutorialNextMessageEventDelay(kLastMessageTime));
      return;
    case 7:
      if (isMessageUpdateEnd) return;
      ShowTutorialMessage(StepText(7));
      // Ends the loop in TutorialEvent. The return to the lobby runs as a routine of its own, so
      // it still completes after that loop has stopped.
      isTutorial = false;
      SetShown(btn_close, false);
      StartRoutine(TutorialEndReturnToLobby());
      return;
    default:
      return;
  }
}

// Marks each message as held, including those that start no delay. After such a message the flag
// stays true, which is harmless because steps 2 to 6 do not read it.
void BattleScene::ShowTutorialMessage(const std::string& msg) {
  SoundManager::instance()->PlayEffect("se_click_02");
  if (tutorialMessage) tutorialMessage->setText(msg);
  if (tutorialEff) tutorialEff->Play();
  isMessageUpdateEnd = true;
}

// The flag is shared by all messages, not tied to one, so a delay should be started only when the
// next step waits for it.
engine::Routine BattleScene::TutorialNextMessageEventDelay(float delayT) {
  co_await engine::WaitForSeconds(delayT);
  isMessageUpdateEnd = false;
}

engine::Routine BattleScene::TutorialEndReturnToLobby() {
  co_await engine::WaitForSeconds(kReturnToLobbyTime);
  SoundManager::instance()->PlayEffect("se_loading");
  ChangeSceneTo(SceneType::LobbyScene);
}

// Leaves at once, without the eight-second wait of the normal ending. Open pop-ups are closed
// before the scene changes.
void BattleScene::TutorialStopAndGoLobby() {
  if (UIPopUpManager* popUp = uiPopUpManager.get()) popUp->CloseAllPopUpEvent();
  SoundManager::instance()->PlayEffect("se_loading");
  ChangeSceneTo(SceneType::LobbyScene);
}

// Used for both dummies. Without a marker the bot stays where the pool placed it. tutorialBot then
// points to the newest dummy, which is the one that steps 4 and 5 watch.
void BattleScene::AddNewTutorialDummyBot(engine::SceneObject* obj) {
  engine::SceneObject* botObj = ObjectPoolManager::instance()->GetObject("Unit/BotUnit_Fighter", true);
  if (!botObj) return;
  if (obj) {
    botObj->transform().setPosition(obj->transform().position());
    botObj->transform().setRotation(obj->transform().rotation());
  }
  tutorialBot = botObj->GetComponent<UnitBot>();
  UnitBot* bot = tutorialBot.get();
  if (bot) {
    bot->teamID = TeamID::redTeam;
    bot->isAIControl = true;
    bot->botWeaponType = ShotType::valcan;
    bot->SetBattleScene(this);
  }
  // Not listed in unitBotList: no activation check reaches it, so it stands still off the radar.
  if (engine::SceneObject* plate = ObjectPoolManager::instance()->GetObject("UI/HpInfo_enemy", true, true))
    if (UIHpInfo* info = plate->GetComponent<UIHpInfo>()) info->SetBotUnitInfo(bot, mainCamera.get());
  // Uses the bot's own position, which is final by now, so the effect also fits a bot that had no
  // marker.
  GenEffectAt(botObj->transform().position());
}
