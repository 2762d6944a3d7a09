/*
 * Drives the real pop-up templates through a canvas, with simulated taps, keys and text, and
 * checks what opens, closes and plays. A pop-up sits in a dark layer of its own, and the manager
 * keeps those layers as a stack whose last entry is on top and closes first. The wait indicator
 * lives on the same canvas but outside that stack. Layers leave the stack at once but are
 * destroyed a step later, so tests step or settle before they look at the objects. The fixture
 * swaps global state such as the resource root and puts it back afterwards.
 */
#include "ui/ui_pop_up_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/audio.h"
#include "engine/input_devices.h"
#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "ui/ui_pop_up_base.h"
#include "lobby/ui_pop_up_enter_battle.h"
#include "ui/ui_pop_up_nickname.h"
#include "ui/ui_pop_up_notice.h"
#include "support/temp_dir.h"
#include "support/ui_layout_check.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// What the scene controllers do with the back key: close the top pop-up when one is open.
class BackKeyCloser : public Component {
 public:
  Ref<UIPopUpManager> manager;
  // Acts on the frame in which the key goes down, so one press closes one pop-up however long it
  // is held. The manager reference is tested first because it may be empty.
  void Update() override {
    if (Keyboard::current()->escapeDownThisFrame() && manager && manager->IsPopUpObject()) manager->ClosePopUpEvent();
  }
};
ENGINE_REGISTER_COMPONENT(BackKeyCloser) {}

// Builds the pop-up canvas from its template for each test and offers helpers to tap, to count
// sounds and to find a pop-up's layer. The resource root, screen, preferences, clip cache and
// templates are shared by the whole process, so they are reset on the way in and again on the way
// out.
class PopUpTest : public WorldTest {
 protected:
  void SetUp() override {
    Screen::Reset();
    WorldTest::SetUp();
    // Kept so that TearDown can put the root back; a later test in the same process would
    // otherwise read from this one's folder.
    oldRoot = Resources::Root();
    Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    Prefs::Close();
    AudioClip::ClearCache();
    TemplateManager::ResetInstance();
    // The labels and messages come from these texts, so they are loaded before the canvas and its
    // pop-ups are made.
    ASSERT_TRUE(TemplateManager::instance().LoadLocalStringTemplate());
    SceneObject* canvasObj = Instantiate("UI/PopUpCanvas");
    ASSERT_NE(canvasObj, nullptr);
    manager = canvasObj->GetComponent<UIPopUpManager>();
    ASSERT_NE(manager, nullptr);
    // The returned object is not needed here: the call makes sure the sound manager exists before
    // the tests start counting plays.
    SoundManager::instance();
    Step();
  }
  void TearDown() override {
    // The hook is static and holds a lambda that refers to local variables of one test. Left in
    // place, it could be called by a later test when those variables are gone.
    UIPopUpNickname::s_sendAccountCreate = nullptr;
    WorldTest::TearDown();
    TemplateManager::ResetInstance();
    Prefs::Close();
    AudioClip::ClearCache();
    Resources::SetRoot(oldRoot);
    Screen::Reset();
  }

  // Counts all plays since the world was made, so tests compare it with an earlier count or with
  // the total they expect so far.
  int Plays(const char* clip) { return world->GetSystem<AudioSystem>()->nullBackend()->CountPlays(clip); }
  Transform& canvas() { return manager->canvas->transform(); }
  // Lets the open and close animations run out (and deferred destroys happen).
  void Settle() { Step(30); }
  // The middle of the object's world rectangle: x 100 and width 40 give 120. An object without a
  // rectangle yields the point 0, 0.
  static Vector2 Centre(const SceneObject* o) {
    Rect r = UILayout::WorldRect(*o).value_or(Rect{});
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // Press and release are both fed before the single step, so a whole click is handled within that
  // one frame.
  void Tap(Vector2 p) {
    EventSystem::current()->FeedPointer(0, p, true);
    EventSystem::current()->FeedPointer(0, p, false);
    Step();
  }
  void Tap(const Component* c) { Tap(Centre(c->gameObject())); }
  // The pop-up is a direct child of its dark layer, and it is the layer that the manager's stack
  // holds.
  static SceneObject* Layer(const Component* popUp) { return popUp->transform().parent()->gameObject(); }
  std::string Label(UIPopUpBase* p, int i) { return p->localStringText[i] ? p->localStringText[i]->text : "<none>"; }

  UIPopUpManager* manager = nullptr;
  std::string oldRoot;
};

}  // namespace

TEST_F(PopUpTest, MessagePopUpsOpenTheirTemplateInADarkLayerWithTheMessageAndDefaultLabels) {
  struct Case {
    // The four flags say which optional parts the template has: the close button, the confirm
    // button, the second confirm button, and the reward text with its image.
    PopUpActionType type;
    const char* root;
    bool close, ok, ok2, reward;
  };
  const Case cases[] = {
      {PopUpActionType::Btn1, "PopUp_1btn", false, true, false, false},
      {PopUpActionType::Btn2, "PopUp_2btn", true, true, false, false},
      {PopUpActionType::Btn3, "PopUp_3btn", true, true, true, false},
      {PopUpActionType::sellItem, "PopUp_sellItem", true, true, false, true},
  };
  // The pop-ups are not closed between the cases, so the stack grows by one each time and holds
  // four at the end. That is why the sound is compared with the count taken just before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    int opened = Plays("se_click_02");
    UIPopUpBase* p = manager->ShowPopUpEvent(c.type, "line one\nline two");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gameObject()->name(), c.root);
    EXPECT_EQ(Plays("se_click_02"), opened + 1);
    EXPECT_EQ(p->uiPopUpManager.get(), manager);
    ASSERT_TRUE(p->mainMessage);
    EXPECT_EQ(p->mainMessage->lines(), (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(static_cast<bool>(p->closeBtn), c.close);
    EXPECT_EQ(static_cast<bool>(p->okBtn), c.ok);
    EXPECT_EQ(static_cast<bool>(p->ok2Btn), c.ok2);
    EXPECT_EQ(static_cast<bool>(p->rewardText), c.reward);
    EXPECT_EQ(static_cast<bool>(p->rewardImage), c.reward);
    // There are three label places whichever buttons the template has: place 0 belongs to the
    // close button and place 1 to the confirm button.
    ASSERT_EQ(p->localStringText.size(), 3u);
    EXPECT_EQ(Label(p, 0), c.close ? "취소" : "<none>");
    EXPECT_EQ(Label(p, 1), "확인");

    // The layer is a stretched "UI/blackBG_Obj" on the canvas, on top of the stack; the pop-up
    // sits in it at the centre.
    SceneObject* layer = Layer(p);
    EXPECT_EQ(layer->name(), "blackBG_Obj");
    EXPECT_EQ(layer->transform().parent(), &canvas());
    ASSERT_FALSE(manager->popUpObjList.empty());
    EXPECT_EQ(manager->popUpObjList.back().get(), layer);
    // The opening animation has to run out first, as the size, the position and the scale of one
    // are those of the finished pop-up.
    Settle();
    Rect full = UILayout::WorldRect(*layer).value();
    EXPECT_NEAR(full.width, Screen::width(), 1e-3f);
    EXPECT_NEAR(full.height, Screen::height(), 1e-3f);
    EXPECT_NEAR(Centre(p->gameObject()).x, Centre(manager->centerObj.get()).x, 1e-3f);
    EXPECT_NEAR(Centre(p->gameObject()).y, Centre(manager->centerObj.get()).y, 1e-3f);
    EXPECT_EQ(p->transform().localScale(), Vector3::one());
    // Read a second time after the frames have run, to show that starting the pop-up has not
    // changed the label.
    EXPECT_EQ(Label(p, 1), "확인");
  }
  EXPECT_EQ(manager->popUpObjList.size(), 4u);
}

TEST_F(PopUpTest, TypesWithoutATemplateOpenNothing) {
  for (PopUpActionType type : {PopUpActionType::none, PopUpActionType::alram}) {
    EXPECT_EQ(manager->ShowPopUpEvent(type, "x"), nullptr);
  }
  EXPECT_FALSE(manager->IsPopUpObject());
  // Two children mean that no empty dark layer was left behind, which would cover the screen
  // without a way to close it.
  EXPECT_EQ(canvas().childCount(), 2);  // the centre and the wait indicator only
  EXPECT_EQ(Plays("se_click_02"), 0);
}

TEST_F(PopUpTest, ConfirmClosesThePopUpThenRunsTheCallersAction) {
  UIPopUpBase* p = manager->ShowPopUpEvent(PopUpActionType::Btn2, "sell?");
  ASSERT_NE(p, nullptr);
  // Starts as true, so the false expected below can have been set by the action alone.
  bool openWhenRun = true;
  int runs = 0;
  UIPopUpBase* next = nullptr;
  // This listener is added to the ones the pop-up already has. By the time it runs, the pop-up has
  // left the stack, so what the action opens is the sole entry.
  p->okBtn->onClick.AddListener([&] {
    ++runs;
    openWhenRun = manager->IsPopUpObject();
    // An action may open the next pop-up; it must survive the closing of this one.
    next = manager->ShowPopUpEvent(PopUpActionType::Btn1, "done");
  });
  Settle();
  Tap(p->okBtn.get());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(openWhenRun);
  ASSERT_NE(next, nullptr);
  Settle();
  // The single layer left must be that of the new pop-up. Had the closing taken the top of the
  // stack after the action ran, it would have removed this one instead.
  ASSERT_EQ(manager->popUpObjList.size(), 1u);
  EXPECT_EQ(manager->popUpObjList[0].get(), Layer(next));
  EXPECT_EQ(Plays("se_click_00"), 1);
}

TEST_F(PopUpTest, EveryButtonOfAMessagePopUpClosesItAndOnlyConfirmRunsTheAction) {
  struct Case {
    const char* button;
    int okRuns;
  };
  // Confirm is the one button that runs the caller's action. The second confirm button closes the
  // pop-up as well but leaves the confirm action alone, so its count stays at 0.
  for (const Case& c : {Case{"CloseBtn", 0}, Case{"OkBtn", 1}, Case{"Ok2Btn", 0}}) {
    SCOPED_TRACE(c.button);
    UIPopUpBase* p = manager->ShowPopUpEvent(PopUpActionType::Btn3, "pick one");
    ASSERT_NE(p, nullptr);
    int runs = 0;
    p->okBtn->onClick.AddListener([&] { ++runs; });
    Settle();
    Button* b = p->transform().Find(std::string("Panel/") + c.button)->gameObject()->GetComponent<Button>();
    ASSERT_NE(b, nullptr);
    Tap(b);
    EXPECT_FALSE(manager->IsPopUpObject());
    EXPECT_EQ(runs, c.okRuns);
    // Lets the closed layer disappear before the next case opens its own pop-up at the same place.
    Settle();
  }
}

TEST_F(PopUpTest, ARelabelledButtonKeepsItsLabel) {
  UIPopUpBase* p = manager->ShowPopUpEvent(PopUpActionType::Btn2, TemplateManager::instance().GetText(1047));
  ASSERT_NE(p, nullptr);
  // Set right after opening, before the pop-up's first frame. The default labels must not be
  // written over it once the frames run, while the untouched cancel label keeps its default.
  p->localStringText[1]->setText(TemplateManager::instance().GetText(1049));
  Settle();
  EXPECT_EQ(p->localStringText[1]->text, "데이터 초기화");
  EXPECT_EQ(p->localStringText[0]->text, "취소");
}

TEST_F(PopUpTest, TheNewestLayerTakesTheTouches) {
  UIPopUpBase* first = manager->ShowPopUpEvent(PopUpActionType::Btn2, "first");
  ASSERT_NE(first, nullptr);
  int firstOk = 0;
  first->okBtn->onClick.AddListener([&] { ++firstOk; });
  UIPopUpBase* second = manager->ShowPopUpEvent(PopUpActionType::Btn1, "second");
  ASSERT_NE(second, nullptr);
  Settle();
  // The last child of the canvas is drawn on top and is asked first for touches.
  EXPECT_EQ(Layer(second)->transform().GetSiblingIndex(), canvas().childCount() - 1);

  // The first pop-up's confirm button lies outside the second pop-up's button but under its layer.
  Vector2 firstOkAt = Centre(first->okBtn->gameObject());
  SceneObject* hit = EventSystem::current()->Raycast(firstOkAt);
  ASSERT_NE(hit, nullptr);
  // The touch may land on the dark layer itself or on something inside it; either way it does not
  // reach the first pop-up.
  EXPECT_TRUE(hit->transform().IsChildOf(&Layer(second)->transform()) || hit == Layer(second));
  // A tap on the covered button neither runs its action nor closes a layer, so both pop-ups are
  // still open.
  Tap(firstOkAt);
  EXPECT_EQ(firstOk, 0);
  EXPECT_EQ(manager->popUpObjList.size(), 2u);

  Tap(second->okBtn.get());
  Settle();
  // The same point as before. With the upper layer gone the tap now reaches the first button,
  // which shows that the layer was what blocked it.
  Tap(firstOkAt);
  EXPECT_EQ(firstOk, 1);
  EXPECT_FALSE(manager->IsPopUpObject());
}

TEST_F(PopUpTest, ClosingTakesTheLaterLayerFirstAndCloseAllTakesEveryLayerWithOneSound) {
  UIPopUpBase* a = manager->ShowPopUpEvent(PopUpActionType::Btn1, "a");
  UIPopUpBase* b = manager->ShowPopUpEvent(PopUpActionType::Btn2, "b");
  ASSERT_TRUE(a && b);
  // These references turn empty when their object is destroyed, so they can be tested after the
  // closing, which a plain pointer would not allow.
  Ref<SceneObject> layerA = Layer(a), layerB = Layer(b);
  manager->ClosePopUpEvent();
  // Destroying is put off to the step, so the reference to the closed layer is checked after it.
  Step();
  EXPECT_FALSE(layerB);
  EXPECT_TRUE(layerA);
  EXPECT_TRUE(manager->IsPopUpObject());
  EXPECT_EQ(Plays("se_click_00"), 1);

  manager->ShowPopUpEvent(PopUpActionType::Btn3, "c");
  manager->ShowNoticeEvent("d", "ok");
  ASSERT_EQ(manager->popUpObjList.size(), 3u);
  manager->CloseAllPopUpEvent();
  // The stack is empty at once, before the step that removes the objects. Three layers went, yet
  // the close sound rose by one, from 1 to 2.
  EXPECT_FALSE(manager->IsPopUpObject());
  EXPECT_EQ(Plays("se_click_00"), 2);
  Step();
  EXPECT_EQ(canvas().childCount(), 2);

  // An empty stack: only the sound.
  manager->ClosePopUpEvent();
  manager->CloseAllPopUpEvent();
  // Both calls on the empty stack still play the sound, which brings the count from 2 to 4, and
  // nothing else happens.
  EXPECT_EQ(Plays("se_click_00"), 4);
  EXPECT_FALSE(manager->IsPopUpObject());
}

TEST_F(PopUpTest, ALayerDestroyedElsewhereNoLongerCountsAsOpen) {
  UIPopUpBase* a = manager->ShowPopUpEvent(PopUpActionType::Btn1, "a");
  UIPopUpBase* b = manager->ShowPopUpEvent(PopUpActionType::Btn1, "b");
  ASSERT_TRUE(a && b);
  Ref<SceneObject> layerA = Layer(a);
  // The layer is destroyed behind the manager's back. Its place in the stack must not count as an
  // open pop-up, nor use up the next close.
  Destroy(Layer(b));
  Step();
  EXPECT_TRUE(manager->IsPopUpObject());
  manager->ClosePopUpEvent();  // takes the first one, not the already gone one
  Step();
  EXPECT_FALSE(layerA);
  EXPECT_FALSE(manager->IsPopUpObject());
}

TEST_F(PopUpTest, BackKeyClosesTheLaterPopUpFirst) {
  world->CreateObject("Scene")->AddComponent<BackKeyCloser>()->manager = manager;
  UIPopUpBase* earlier = manager->ShowPopUpEvent(PopUpActionType::Btn1, "earlier");
  UIPopUpBase* later = manager->ShowPopUpEvent(PopUpActionType::Btn2, "later");
  ASSERT_TRUE(earlier && later);
  Ref<SceneObject> earlierLayer = Layer(earlier), laterLayer = Layer(later);
  Keyboard::current()->Tap(KeyCode::Escape);
  // Three frames pass after the one press, and still just the later layer is gone: the key does
  // not go on closing while the frames run.
  Step(3);
  EXPECT_FALSE(laterLayer);
  EXPECT_TRUE(earlierLayer);
  Keyboard::current()->Tap(KeyCode::Escape);
  Step(3);
  EXPECT_FALSE(earlierLayer);
  EXPECT_FALSE(manager->IsPopUpObject());
}

TEST_F(PopUpTest, WaitIndicatorShowsInFrontWithItsTextAndStaysOffTheStack) {
  ASSERT_TRUE(manager->waitObj);
  EXPECT_FALSE(manager->waitObj->activeSelf());
  UIPopUpBase* p = manager->ShowPopUpEvent(PopUpActionType::Btn1, "under");
  ASSERT_NE(p, nullptr);
  manager->ShowWaitPop(true);
  Settle();
  EXPECT_TRUE(manager->waitObj->activeInHierarchy());
  // A pop-up was already open, so showing the indicator has to move it to the end of the canvas to
  // get in front.
  EXPECT_EQ(manager->waitObj->transform().GetSiblingIndex(), canvas().childCount() - 1);
  EXPECT_EQ(manager->loadingText->text, "서버에서 데이터를 받아오는 중입니다.");
  // The indicator does not join the stack, so closing pop-ups does not take it away and hiding it
  // leaves the pop-up beneath open.
  EXPECT_EQ(manager->popUpObjList.size(), 1u);
  // While it shows, touches go to it, not to the pop-up beneath.
  SceneObject* hit = EventSystem::current()->Raycast(Centre(p->okBtn->gameObject()));
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit == manager->waitObj.get() || hit->transform().IsChildOf(&manager->waitObj->transform()));

  manager->ShowWaitPop(false);
  EXPECT_FALSE(manager->waitObj->activeSelf());
  EXPECT_TRUE(manager->IsPopUpObject());

  // The text is looked up each time the indicator is shown, so a language chosen in between takes
  // effect at the next showing.
  TemplateManager::instance().localIndex = LocalIndex::en;
  manager->ShowWaitPop(true);
  EXPECT_EQ(manager->loadingText->text, TemplateManager::instance().GetText(1007));
  EXPECT_NE(manager->loadingText->text, "서버에서 데이터를 받아오는 중입니다.");
}

TEST_F(PopUpTest, NoticeShowsItsTextsAndClosesOnItsButton) {
  UIPopUpNotice* n = manager->ShowNoticeEvent("Welcome, Ace!", TemplateManager::instance().GetText(2));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->uiPopUpManager.get(), manager);
  EXPECT_EQ(n->mainNotice->text, "Welcome, Ace!");
  Settle();
  EXPECT_EQ(n->btnText->text, "확인");
  Tap(n->btnText.get());  // the label lies on the button
  EXPECT_FALSE(manager->IsPopUpObject());
}

TEST_F(PopUpTest, NicknamePopUpSendsTheTypedNameAfterClosing) {
  std::vector<std::string> sent;
  // Starts as true so that false proves the name was sent with the pop-up already off the stack.
  bool openWhenSent = true;
  UIPopUpNickname::s_sendAccountCreate = [&](const std::string& name) {
    sent.push_back(name);
    openWhenSent = manager->IsPopUpObject();
  };
  UIPopUpNickname* n = manager->ShowAccountNicknameEvent();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->uiPopUpManager.get(), manager);
  Settle();
  EXPECT_EQ(n->mainExplain->text, TemplateManager::instance().GetText(1001));
  EXPECT_EQ(n->btnText->text, "등록");

  // Typed text goes to the focused field, so the field is tapped first and its focus is checked
  // before the text is fed.
  Tap(n->nicknameField.get());
  ASSERT_TRUE(n->nicknameField->isFocused());
  EventSystem::current()->FeedText("강철Pilot_07");
  Step();
  // The name mixes Korean and Latin letters, digits and an underscore, and must arrive exactly as
  // typed and just once. The tap lands on the label, which lies on the button.
  Tap(n->btnText.get());
  EXPECT_EQ(sent, (std::vector<std::string>{"강철Pilot_07"}));
  EXPECT_FALSE(openWhenSent);
}

TEST_F(PopUpTest, BattleChoiceStartsTheChosenBattleAndClosesOnlyItself) {
  std::vector<std::string> log;
  // Catches the log lines, because without an account the log is where the chosen battle shows.
  // The sink refers to the local list, so the old one is put back once the cases are done.
  LogSink old = SetLogSink([&](LogLevel, std::string_view line) { log.emplace_back(line); });

  struct Case {
    const char* button;
    const char* logged;
  };
  // The three buttons must pass on the battle types 0, 1 and 2.
  for (const Case& c : {Case{"RankingBtn", "battle type 0"}, Case{"FriendlyBtn", "battle type 1"},
                         Case{"DefenseBtn", "battle type 2"}}) {
    SCOPED_TRACE(c.button);
    log.clear();
    // A lobby without a pop-up stack of its own: the player has no arena account, so nothing
    // is sent and nothing opens.
    LobbyScene* lobby = world->CreateObject("SceneController")->AddComponent<LobbyScene>();
    UIPopUpEnterBattle* p = UIPopUpEnterBattle::Show(*manager);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->uiPopUpManager.get(), manager);
    p->lobbyScene = lobby;
    Settle();
    EXPECT_EQ(p->closeText->text, "닫기");
    // The buttons are found by their path in the template, so renaming one there breaks this line
    // rather than a check.
    Tap(Centre(p->transform().Find(std::string("Panel/") + c.button)->gameObject()));
    bool logged = false;
    // Other lines may be logged as well, so it is enough that one of them contains the expected
    // text.
    for (const auto& line : log) logged |= line.find("[LobbyScene::EnterBattleScene] " + std::string(c.logged)) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(manager->IsPopUpObject());
    Settle();
  }
  SetLogSink(old);

  // The message the lobby opens on top while starting (no arena account: text 93) stays open.
  LobbyScene* lobby = world->CreateObject("SceneController")->AddComponent<LobbyScene>();
  UIPopUpEnterBattle* choice = UIPopUpEnterBattle::Show(*manager);
  ASSERT_NE(choice, nullptr);
  choice->lobbyScene = lobby;
  Settle();
  // Given only after its start, which would ask for a nickname first.
  lobby->uiPopUpManager = manager;
  // This tap closes the choice and also makes the lobby open its warning. If the choice closed
  // whatever was on top, the warning would vanish and the choice would remain.
  Tap(Centre(choice->transform().Find("Panel/RankingBtn")->gameObject()));
  ASSERT_EQ(manager->popUpObjList.size(), 1u);
  // One layer remains, and the message it carries tells whether it is the warning or the choice.
  UIPopUpBase* warning = manager->popUpObjList[0]->GetComponentInChildren<UIPopUpBase>();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->mainMessage->text, TemplateManager::instance().GetText(93));
}

TEST_F(PopUpTest, BattleChoiceShowsItsKoreanLinesOnlyInKorean) {
  for (LocalIndex lang : {LocalIndex::ko, LocalIndex::en, LocalIndex::jp}) {
    TemplateManager::instance().localIndex = lang;
    UIPopUpEnterBattle* p = UIPopUpEnterBattle::Show(*manager);
    ASSERT_NE(p, nullptr);
    Settle();
    ASSERT_EQ(p->koString.size(), 3u);
    // The three extra lines are switched on for Korean and off for both other languages, although
    // they are part of the template in every case.
    for (const auto& o : p->koString) {
      ASSERT_TRUE(o);
      EXPECT_EQ(o->activeSelf(), lang == LocalIndex::ko);
    }
    EXPECT_EQ(p->closeText->text, TemplateManager::instance().GetText(55));
    Tap(p->closeText.get());
    EXPECT_FALSE(manager->IsPopUpObject());
    Settle();
  }
}

TEST_F(PopUpTest, CloudPopUpsComeFromTheirTemplateAndAMissingOneOpensNothing) {
  // A resource folder with the dark layer, its sound and stand-ins for the cloud pop-ups, named after their file.
  testsupport::TempDir dir;
  // The small folder holds just what the manager needs here, so a pop-up without a file is missing
  // by design.
  std::filesystem::create_directories(dir / "UI");
  std::filesystem::create_directories(dir / "Sound/SE");
  for (const char* file : {"UI/blackBG_Obj.json", "Sound/SE/se_click_02.wav"})
    std::filesystem::copy_file(std::string(STEELRANK_RESOURCE_DIR) + "/" + file, dir / file);
  for (const char* name : {"PopUpCloudLogin", "PopUpCloudAccountCreate", "PopUpCloudAccountCreate_ko"}) {
    std::ofstream(dir / (std::string("UI/") + name + ".json"))
        << R"({"kind": "template", "root": {"name": ")" << name << R"(", "components": [{"type": "RectTransform"}]}})";
  }
  Resources::SetRoot(dir.path().string());
  // Templates loaded earlier are held in the cache and would be used in place of those in the new
  // folder.
  ObjectTemplate::ClearCache();

  struct Case {
    CloudPopType type;
    LocalIndex lang;
    const char* opened;  // none: nothing opens
  };
  // Creating an account has a variant of its own for Korean, while Chinese and English share the
  // plain one. Login takes the same template in Korean, and menu and none have no template at all.
  const Case cases[] = {
      {CloudPopType::createUser, LocalIndex::en, "PopUpCloudAccountCreate"},
      {CloudPopType::createUser, LocalIndex::ko, "PopUpCloudAccountCreate_ko"},
      {CloudPopType::createUser, LocalIndex::ch, "PopUpCloudAccountCreate"},
      {CloudPopType::login, LocalIndex::ko, "PopUpCloudLogin"},
      {CloudPopType::menu, LocalIndex::ko, nullptr},
      {CloudPopType::none, LocalIndex::ko, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened ? c.opened : "nothing");
    TemplateManager::instance().localIndex = c.lang;
    // The pop-ups stay open from case to case, so the stack and the sound are compared with their
    // state just before the call.
    size_t before = manager->popUpObjList.size();
    int sounds = Plays("se_click_02");
    manager->ShowCloudDataPop(c.type);
    if (c.opened) {
      ASSERT_EQ(manager->popUpObjList.size(), before + 1);
      Transform& layer = manager->popUpObjList.back()->transform();
      // The layer holds the pop-up and nothing else, and the name of its root tells which file was
      // loaded.
      ASSERT_EQ(layer.childCount(), 1);
      EXPECT_EQ(layer.GetChild(0)->gameObject()->name(), c.opened);
    } else {
      EXPECT_EQ(manager->popUpObjList.size(), before);
      EXPECT_EQ(Plays("se_click_02"), sounds);
    }
  }
}

TEST_F(PopUpTest, TheManagerServesTheRequestRoutinesAsTheirPopUpSink) {
  // Everything goes through the interface, as it does for callers that do not know the manager's
  // class.
  IPopUpSink& sink = *manager;
  int runs = 0;
  PopUpMessage m;
  m.type = PopUpActionType::Btn2;
  m.text = "reset?";
  m.okLabelIndex = 1049;
  m.onOk = [&] { ++runs; };
  // The message is moved in and not used again. Its label number replaces the default confirm
  // text, and its action runs when that button is tapped.
  sink.ShowPopUp(std::move(m));
  ASSERT_TRUE(manager->IsPopUpObject());
  auto* p = manager->popUpObjList.back()->GetComponentInChildren<UIPopUpBase>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->localStringText[1]->text, TemplateManager::instance().GetText(1049));
  Settle();
  Tap(p->okBtn.get());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(manager->IsPopUpObject());
  // A reference can be made from the interface alone and still tells that the object behind it is
  // alive.
  engine::Ref<IPopUpSink> handle(&sink);
  EXPECT_TRUE(handle);
}

TEST_F(PopUpTest, ThePlayersNoticesShowOneAtATimeInEveryLanguage) {
  // Starts with no notices waiting, so the two posted here are the ones that show.
  GameDataManager::ResetInstance();
  GameDataManager& data = GameDataManager::instance();
  data.PostNotice(GameDataManager::kTextBackupLoaded, "SaveData.es3.unreadable-20270104-101010");
  data.PostNotice(GameDataManager::kTextSaveFailed);
  Step();
  // Both notices were posted before this step, but the second one waits until the first has been
  // closed.
  ASSERT_EQ(manager->popUpObjList.size(), 1u) << "one notice at a time";
  auto* first = manager->popUpObjList.back()->GetComponentInChildren<UIPopUpBase>();
  ASSERT_NE(first, nullptr);
  // The message is the plain text of its number; the file name handed over with the notice does
  // not appear in it.
  EXPECT_EQ(first->mainMessage->text, TemplateManager::instance().GetText(GameDataManager::kTextBackupLoaded));
  Settle();
  Tap(first->okBtn.get());
  Settle();
  ASSERT_EQ(manager->popUpObjList.size(), 1u) << "the next notice follows the first";
  auto* second = manager->popUpObjList.back()->GetComponentInChildren<UIPopUpBase>();
  EXPECT_EQ(second->mainMessage->text, TemplateManager::instance().GetText(GameDataManager::kTextSaveFailed));
  // A notice leaves the queue when it is shown, so the queue is empty while the second pop-up is
  // still open.
  EXPECT_FALSE(data.HasNotices());

  // Every notice reads in every language, fits its pop-up and overlaps nothing.
  for (LocalIndex l : {LocalIndex::ko, LocalIndex::en, LocalIndex::jp, LocalIndex::ch}) {
    TemplateManager::instance().localIndex = l;
    for (int text : {GameDataManager::kTextBackupLoaded, GameDataManager::kTextNewPlayerAfterDamage,
                     GameDataManager::kTextSavingOff, GameDataManager::kTextSaveFailed,
                     GameDataManager::kTextAccountNotSaved, SceneManager::kTextSceneLoadFailed}) {
      SCOPED_TRACE(testing::Message() << "text " << text << " language " << static_cast<int>(l));
      // Closes the pop-up of the round before, since a new notice waits as long as another one is
      // open.
      manager->CloseAllPopUpEvent();
      Settle();
      data.PostNotice(text, "SaveData.es3.unreadable-20270104-101010");
      // The first step opens the waiting notice; settling then ends its animation, so the layout
      // is measured at its final size.
      Step();
      Settle();
      ASSERT_EQ(manager->popUpObjList.size(), 1u);
      // Compared with an empty list rather than by its length, so a failure prints the problems it
      // found.
      EXPECT_EQ(uicheck::LayoutFaults(*manager->popUpObjList.back().get()), std::vector<std::string>{});
    }
  }
  // The manager outlives this test, so it is reset to keep these notices from showing up in
  // another one.
  GameDataManager::ResetInstance();
}
