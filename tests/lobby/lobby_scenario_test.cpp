// The game from its title on, as a player goes through it: the tutorial for a new save, the lobby
// for an old one, the three mech sets, each battle mode from the lobby and back, the back key
// with questions open, a refused opponents' request, and options that outlive the run.
#include <gtest/gtest.h>

#include "battle/battle_scene.h"
#include "core/brand_scene.h"
#include "core/sound_manager.h"
#include "data/record_json.h"
#include "engine/input_devices.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_option.h"
#include "lobby/ui_pop_up_enter_battle.h"
#include "lobby_fixture.h"
#include "online/online_test_support.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "ui/ui_pop_up_nickname.h"
#include "ui/ui_pop_up_notice.h"
#include "units/unit.h"

using namespace std::chrono_literals;

namespace {

// Runs whole scenes and adds what the online parts need: polling for answers, a choice of local
// server, and waits in real time next to the waits counted in frames.
class LobbyFlowTest : public GameStartTest {
 protected:
  void SetUp() override {
    GameStartTest::SetUp();
    Fake().language = engine::SystemLanguage::English;
    // Answers are picked up once a frame, before the game's updates, so waiting for a request only
    // works while frames are being stepped.
    world->AddFrameHook(engine::FramePhase::BeforeUpdate, [] { engine::HttpClient::Get().Poll(); });
  }
  void TearDown() override {
    world.reset();  // the requests' routines go with the world before the servers stop
    GameStartTest::TearDown();
  }
  // Frames until `done`, for at most `limit` of real time (requests travel in real time).
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) { return WorldTest::StepUntil(done, limit); }
  // Has to run before the title starts, so that the very first connection already goes to this
  // server.
  void UseArena() {
    arena = std::make_unique<online_test::ArenaServer>();
    UseServer(arena->base());
  }
  // A save written by an earlier run: the tutorial is over.
  void WriteOldSave() {
    GameDataManager::instance().LoadGameData();
    // With an empty data folder the load yields a new player. Ending the tutorial and saving makes
    // it an old one, and the instance is then dropped so that the start-up has to read the file.
    Data().SetTutorialEndState();
    ASSERT_TRUE(GameDataManager::instance().SaveGameData());
    GameDataManager::ResetInstance();
  }
  // The title until its start buttons show, then START.
  void StartFromTitle() {
    StartGame();
    BrandScene* title = world->FindObjectOfType<BrandScene>();
    ASSERT_NE(title, nullptr);
    // The buttons come up only after some frames. EnterLobbyScene is then called in place of a
    // press, and the save decides which scene follows.
    ASSERT_TRUE(StepUntil([&] { return title->startObj->activeInHierarchy(); }, 400)) << "the start buttons appear";
    title->EnterLobbyScene();
    ASSERT_TRUE(WaitSceneChange());
    Step(2);
  }
  // Looked up on every call, because a scene change replaces the component. A pointer taken before
  // a change must not be used after it.
  LobbyScene* Lobby() { return world->FindObjectOfType<LobbyScene>(); }
  BattleScene* Battle() { return world->FindObjectOfType<BattleScene>(); }
  // Needs the lobby to be the current scene, since it dereferences the result of the lookup.
  UIPopUpManager& PopUps() { return *Lobby()->uiPopUpManager; }
  // The message of the top layer, or "" when it is no message pop-up.
  std::string TopMessage() {
    auto& list = PopUps().popUpObjList;
    if (list.empty() || !list.back()) return "";
    // Message boxes and notices are different components with different text fields, so both kinds
    // are tried.
    if (auto* b = list.back()->GetComponentInChildren<UIPopUpBase>()) return b->mainMessage->text;
    if (auto* n = list.back()->GetComponentInChildren<UIPopUpNotice>()) return n->mainNotice->text;
    return "";
  }
  void Escape() {
    // The tap is only noticed by the frame that follows, so the step belongs to the key press.
    engine::Keyboard::current()->Tap(engine::KeyCode::Escape);
    Step();
  }
  // Makes the arena account through the nickname pop-up the lobby opens for a new pilot.
  void RegisterNickname(const std::string& name) {
    auto* pop = world->FindObjectOfType<UIPopUpNickname>();
    ASSERT_NE(pop, nullptr) << "a pilot without an arena account is asked for a nickname";
    pop->nicknameField->SetText(name);
    pop->AccountNickname();
    ASSERT_TRUE(WaitFor([&] { return Data().GetArenaID().has_value(); })) << "the Register button sends the request";
    // Once the ID is there, other requests may still be under way. Waiting for them all first
    // means that a pop-up they open is also closed below.
    ASSERT_TRUE(WaitFor([&] { return engine::HttpClient::Get().pendingCount() == 0; }));
    PopUps().CloseAllPopUpEvent();
    Step(2);
  }

  static void UseServer(const std::string& base) {
    OnlineSettings s;
    s.serverInfoUrl = base;
    // The CA file goes with the address so that the client can accept the certificate of the local
    // server.
    s.caFile = online_test::ServerCa();
    WebRequestManager::SetSettings(s);
  }

  std::unique_ptr<online_test::ArenaServer> arena;
};

// Packs the save that is loaded at the moment, so game data must be loaded first. The tests use
// the result as the record of other players.
std::string Snapshot() { return RecordJson::PackArenaSaveData(GameDataManager::instance().gameData.GetArenaSaveData()); }

}  // namespace

TEST_F(LobbyFlowTest, NewSaveGoesThroughTheTutorialAndThenToTheLobby) {
  StartFromTitle();
  ASSERT_EQ(CurrentScene(), SceneType::BattleScene) << "a new pilot starts in the tutorial";
  BattleScene* battle = Battle();
  ASSERT_NE(battle, nullptr);
  EXPECT_TRUE(battle->isTutorial);
  // The flag is true while the tutorial is still due. It falls at the start of the battle, so a
  // player who leaves early, as below, is not sent back into it.
  EXPECT_FALSE(Data().GetTutorialState()) << "the tutorial battle's start clears the flag";
  battle->TutorialStopAndGoLobby();
  ASSERT_TRUE(WaitSceneChange());
  EXPECT_EQ(CurrentScene(), SceneType::LobbyScene);

  // Back at the title, the same button now leads to the lobby.
  Lobby()->ResetAndGoToTitle(false);
  ASSERT_TRUE(WaitSceneChange());
  ASSERT_EQ(CurrentScene(), SceneType::BrandScene);
  // The title is a new object after the scene change, so it is searched for again.
  BrandScene* title = world->FindObjectOfType<BrandScene>();
  ASSERT_TRUE(StepUntil([&] { return title->startObj->activeInHierarchy(); }, 400));
  title->EnterLobbyScene();
  ASSERT_TRUE(WaitSceneChange());
  EXPECT_EQ(CurrentScene(), SceneType::LobbyScene);
}

TEST_F(LobbyFlowTest, OldSaveGoesFromTheTitleToTheLobbyWithItsThreeSets) {
  WriteOldSave();
  StartFromTitle();
  ASSERT_EQ(CurrentScene(), SceneType::LobbyScene);
  LobbyScene* lobby = Lobby();
  ASSERT_NE(lobby, nullptr);
  // Gives the lobby time to build its units and to fill the status graph, which is checked below.
  Step(30);
  // All the sets are built at once and only the selected one is active, so switching just shows
  // one mech and hides another.
  for (int i = 0; i < LobbyScene::kSetCount; ++i) {
    ASSERT_NE(lobby->customUnit[i].get(), nullptr) << "set " << i;
    EXPECT_EQ(lobby->customUnit[i]->customMechSlot, i);
    EXPECT_EQ(lobby->customUnit[i]->gameObject()->activeSelf(), i == 0);
  }
  EXPECT_EQ(lobby->mainUnit.get(), lobby->customUnit[0].get());
  EXPECT_TRUE(lobby->customSetToggle[0]->isOn);
  EXPECT_GT(lobby->curStatusValue_ex[5], 0.f) << "the status graph is drawn";

  // The second set's toggle puts that mech on the turntable and is saved at once.
  lobby->customSetToggle[1]->SetIsOn(true);
  Step();
  EXPECT_EQ(lobby->mainUnit.get(), lobby->customUnit[1].get());
  EXPECT_TRUE(lobby->customUnit[1]->gameObject()->activeSelf());
  EXPECT_FALSE(lobby->customUnit[0]->gameObject()->activeSelf());
  // Only the second toggle was touched; the first must go off by itself.
  EXPECT_FALSE(lobby->customSetToggle[0]->isOn);
  EXPECT_EQ(Data().GetSelectUnitIndex(), 1);
  GameData onDisk;
  {
    // What the next run would load.
    world.reset();
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();
    onDisk = GameDataManager::instance().gameData;
  }
  EXPECT_EQ(onDisk.GetSelectUnitIndex(), 1);
  EXPECT_FALSE(onDisk.GetTutorialState());
}

TEST_F(LobbyFlowTest, EachBattleModeStartsFromTheLobbyAndComesBack) {
  UseArena();
  WriteOldSave();
  // Loaded only because Snapshot needs a save to pack; the instance is dropped again so that the
  // start reads the file.
  GameDataManager::instance().LoadGameData();
  for (const char* name : {"Ace", "Mid", "Low"}) arena->AddPlayer(name, 300, "JP", Snapshot());
  GameDataManager::ResetInstance();
  StartFromTitle();
  ASSERT_EQ(CurrentScene(), SceneType::LobbyScene);
  ASSERT_TRUE(WaitFor([] { return WebRequestManager::instance()->isServerConnet; }));
  RegisterNickname("Tester1");
  EXPECT_EQ(Data().GetNickName().value_or(""), "Tester1");

  struct Case {
    BattleType mode;
    LobbyMenuSeq after;  // where the lobby opens on return
  };
  // Only the duel comes back to the ranking menu; the other two modes return to the main menu.
  for (const Case& c : {Case{BattleType::ranking, LobbyMenuSeq::mainMenu}, Case{BattleType::friendly, LobbyMenuSeq::ranking},
                        Case{BattleType::defense, LobbyMenuSeq::mainMenu}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    LobbyScene* lobby = Lobby();
    ASSERT_NE(lobby, nullptr);
    lobby->ShowEnterBattlePop();
    Step();
    auto* choice = world->FindObjectOfType<UIPopUpEnterBattle>();
    ASSERT_NE(choice, nullptr);
    choice->EnterBattleScene(static_cast<int>(c.mode));
    EXPECT_FALSE(PopUps().IsPopUpObject()) << "the choice closes";
    lobby->EnterBattleScene(c.mode);  // a second press while the opponents are awaited does nothing
    // All three conditions are needed: the scene type can change before the battle object is found
    // or the fade has ended.
    ASSERT_TRUE(WaitFor([&] { return CurrentScene() == SceneType::BattleScene && Battle() && !Global::sceneManager()->m_isFading; }))
        << "the opponents' answer starts the battle";
    BattleScene* battle = Battle();
    EXPECT_EQ(battle->currentBattleType, c.mode);
    EXPECT_FALSE(battle->isTutorial);
    const GameTempData& temp = GameDataManager::instance().gameTempData;
    // The server knows four players, and the tester is not an opponent of their own, which leaves
    // three in each mode.
    EXPECT_EQ(temp.enemyList.size(), 3u) << "the three other players";
    if (c.mode == BattleType::friendly) {
      EXPECT_NE(temp.targetUnitInfo, nullptr) << "a duel needs its opponent";
    }
    Step(10);
    battle->GoToLobbyScene();
    ASSERT_TRUE(WaitSceneChange());
    ASSERT_EQ(CurrentScene(), SceneType::LobbyScene);
    Step(2);
    EXPECT_EQ(Lobby()->lobbyMenuSeq, c.after);
    // Each round starts from the main menu, so the sub-menu a duel returns to is left before the
    // next one.
    if (c.after != LobbyMenuSeq::mainMenu) Lobby()->ReturnMainMenu();
  }
}

TEST_F(LobbyFlowTest, RefusedOpponentsLeaveTheLobbyUsable) {
  online_test::ScriptedServer server;
  server.Answer("my_info_get", R"({"error":"0","nickname":"Tester","point":"100","ranking":"3","rank_total":"9","is_ban":"0"})");
  server.Answer("my_info_modify", R"({"error":"0"})");
  server.Answer("battle_enemy_get", R"({"error":"3"})");
  UseServer(server.base());
  WriteOldSave();
  GameDataManager::instance().LoadGameData();
  // With an account ID and a nickname already saved, the start does not need to register a pilot,
  // and this server has no answer for that.
  Data().SetArenaID("acc-1");
  Data().SetNickName("Tester");
  ASSERT_TRUE(GameDataManager::instance().SaveGameData());
  GameDataManager::ResetInstance();
  StartFromTitle();
  ASSERT_TRUE(WaitFor([] { return WebRequestManager::instance()->isServerConnet; }));
  // Lets the start-up requests finish, so that a late answer cannot open a pop-up over the ones
  // under test.
  ASSERT_TRUE(WaitFor([] { return engine::HttpClient::Get().pendingCount() == 0; }));
  LobbyScene* lobby = Lobby();
  PopUps().CloseAllPopUpEvent();

  lobby->EnterBattleScene(BattleType::ranking);
  // Set at once, before the answer, since this state is what makes the second call do nothing.
  EXPECT_TRUE(lobby->isEnteringBattle());
  lobby->EnterBattleScene(BattleType::ranking);
  ASSERT_TRUE(WaitFor([&] { return !lobby->isEnteringBattle(); })) << "the failure comes back to the lobby";
  EXPECT_EQ(TopMessage(), TemplateManager::instance().GetText(7300)) << "the player is told";
  EXPECT_EQ(CurrentScene(), SceneType::LobbyScene);
  int asked = 0;
  // Each matching request adds 1. Counting on the server side shows what was really sent, not what
  // the lobby believes.
  for (const auto& r : server.received()) asked += r.action == "battle_enemy_get";
  EXPECT_EQ(asked, 1) << "the second press was not sent";

  // Still usable: the message closes, the battle choice opens again, and a defense battle asks for
  // its eight allies.
  Escape();
  EXPECT_FALSE(PopUps().IsPopUpObject());
  lobby->ShowEnterBattlePop();
  Step();
  EXPECT_NE(world->FindObjectOfType<UIPopUpEnterBattle>(), nullptr);
  PopUps().CloseAllPopUpEvent();
  lobby->EnterBattleScene(BattleType::defense);
  ASSERT_TRUE(WaitFor([&] { return !lobby->isEnteringBattle(); }));
  const auto asks = server.received("battle_enemy_get");
  // One request for each accepted entry: the ranking battle first, then the defense battle.
  ASSERT_EQ(asks.size(), 2u);
  // A missing field reads as 0, so a request without the count fails as well. The ranking battle
  // asks for 49 opponents.
  EXPECT_EQ(nlohmann::json::parse(asks[0].body).value("enemy_count", 0), 49);
  EXPECT_EQ(nlohmann::json::parse(asks[1].body).value("enemy_count", 0), 8);
}

TEST_F(LobbyFlowTest, EscapeClosesOnlyTheTopLayerAndNeverAQuestion) {
  WriteOldSave();
  StartFromTitle();
  LobbyScene* lobby = Lobby();
  ASSERT_NE(lobby, nullptr);
  ASSERT_TRUE(lobby->isNoMakeNickname) << "no arena account: the nickname pop-up is open";
  Escape();
  EXPECT_TRUE(PopUps().IsPopUpObject()) << "the nickname entry cannot be dismissed";
  PopUps().CloseAllPopUpEvent();
  // Cleared by hand so that the nickname rule no longer holds the back key and the rules below can
  // be tested.
  lobby->isNoMakeNickname = false;
  Step();

  // A question waits for its answer; a message on top of it closes first.
  lobby->RequestResetGameData();
  // The order matters: the note has to lie on top of the question, so the first Escape takes the
  // stack from two to one.
  PopUps().ShowPopUpEvent(PopUpActionType::Btn1, "note");
  Step();
  Escape();
  ASSERT_EQ(PopUps().popUpObjList.size(), 1u);
  EXPECT_EQ(TopMessage(), TemplateManager::instance().GetText(1050));
  Escape();
  Escape();
  EXPECT_EQ(PopUps().popUpObjList.size(), 1u) << "the reset question stays";
  // Removes the question without answering it, so nothing is reset and the rest of the test goes
  // on with the same save.
  PopUps().ClosePopUpEvent();

  // The options panel closes; a sub-menu is never left by the key.
  lobby->ShowOptionPop();
  Step();
  ASSERT_TRUE(lobby->uiPanelOption->gameObject()->activeSelf());
  Escape();
  EXPECT_FALSE(lobby->uiPanelOption->gameObject()->activeSelf());
  lobby->GoToSkillMenu();
  Escape();
  EXPECT_EQ(lobby->lobbyMenuSeq, LobbyMenuSeq::skill);
  // A question above the options panel goes first to the question rule, the panel stays.
  lobby->ReturnMainMenu();
  lobby->ShowOptionPop();
  // Only asks whether to go to the title, which puts a question above the open panel.
  lobby->uiPanelOption->GoToTitleScene();
  Step();
  Escape();
  EXPECT_TRUE(PopUps().IsPopUpObject());
  EXPECT_TRUE(lobby->uiPanelOption->gameObject()->activeSelf());
}

TEST_F(LobbyFlowTest, OptionsChangeTheVolumesAndTheLanguageAndBothPersist) {
  WriteOldSave();
  StartFromTitle();
  LobbyScene* lobby = Lobby();
  PopUps().CloseAllPopUpEvent();
  UIPanelOption* option = lobby->uiPanelOption.get();
  ASSERT_NE(option, nullptr);
  SoundManager* sound = SoundManager::instance();
  sound->SetBGMVolume(0.8f);
  sound->SetSEVolume(0.9f);
  // Comes after the volumes are set, so that if the key exists later, opening the panel must have
  // written it.
  engine::Prefs::DeleteKey("bgmVol");

  lobby->ShowOptionPop();
  Step();
  EXPECT_FLOAT_EQ(option->bgmVolume->value(), 0.8f);
  EXPECT_FLOAT_EQ(option->seVolume->value(), 0.9f);
  EXPECT_EQ(option->localControl->GetValue(), TemplateManager::instance().GetLocalIndex());
  EXPECT_FALSE(engine::Prefs::HasKey("bgmVol")) << "opening the panel writes nothing";
  EXPECT_EQ(option->ver->text, "ver " + Fake().version);

  // Neither value equals the one set before or the other slider's, so a mix-up of music and
  // effects would show.
  option->bgmVolume->setValue(0.25f);
  option->seVolume->setValue(0.5f);
  option->localControl->SetValue(static_cast<int>(LocalIndex::jp));
  Step();
  EXPECT_FLOAT_EQ(sound->GetBGMVolume(), 0.25f);
  EXPECT_FLOAT_EQ(sound->GetSEVolume(), 0.5f);
  EXPECT_EQ(TemplateManager::instance().localIndex, LocalIndex::jp);
  EXPECT_EQ(lobby->localStringList[0]->text, TemplateManager::instance().GetText(61)) << "the menu relabels at once";
  EXPECT_EQ(option->localStringList[0]->text, TemplateManager::instance().GetText(69));

  // The next run reads them back.
  ASSERT_TRUE(engine::Prefs::Save());
  // Closing and opening the file again makes the values below come from disk and not from memory.
  engine::Prefs::Close();
  engine::Prefs::Open(dir.path().string() + "/prefs.json");
  // The default of -1 is no possible volume, so a missing key cannot pass as a stored one.
  EXPECT_FLOAT_EQ(engine::Prefs::GetFloat("bgmVol", -1), 0.25f);
  EXPECT_FLOAT_EQ(engine::Prefs::GetFloat("seVol", -1), 0.5f);
  // A fresh instance that is never told a language must take the stored one while loading.
  TemplateManager::ResetInstance();
  ASSERT_TRUE(TemplateManager::instance().LoadTemplates());
  EXPECT_EQ(TemplateManager::instance().localIndex, LocalIndex::jp);
}
