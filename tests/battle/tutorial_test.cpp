// The tutorial: the mech it prepares, its eight steps and the two ways back to the lobby.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_scene.h"
#include "battle/ui_joystic.h"
#include "battle/ui_skill_icon.h"
#include "core/global.h"
#include "core/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/object_template.h"
#include "engine/platform.h"
#include "engine/ui.h"
#include "ui/ui_pop_up_manager.h"
#include "support/battle_fixture.h"
#include "support/temp_dir.h"

namespace {

// The cast is unchecked, so it relies on the test set-up having installed a FakePlatform. Writes
// through the returned reference change the installed platform itself.
engine::FakePlatform& Fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }

// Fills in by hand the references the battle scene needs for its tutorial, such as the HUD texts,
// marker points, planes and buttons. Begin starts the routine; the tests then change the mech or
// the dummy and step frames so that the routine notices.
class TutorialTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // The whole platform is copied before the data path changes, so TearDown can undo that and
    // whatever else a test alters. The game data manager is recreated only after the new path is
    // set.
    m_oldPlatform = Fake();
    Fake().dataPath = m_data.path().string();
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
    ASSERT_TRUE(TemplateManager::instance().LoadLocalStringTemplate());
    TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::en));

    // The pilot's first mech, from the test items.
    GameData& d = GameDataManager::instance().gameData;
    d.invenItemList.clear();
    for (int id : {14001, 12001, 11001, 13001, 16101, 18001}) {
      auto item = std::make_shared<InvenData>(id);
      item->equipMechSlot[0] = 1;
      d.invenItemList.push_back(item);
    }
    d.selectUnitIndex = 0;
    d.level = 3;

    engine::SceneObject* root = world->CreateObject("Root");
    world->DontDestroyOnLoad(root);
    sceneManager = root->AddComponent<SceneManager>();
    // The global points to a component owned by the world, which is why TearDown clears it once
    // the world is gone.
    Global::m_sceneManager = sceneManager;

    engine::SceneObject* popUpCanvas = engine::Instantiate("UI/PopUpCanvas");
    ASSERT_NE(popUpCanvas, nullptr);
    popUps = popUpCanvas->GetComponent<UIPopUpManager>();
    battle->uiPopUpManager = popUps;

    engine::SceneObject* hud = engine::Instantiate("UI/HUD_Tutorial");
    ASSERT_NE(hud, nullptr);
    engine::SceneObject* messagePanel = hud->transform().Find("TutorialPanel")->gameObject();
    battle->tutorial_panel = messagePanel;
    battle->tutorialEff = messagePanel->GetComponent<engine::UIPlayEffect>();
    battle->tutorialMessage = hud->transform().Find("TutorialPanel/Message")->gameObject()->GetComponent<engine::Text>();

    battle->tutorial_start = Marker("TutorialStart", {0.f, 0.f, 0.f});
    // The points differ, so coordinates alone tell where the tutorial put something: both dummies
    // have x -12 and the sign of z separates them.
    battle->tutorial_event[0] = Marker("Goal", {12.f, 0.f, 0.f});
    battle->tutorial_event[1] = Marker("Dummy1", {-12.f, 0.f, 12.f});
    battle->tutorial_event[2] = Marker("Dummy2", {-12.f, 0.f, -12.f});
    for (int i = 0; i < 3; ++i) {
      battle->tutorial_plane[static_cast<size_t>(i)] = world->CreateObject("Plane" + std::to_string(i));
      // Off at the start, so a plane found active later was switched on by the tutorial. The skill
      // panel and isReadyForBattle start off for the same reason.
      battle->tutorial_plane[static_cast<size_t>(i)]->SetActive(false);
    }
    battle->panel_skill = world->CreateObject("Skills");
    battle->panel_skill->SetActive(false);
    battle->btn_close = world->CreateObject("Close");
    battle->attackSkill = world->CreateObject("GunButton")->AddComponent<UISkillIcon>();
    battle->attackJoystic = world->CreateObject("AimStick")->AddComponent<UIJoystic>();
    for (size_t k = 0; k < 4; ++k)
      battle->skillIconList[k] = world->CreateObject("Skill" + std::to_string(k))->AddComponent<UISkillIcon>();
    battle->attackDirObj = world->CreateObject("AttackDir");
    battle->isReadyForBattle = false;
  }
  void TearDown() override {
    // The world goes first, while the scene manager global, the game data and the fake platform
    // are still there for components that may use them during destruction.
    world.reset();
    Global::m_sceneManager = nullptr;
    GameDataManager::ResetInstance();
    Fake() = m_oldPlatform;
    BattleTest::TearDown();
  }

  engine::SceneObject* Marker(const std::string& name, engine::Vector3 pos) {
    engine::SceneObject* obj = world->CreateObject(name);
    obj->transform().setPosition(pos);
    return obj;
  }
  // The tutorial as the scene starts it.
  void Begin() {
    // The flag and the step index are set before TutorialReady prepares the mech, and the routine
    // starts last because its steps act on that mech.
    battle->isTutorial = true;
    battle->tutorialIndex = 0;
    battle->TutorialReady();
    ASSERT_NE(battle->mainUnit.get(), nullptr);
    me = battle->mainUnit.get();
    // The first step is taken before a frame is stepped: straight after Begin the message is step
    // text 0 and tutorialIndex is already 1.
    battle->StartRoutine(battle->TutorialEvent());
  }
  std::string Message() const { return battle->tutorialMessage->text; }
  // Step texts are consecutive entries: step 0 is 5001 and step 7, the last message, is 5008.
  std::string StepText(int step) const { return TemplateManager::instance().GetText(5001 + step); }
  // Places the mech `dist` units from the goal point, at the goal's height.
  void StandNearGoal(float dist) {
    const engine::Vector3 goal = battle->tutorial_event[0]->transform().position();
    me->transform().setPosition(goal + engine::Vector3(dist, 0.f, 0.f));
  }
  // Runs through the steps that only need the messages read and the goal reached.
  void ReachShootingStep() {
    Begin();
    StepSeconds(5.2f);
    ASSERT_EQ(battle->tutorialIndex, 2);
    StandNearGoal(0.f);
    // Moving the mech changes nothing by itself; the routine needs some frames to see the new
    // position.
    Step(8);
    ASSERT_EQ(battle->tutorialIndex, 3);
  }
  // Only deactivates the object. The tutorial takes an inactive dummy for a destroyed one and goes
  // on to its next step.
  void Destroy(UnitBot* bot) { bot->gameObject()->SetActive(false); }

  SceneManager* sceneManager = nullptr;
  UIPopUpManager* popUps = nullptr;
  Unit* me = nullptr;

 private:
  testsupport::TempDir m_data;
  engine::FakePlatform m_oldPlatform;
};

TEST_F(TutorialTest, ReadyPlacesThePilotsMechWithOnlyGunAndSword) {
  Begin();
  EXPECT_EQ(me->transform().position().x, 0.f);
  EXPECT_EQ(me->transform().position().z, 0.f);
  EXPECT_EQ(battle->attackDirObj->transform().parent(), &me->transform());
  EXPECT_EQ(me->level, 3);
  EXPECT_TRUE(me->nickname.empty());
  ASSERT_EQ(me->equipActiveSkillList.size(), 2u);
  EXPECT_EQ(me->equipActiveSkillList[0].skillIndex, ActiveSkillType::gunshot);
  EXPECT_EQ(me->equipActiveSkillList[0].level, 1);
  EXPECT_EQ(me->equipActiveSkillList[1].skillIndex, ActiveSkillType::swing);
  EXPECT_EQ(me->equipActiveSkillList[1].level, 1);
  EXPECT_TRUE(me->_weapon_main);
  EXPECT_TRUE(me->_weapon_sabel);
  for (size_t k = 0; k < 4; ++k) EXPECT_FALSE(battle->skillIconList[k]->gameObject()->activeSelf()) << k;
  // Icon 0 already carries the sword skill while it is hidden; the sword step is where it must
  // become visible.
  EXPECT_EQ(battle->skillIconList[0]->skillType, ActiveSkillType::swing);
  EXPECT_FALSE(battle->isReadyForBattle);
}

TEST_F(TutorialTest, MessagesPaceTheFirstStepsAndTheGoalNeedsSquaredDistanceBelowTen) {
  Begin();
  EXPECT_EQ(Message(), StepText(0));
  EXPECT_EQ(battle->tutorialIndex, 1);
  StepSeconds(4.8f);
  EXPECT_EQ(battle->tutorialIndex, 1) << "message 5001 is read for 5 s";
  StepSeconds(0.4f);
  EXPECT_EQ(battle->tutorialIndex, 2);
  EXPECT_EQ(Message(), StepText(1));
  EXPECT_TRUE(battle->tutorial_plane[0]->activeSelf());

  // 3.2 squared is 10.24, so the step keeps waiting; 3.16 squared is 9.9856, just below the limit
  // of ten.
  StandNearGoal(3.2f);
  StepSeconds(0.5f);
  EXPECT_EQ(battle->tutorialIndex, 2);
  EXPECT_FALSE(battle->isReadyForBattle);
  StandNearGoal(3.16f);
  StepSeconds(0.15f);
  EXPECT_EQ(battle->tutorialIndex, 3);
  EXPECT_TRUE(battle->isReadyForBattle);
  EXPECT_EQ(Message(), StepText(2));
  EXPECT_FALSE(battle->tutorial_plane[0]->activeSelf());
  EXPECT_TRUE(battle->panel_skill->activeSelf());
}

// Walks one tutorial from index 3 to the lobby. The ammo, energy and time limits are tried on both
// sides, first with the value that must keep waiting and then with the one that must pass.
TEST_F(TutorialTest, DummiesThenSwordOnlyThenOrbsOnTheDummyPointsThenTheLobby) {
  ReachShootingStep();

  // Shooting: the first shot below 70 brings the first dummy.
  me->ammoCount = 70;
  // Waiting is checked over 0.3 s, twice the time in which a passing value must take effect, so an
  // unchanged index does not just mean that the check has yet to come.
  StepSeconds(0.3f);
  EXPECT_EQ(battle->tutorialIndex, 3);
  EXPECT_FALSE(battle->tutorialBot);
  me->ammoCount = 69;
  StepSeconds(0.15f);
  ASSERT_EQ(battle->tutorialIndex, 4);
  UnitBot* first = battle->tutorialBot.get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->gameObject()->activeSelf());
  EXPECT_EQ(first->transform().position().x, -12.f);
  EXPECT_EQ(first->transform().position().z, 12.f);
  EXPECT_EQ(first->teamID, TeamID::redTeam);
  EXPECT_EQ(first->botWeaponType, ShotType::valcan);
  EXPECT_TRUE(battle->unitBotList.empty()) << "no activation check reaches the dummy";
  EXPECT_EQ(Message(), StepText(3));
  EXPECT_TRUE(battle->tutorial_plane[1]->activeSelf());

  // The sword: the gun button and the aiming stick are locked, the sword button shows.
  Destroy(first);
  StepSeconds(0.15f);
  ASSERT_EQ(battle->tutorialIndex, 5);
  UnitBot* second = battle->tutorialBot.get();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->gameObject()->activeSelf());
  EXPECT_EQ(second->transform().position().z, -12.f);
  EXPECT_TRUE(battle->attackSkill->isLock);
  EXPECT_TRUE(battle->attackJoystic->isLock);
  EXPECT_TRUE(battle->skillIconList[0]->gameObject()->activeSelf());
  EXPECT_FALSE(battle->tutorial_plane[1]->activeSelf());
  EXPECT_TRUE(battle->tutorial_plane[2]->activeSelf());
  EXPECT_EQ(Message(), StepText(4));

  // The orbs: twenty, exactly on the two dummy points.
  Destroy(second);
  StepSeconds(0.15f);
  ASSERT_EQ(battle->tutorialIndex, 6);
  EXPECT_FALSE(battle->attackSkill->isLock);
  EXPECT_FALSE(battle->attackJoystic->isLock);
  EXPECT_FALSE(battle->tutorial_plane[2]->activeSelf());
  ASSERT_EQ(battle->energyBallDrops.size(), 20u);
  int onFirst = 0, onSecond = 0;
  for (const auto& drop : battle->energyBallDrops) {
    // Compared for exact equality, so an orb scattered around a point would not count. The two
    // points differ, so no orb counts twice and 10 + 10 accounts for all twenty.
    if (drop.pos == battle->tutorial_event[1]->transform().position()) ++onFirst;
    if (drop.pos == battle->tutorial_event[2]->transform().position()) ++onSecond;
    EXPECT_GE(drop.point, 1);
    EXPECT_LE(drop.point, 4);
  }
  EXPECT_EQ(onFirst, 10);
  EXPECT_EQ(onSecond, 10);
  EXPECT_EQ(Message(), StepText(5));

  // Ten points end the orb step; the last message follows 8 s later, the lobby 8 s after it.
  me->energyPoint = 9;
  StepSeconds(0.3f);
  EXPECT_EQ(battle->tutorialIndex, 6);
  me->energyPoint = 10;
  StepSeconds(0.15f);
  ASSERT_EQ(battle->tutorialIndex, 7);
  EXPECT_EQ(Message(), StepText(6));
  StepSeconds(7.8f);
  EXPECT_TRUE(battle->isTutorial);
  StepSeconds(0.4f);
  EXPECT_FALSE(battle->isTutorial);
  EXPECT_EQ(Message(), StepText(7));
  EXPECT_FALSE(battle->btn_close->activeSelf());

  // The second wait began inside the 0.4 s above, about 0.2 s before its end. So some 7.9 s of the
  // 8 s have passed at the first check and 8.3 s at the second.
  StepSeconds(7.7f);
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::None);
  StepSeconds(0.4f);
  // Read while the screen is still fading out. The scene manager clears the request when the load
  // starts, so stepping much further would lose it.
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::LobbyScene);
}

TEST_F(TutorialTest, StepsWaitWhileTheirDummyIsMissing) {
  ReachShootingStep();
  battle->tutorial_event[1] = nullptr;  // a map without the first dummy point still spawns one
  me->ammoCount = 0;
  StepSeconds(0.15f);
  ASSERT_EQ(battle->tutorialIndex, 4);
  // A cleared reference differs from an inactive dummy: with no dummy at all the step waits
  // instead of counting it as destroyed.
  battle->tutorialBot = nullptr;
  StepSeconds(1.f);
  EXPECT_EQ(battle->tutorialIndex, 4);
  EXPECT_TRUE(battle->isTutorial);
}

TEST_F(TutorialTest, StopQuestionClosesEveryPopUpAndGoesToTheLobby) {
  Begin();
  popUps->ShowPopUpEvent(PopUpActionType::Btn2, "first");
  popUps->ShowPopUpEvent(PopUpActionType::Btn2, "second");
  // Proves that pop-ups are open, so the check after the stop cannot pass on a canvas that was
  // empty all along.
  ASSERT_TRUE(popUps->IsPopUpObject());
  battle->TutorialStopAndGoLobby();
  EXPECT_FALSE(popUps->IsPopUpObject());
  // No frame is stepped before this, so the request has to be made within the call itself.
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::LobbyScene);
}

}  // namespace
