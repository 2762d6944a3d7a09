// The end of a battle: the arena report, the rewards, the count-up into levels and boxes, the
// save, and the ways out of the result panel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/status_displays.h"
#include "battle/ui_panel_results.h"
#include "core/global.h"
#include "core/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/record_json.h"
#include "data/template_manager.h"
#include "engine/object_template.h"
#include "engine/ui.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "online/online_test_support.h"
#include "support/battle_fixture.h"

namespace {

using online_test::ScriptedServer;

// Drives the battle scene and its result panels against a scripted server and a save in a
// temporary folder, then checks the texts, the game data and the save. A test either starts the
// whole end sequence, or calls ShowBattleResults directly to skip the wait and the report, then
// steps frames while the panel counts the rewards up. The expected numbers rest on the fixture's
// start: level 1, 100 coins, 300 old points, rank 15, and a battle of 1000 points, 5 kills and
// combo 12. The data manager, platform and request manager outlive a test, so SetUp, TearDown and
// UseServer put them into a known state.
class ResultsTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // The copy is taken before dataPath changes, so TearDown can put the platform back as it was.
    // The data manager is reset after the path is set, so that LoadGameData reads from the
    // temporary folder and not from an earlier test's data.
    m_oldPlatform = online_test::Fake();
    online_test::Fake().dataPath = m_data.path().string();
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
    ASSERT_TRUE(TemplateManager::instance().LoadLocalStringTemplate());
    TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::en));
    // Replies are taken in as frames are stepped. StepUntil relies on this when it waits for a
    // connection or an answer.
    world->AddFrameHook(engine::FramePhase::BeforeUpdate, [] { engine::HttpClient::Get().Poll(); });

    engine::SceneObject* root = world->CreateObject("Root");
    world->DontDestroyOnLoad(root);
    sceneManager = root->AddComponent<SceneManager>();
    Global::m_sceneManager = sceneManager;

    engine::SceneObject* popUpCanvas = engine::Instantiate("UI/PopUpCanvas");
    ASSERT_NE(popUpCanvas, nullptr);
    popUps = popUpCanvas->GetComponent<UIPopUpManager>();
    popUps->currentSceneType = SceneType::BattleScene;
    battle->uiPopUpManager = popUps;

    engine::SceneObject* hud = engine::Instantiate("UI/HUD_Results");
    ASSERT_NE(hud, nullptr);
    panel = hud->transform().Find("ResultPanel")->gameObject()->GetComponent<UIPanelResults>();
    ASSERT_NE(panel, nullptr);
    friendly = hud->transform().Find("FriendlyPanel")->gameObject();
    battle->uiPanelResults = panel;
    battle->panelResults_friendly = friendly;
    panel->battleScene = battle;  // as the scene hands it over when it wakes

    battle->banner_combo = world->CreateObject("Combo")->AddComponent<UIComboEffect>();
    battle->panel_control = world->CreateObject("Controls");
    battle->panel_skill = world->CreateObject("Skills");
    battle->followCam = world->CreateObject("FollowCam")->AddComponent<FollowCam>();
    battle->core_start = world->CreateObject("CoreStart");

    // These values are half of many sums below: 1000 new points less 300 old ones give the
    // reported 700, and rank 15 against a new rank 12 gives a rise of 3.
    GameData& d = data();
    d.level = 1;
    d.exp = 0;
    d.coin = 100;
    d.remainBoxCount = 0;
    d.lastPoint = 300;
    d.ranking = 15;
    d.bestWave = 9;
    d.arenaID = "acc-1";

    me = SpawnPlayer({0.f, 0.f, 0.f});
    // Needs both the player and banner_combo from above, since SetBattle writes to both without
    // checking them.
    SetBattle(1000, 5, 12);
    me->lastPoint = d.lastPoint;
    battle->isReadyForBattle = false;
    battle->timeLimit = 100;
  }
  void TearDown() override {
    // The world goes first, while the data manager and the platform are still the ones its objects
    // were made with.
    world.reset();
    Global::m_sceneManager = nullptr;
    GameDataManager::ResetInstance();
    online_test::Fake() = m_oldPlatform;
    BattleTest::TearDown();
  }

  // E points, K kills, C the longest combo.
  void SetBattle(int score, int kills, int combo) {
    me->energyPoint = score;
    me->temp_destroyCount = kills;
    battle->banner_combo->maxComboCount = combo;
  }
  void UseServer(ScriptedServer& server) {
    OnlineSettings s;
    s.serverInfoUrl = server.base();
    s.caFile = online_test::ServerCa();
    WebRequestManager::SetSettings(s);
    // The flag is cleared so that the wait below cannot end on a connection to an earlier server.
    // One test calls this helper three times, with a new server for each case.
    WebRequestManager::instance()->isServerConnet = false;
    WebRequestManager::instance()->battle_server_addr.reset();
    WebRequestManager::instance()->ConnectServer();
    ASSERT_TRUE(StepUntil([] { return WebRequestManager::instance()->isServerConnet; }));
    WebRequestManager::instance()->SetArenaBattleScene(battle);
  }
  bool PanelShown() const { return panel->gameObject()->activeSelf(); }
  bool ButtonsShown() const { return panel->buttonGroup && panel->buttonGroup->gameObject()->activeSelf(); }
  // The count-up to its end, with each step it took.
  std::vector<int64_t> CountUp() {
    std::vector<int64_t> steps;
    int64_t last = panel->bonusExp;
    // The limit of 1800 frames ends the loop if the buttons never appear, so callers check
    // ButtonsShown afterwards. If the buttons are already there, the list comes back empty.
    for (int frame = 0; frame < 60 * 30 && !ButtonsShown(); ++frame) {
      Step();
      // Frames that leave bonusExp alone add nothing, so the list holds the size of the drops and
      // not their timing.
      if (panel->bonusExp != last) steps.push_back(last - panel->bonusExp);
      last = panel->bonusExp;
    }
    return steps;
  }
  std::string Text(engine::Ref<engine::Text>& t) const { return t ? t->text : std::string("<none>"); }
  std::string LocalText(int index) const { return TemplateManager::instance().GetText(index); }
  UIPopUpBase* TopPopUp() {
    // Null stands both for an empty list and for a last entry whose object is gone, which lets
    // StepUntil use the result as a condition.
    if (popUps->popUpObjList.empty() || !popUps->popUpObjList.back()) return nullptr;
    auto found = popUps->popUpObjList.back()->GetComponentsInChildren<UIPopUpBase>();
    return found.empty() ? nullptr : found.front();
  }
  // The game data as a new run of the program reads it from the save.
  GameData Saved() {
    // The live data manager is replaced, so anything changed but not saved is lost from then on.
    // The result is a copy, and data() looks the instance up on each call, so neither depends on
    // the old one.
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
    return GameDataManager::instance().gameData;
  }
  // The first part of the routine runs inside this call: the controls are already hidden before a
  // frame is stepped. The rest needs Step, StepSeconds or StepUntil.
  void RunEndSequence() { battle->StartRoutine(battle->BattleResultsEvent()); }

  GameData& data() { return GameDataManager::instance().gameData; }

  SceneManager* sceneManager = nullptr;
  UIPopUpManager* popUps = nullptr;
  UIPanelResults* panel = nullptr;
  engine::SceneObject* friendly = nullptr;
  Unit* me = nullptr;

 private:
  testsupport::TempDir m_data;
  engine::FakePlatform m_oldPlatform;
};

TEST_F(ResultsTest, RankingBattleReportsThenPaysCountsLevelsCreditsAndSaves) {
  ScriptedServer server;
  // The ranking arrives as a string and must still end up as the number 12 in the game data.
  server.Answer("battle_end_modify", R"({"error":"0","ranking":"12"})");
  UseServer(server);

  RunEndSequence();
  EXPECT_FALSE(battle->panel_control->activeSelf());
  EXPECT_FALSE(battle->panel_skill->activeSelf());
  StepSeconds(1.9f);
  EXPECT_TRUE(server.received("battle_end_modify").empty()) << "the report waits 2 s";
  ASSERT_TRUE(StepUntil([&] { return PanelShown(); }));

  const auto sent = server.received("battle_end_modify");
  // Exactly one report may go out, or the points of one battle would be sent twice.
  ASSERT_EQ(sent.size(), 1u);
  const auto body = RecordJson::Json::parse(sent[0].body);
  EXPECT_EQ(body["account"], "acc-1");
  EXPECT_EQ(body["old_point"], 300);
  EXPECT_EQ(body["diff_point"], 700);
  EXPECT_EQ(body["final_point"], 1000);
  EXPECT_EQ(data().lastPoint, 1000);
  EXPECT_EQ(battle->followCam->m_target.get(), me->gameObject());

  EXPECT_EQ(battle->temp_getExp, 1892);
  EXPECT_EQ(battle->temp_getCoin, 7900);
  EXPECT_EQ(data().ranking, 12);
  EXPECT_EQ(Text(panel->rank), "12 (▲3)");
  // The old score is still shown in brackets although data().lastPoint has already moved on to
  // 1000.
  EXPECT_EQ(Text(panel->score), "1000 (300)");
  EXPECT_EQ(Text(panel->changeText), "Rank");
  EXPECT_EQ(Text(panel->killCount), "5");
  EXPECT_EQ(Text(panel->maxCombo), "12");
  EXPECT_EQ(Text(panel->coin), "7900");
  EXPECT_EQ(Text(panel->exp), "1892");
  EXPECT_EQ(Text(panel->localStringList[0]), LocalText(91));
  EXPECT_EQ(Text(panel->localStringList[1]), LocalText(92));
  EXPECT_FALSE(ButtonsShown());

  CountUp();
  ASSERT_TRUE(ButtonsShown());
  // 320 + 505 + 690 of the 1892 fill levels 1 to 3.
  EXPECT_EQ(data().level, 4);
  // 1892 less 1515 leaves 377 towards the 875 that level 4 asks for. Three levels gained also mean
  // three boxes.
  EXPECT_EQ(data().exp, 1892 - 1515);
  EXPECT_EQ(data().remainBoxCount, 3);
  EXPECT_EQ(data().coin, 100 + 7900);
  EXPECT_EQ(Text(panel->levelValue), "Lv.4");
  EXPECT_EQ(Text(panel->boxCount), "+3");
  EXPECT_EQ(Text(panel->maxExpValue), "/875");
  EXPECT_EQ(Text(panel->addBonusValue), "+0");

  // Comes last because Saved replaces the live data that the checks above read.
  const GameData saved = Saved();
  EXPECT_EQ(saved.coin, 8000);
  EXPECT_EQ(saved.level, 4);
  EXPECT_EQ(saved.exp, 377);
  EXPECT_EQ(saved.remainBoxCount, 3);
  EXPECT_EQ(saved.ranking, 12);
  EXPECT_EQ(saved.lastPoint, 1000);
}

TEST_F(ResultsTest, CountUpStepsDownByPowersOfTenAndRaisesEachLevelItCrosses) {
  battle->currentBattleType = BattleType::ranking;
  battle->ShowBattleResults(10);
  // ShowBattleResults works out its own rewards, so they are overwritten after it and Show is
  // called again to start the count-up from these.
  battle->temp_getExp = 1234;
  battle->temp_getCoin = 0;
  panel->Show();
  EXPECT_EQ(Text(panel->curExpValue), "0");
  EXPECT_EQ(Text(panel->maxExpValue), "/320");

  const std::vector<int64_t> steps = CountUp();
  // Each step is the largest power of ten that still fits: 1234 loses 1000, then 234 loses 100
  // twice, 34 loses 10 three times, and 4 goes by ones.
  EXPECT_EQ(steps, (std::vector<int64_t>{1000, 100, 100, 10, 10, 10, 1, 1, 1, 1}));
  EXPECT_EQ(data().level, 3);
  // 1234 less 320 for level 1 and 505 for level 2 leaves 409, which is short of the 690 for level
  // 3. The bar below therefore stands at 409/690.
  EXPECT_EQ(data().exp, 1234 - 320 - 505);
  EXPECT_EQ(data().remainBoxCount, 2);
  EXPECT_EQ(Text(panel->boxCount), "+2");
  EXPECT_TRUE(panel->boxCountObj->gameObject()->activeSelf());
  EXPECT_TRUE(panel->levelEffObj->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(panel->expGuage->fillAmount, 409.f / 690.f);
}

TEST_F(ResultsTest, DefenseResultPaysTheDefenseFormulaAndClearsTheRanking) {
  battle->currentBattleType = BattleType::defense;
  battle->battleWave = 7;
  RunEndSequence();
  // Just past the 2 s wait. No server is set up here, as a defense battle reaches its panel
  // without a report.
  StepSeconds(2.1f);
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(battle->followCam->m_target.get(), battle->core_start.get());
  EXPECT_EQ(battle->temp_getExp, 1932);
  EXPECT_EQ(battle->temp_getCoin, 7380);
  EXPECT_EQ(data().ranking, 0);
  EXPECT_EQ(battle->temp_rank, 0);
  EXPECT_EQ(Text(panel->changeText), "Wave");
  // The wave reached, with the best wave of 9 from SetUp in brackets.
  EXPECT_EQ(Text(panel->rank), "7 (9)");
  EXPECT_EQ(Text(panel->score), "1000");
}

TEST_F(ResultsTest, GivenUpBattlesPayOnlyPastTheirThreshold) {
  struct Case {
    BattleType mode;
    bool isStop;
    int timeLeft, wave;
    int64_t exp, coin;
  };
  // A ranking battle that was given up pays from 480 left downwards, and 481 is still too early. A
  // defense battle that was given up pays from wave 3. A battle that was not given up pays in both
  // modes, even at 599 left or wave 1. Each further wave adds 20 experience and 40 coins: from
  // wave 1 to 3, 1812 becomes 1852 and 7140 becomes 7220.
  const Case cases[] = {
      {BattleType::ranking, true, 482, 1, 0, 0},
      {BattleType::ranking, true, 481, 1, 0, 0},
      {BattleType::ranking, true, 480, 1, 1892, 7900},
      {BattleType::ranking, false, 599, 1, 1892, 7900},
      {BattleType::defense, true, 0, 2, 0, 0},
      {BattleType::defense, true, 0, 3, 1852, 7220},
      {BattleType::defense, false, 0, 1, 1812, 7140},
  };
  for (const Case& c : cases) {
    battle->currentBattleType = c.mode;
    battle->isStopBattle = c.isStop;
    battle->timeLimit = c.timeLeft;
    battle->battleWave = c.wave;
    battle->ShowBattleResults(c.mode == BattleType::ranking ? 20 : 0);
    EXPECT_EQ(battle->temp_getExp, c.exp) << "mode " << static_cast<int>(c.mode) << " left " << c.timeLeft << " wave " << c.wave;
    EXPECT_EQ(battle->temp_getCoin, c.coin) << "mode " << static_cast<int>(c.mode) << " left " << c.timeLeft << " wave " << c.wave;
  }
}

TEST_F(ResultsTest, ExperienceIsCappedBeforeItIsDoubled) {
  // No kills and no combo, so the points alone push the experience to its limit: 5000 doubled for
  // a ranking battle, and 12000 doubled for defense below. The coins still come to 450200.
  SetBattle(100000, 0, 0);
  battle->ShowBattleResults(1);
  EXPECT_EQ(battle->temp_getExp, 10000);
  EXPECT_EQ(battle->temp_getCoin, 2 * (100 + 225000));
  battle->currentBattleType = BattleType::defense;
  SetBattle(100000, 0, 0);
  battle->ShowBattleResults(0);
  EXPECT_EQ(battle->temp_getExp, 24000);
}

TEST_F(ResultsTest, RankTextShowsTheChangeOfPlaces) {
  const struct {
    int oldRanking, newRank;
    // A smaller number is a better place, so 15 to 12 is a rise and 35 to 40 a fall. An old
    // ranking of 0 means there is nothing to compare with, and shows the same dash as an unchanged
    // place.
    const char* shown;
  } cases[] = {{15, 12, "12 (▲3)"}, {35, 40, "40 (▼5)"}, {7, 7, "7 (-)"}, {0, 7, "7 (-)"}};
  for (const auto& c : cases) {
    // Set before each call because ShowBattleResults compares with the stored ranking and then
    // overwrites it.
    data().ranking = c.oldRanking;
    battle->ShowBattleResults(c.newRank);
    EXPECT_EQ(Text(panel->rank), c.shown);
    EXPECT_EQ(data().ranking, c.newRank);
  }
}

// A report that brings no ranking back still pays the battle, after the failure pop-up.
TEST_F(ResultsTest, FailedReportShowsThePanelWithTheRewardsAfterThePopUp) {
  struct Case {
    const char* what;
    int status;
    const char* body;
  };
  // Three ways to end up without a ranking: an HTTP error, an error code in a good reply, and a
  // reply that reports success but lacks the field.
  const Case cases[] = {
      {"transport failure", 500, R"({"error":"500"})"},
      {"failure code", 200, R"({"error":"3"})"},
      {"no ranking", 200, R"({"error":"0"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server;
    server.Answer("battle_end_modify", c.body, c.status);
    UseServer(server);
    // The case before has paid out, raised the level and reloaded the data, so the starting values
    // are set again and the panel is hidden.
    data().ranking = 15;
    data().coin = 100;
    data().level = 1;
    data().exp = 0;
    panel->gameObject()->SetActive(false);

    RunEndSequence();
    ASSERT_TRUE(StepUntil([&] { return !server.received("battle_end_modify").empty() && TopPopUp() != nullptr; }));
    // Waits until no request is open, so that a second pop-up from a late reply would be counted
    // below.
    ASSERT_TRUE(StepUntil([] { return engine::HttpClient::Get().pendingCount() == 0; }));
    Step(3);
    UIPopUpBase* popUp = TopPopUp();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->mainMessage->text, LocalText(1040));
    EXPECT_EQ(popUps->popUpObjList.size(), 1u);
    // Gives the panel 30 frames in which it could wrongly open by itself.
    Step(30);
    EXPECT_FALSE(PanelShown()) << "the panel waits for the pop-up";

    popUp->okBtn->Press();
    Step(2);
    ASSERT_TRUE(PanelShown());
    EXPECT_TRUE(battle->IsResultRankUnknown());
    EXPECT_EQ(Text(panel->rank), "?");
    EXPECT_EQ(battle->temp_getExp, 1892);
    EXPECT_EQ(battle->temp_getCoin, 7900);
    CountUp();
    ASSERT_TRUE(ButtonsShown());
    // With the rank unknown the old 15 must survive, while coins are paid as usual: 100 + 7900.
    EXPECT_EQ(data().ranking, 15) << "the stored ranking stays";
    EXPECT_EQ(data().coin, 8000);
    EXPECT_EQ(Saved().coin, 8000);
  }
}

TEST_F(ResultsTest, ReportWithoutServerAddressShowsItsOwnPopUpThenPays) {
  WebRequestManager::instance()->SetArenaBattleScene(battle);
  // The case depends on there being no address, so the test stops here if one is set.
  ASSERT_FALSE(WebRequestManager::instance()->battle_server_addr);
  RunEndSequence();
  StepSeconds(2.1f);
  UIPopUpBase* popUp = TopPopUp();
  ASSERT_NE(popUp, nullptr);
  EXPECT_EQ(popUp->mainMessage->text, LocalText(1040));
  EXPECT_FALSE(PanelShown());
  popUp->okBtn->Press();
  Step(2);
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(battle->temp_getCoin, 7900);
}

TEST_F(ResultsTest, RetryWithoutArenaAccountAsksThenGoesToTheTitle) {
  data().arenaID.reset();
  battle->ShowBattleResults(3);
  CountUp();
  panel->RetryAction();
  UIPopUpBase* popUp = TopPopUp();
  ASSERT_NE(popUp, nullptr);
  EXPECT_EQ(popUp->mainMessage->text, LocalText(93));
  EXPECT_TRUE(PanelShown()) << "the panel stays open behind the question";
  // Nothing may be chosen until the player confirms, and pressing OK then picks the scene.
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::None);
  popUp->okBtn->Press();
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::BrandScene);
}

TEST_F(ResultsTest, RetryOfARankingBattleAsksForNewOpponents) {
  ScriptedServer server;
  UseServer(server);
  battle->ShowBattleResults(3);
  CountUp();
  // The template's retry button.
  panel->transform().Find("ButtonGroup/RetryBtn")->gameObject()->GetComponent<engine::Button>()->Press();
  EXPECT_FALSE(PanelShown());
  // No answer is scripted for this request, so the test ends at what was sent: the account and a
  // count of 50.
  ASSERT_TRUE(StepUntil([&] { return !server.received("battle_enemy_get").empty(); }));
  const auto body = RecordJson::Json::parse(server.received("battle_enemy_get")[0].body);
  EXPECT_EQ(body["account"], "acc-1");
  EXPECT_EQ(body["enemy_count"], 50);
}

TEST_F(ResultsTest, LobbyButtonsLeaveForTheLobby) {
  battle->ShowBattleResults(3);
  CountUp();
  panel->transform().Find("ButtonGroup/LobbyBtn")->gameObject()->GetComponent<engine::Button>()->Press();
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::LobbyScene);
}

TEST_F(ResultsTest, FriendlyBattleShowsItsOwnPanelAndPaysNothing) {
  battle->currentBattleType = BattleType::friendly;
  RunEndSequence();
  StepSeconds(2.1f);
  EXPECT_TRUE(friendly->activeSelf());
  EXPECT_FALSE(PanelShown());
  // Still the 100 coins from SetUp.
  EXPECT_EQ(data().coin, 100);
  auto* lobbyLabel = friendly->transform().Find("LobbyBtn/Label")->gameObject()->GetComponent<engine::Text>();
  EXPECT_EQ(lobbyLabel->text, LocalText(92));
  friendly->transform().Find("LobbyBtn")->gameObject()->GetComponent<engine::Button>()->Press();
  EXPECT_EQ(sceneManager->m_nextSceneType, SceneType::LobbyScene);
}

TEST_F(ResultsTest, FriendlyResultNamesTheWinner) {
  battle->currentBattleType = BattleType::friendly;
  me->nickname = "Ace";
  Unit* rival = Spawn({6.f, 0.f, 6.f});
  rival->nickname = "Rival";
  battle->enemyUnitList = {rival};
  auto* title = friendly->transform().Find("Title")->gameObject()->GetComponent<engine::Text>();
  struct Case {
    bool meUp, rivalUp;
    std::string title;
  };
  const std::string wins = LocalText(7215);
  // Builds the expected title by putting the name in place of the {0} mark. A text without that
  // mark would make replace throw.
  auto named = [&](const std::string& who) {
    std::string t = wins;
    t.replace(t.find("{0}"), 3, who);
    return t;
  };
  // One side standing names that side, and with both down the title is the other text, without a
  // name.
  for (const Case& c : {Case{true, false, named("Ace")}, Case{false, true, named("Rival")},
                        Case{false, false, LocalText(7216)}}) {
    SCOPED_TRACE(c.title);
    me->isAlive = c.meUp;
    rival->isAlive = c.rivalUp;
    // Hidden again so that seeing it active below proves that this run opened it.
    friendly->SetActive(false);
    RunEndSequence();
    StepSeconds(2.1f);
    EXPECT_TRUE(friendly->activeSelf());
    EXPECT_EQ(title->text, c.title);
  }
  // A player who gave up did not win, whatever stands.
  me->isAlive = rival->isAlive = true;
  battle->isStopBattle = true;
  // Both units are alive here, so the given-up flag alone decides for the rival.
  EXPECT_EQ(battle->FriendlyWinner(), rival);
}

TEST_F(ResultsTest, TheBattleHudGoesWhenTheResultPanelOpens) {
  battle->ammoCountText = world->CreateObject("Ammo")->AddComponent<engine::Text>();
  battle->btn_close = world->CreateObject("Stop");
  battle->currentBattleType = BattleType::defense;
  RunEndSequence();
  EXPECT_FALSE(battle->panel_control->activeSelf()) << "the sticks go at once";
  // The hud goes in two stages: the controls when the sequence starts, and the ammo count and stop
  // button once the panel opens.
  EXPECT_TRUE(battle->ammoCountText->gameObject()->activeSelf());
  StepSeconds(2.1f);
  ASSERT_TRUE(PanelShown());
  EXPECT_FALSE(battle->isBattleHudShown());
  EXPECT_FALSE(battle->ammoCountText->gameObject()->activeSelf());
  EXPECT_FALSE(battle->btn_close->activeSelf());
  EXPECT_FALSE(battle->panel_skill->activeSelf());
}

}  // namespace
