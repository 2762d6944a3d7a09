// The lobby scene: its three mech sets, its menus and panels, and the way into battles.
#include <gtest/gtest.h>

#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_panel_option.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_panel_skill.h"
#include "lobby_fixture.h"
#include "data/inven_data.h"
#include "engine/camera.h"
#include "engine/layers.h"
#include "engine/ui.h"
#include "field/auto_rotation_object.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

namespace {

// Fixture that starts a game, marks the tutorial as ended and moves to the lobby scene. The tests
// then call the scene's public methods directly, as buttons and pointer events would, and read its
// fields back. Tests that expect a message look for it through TopPopUp. The lobby pointer is
// borrowed from the world, so it holds good just while that scene is loaded.
class LobbySceneTest : public GameStartTest {
 protected:
  void SetUp() override {
    GameStartTest::SetUp();
    StartGame();
    // Set before the scene change, so the lobby starts with the tutorial already over.
    Data().SetTutorialEndState();
    ChangeScene(SceneType::LobbyScene);
    lobby = world->FindObjectOfType<LobbyScene>();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use lobby without
    // checking it again.
    ASSERT_NE(lobby, nullptr);
  }
  // Takes the last entry of the pop-up list as the top one. An empty list or an empty last entry
  // gives null, so callers assert on the result before reading its message.
  UIPopUpBase* TopPopUp() {
    auto& list = lobby->uiPopUpManager->popUpObjList;
    return list.empty() || !list.back() ? nullptr : list.back()->GetComponentInChildren<UIPopUpBase>();
  }
  LobbyScene* lobby = nullptr;
};

// Runs one round trip per table row: enter, one frame, check, return, one frame, check. All rows
// share the same lobby, so a menu that left something open would disturb the row after it.
TEST_F(LobbySceneTest, EachMenuOpensItsPanelAndTheBackButtonReturns) {
  struct Case {
    std::function<void(LobbyScene&)> enter;
    LobbyMenuSeq seq;
    std::function<engine::SceneObject*(LobbyScene&)> panel;
    // True where the mech stays on view behind the panel. The blank canvas is expected to be its
    // exact opposite: the skill menu, for example, hides the mech and shows the canvas.
    bool turntable;
  };
  const Case cases[] = {
      {[](LobbyScene& l) { l.GoToAssembly(); }, LobbyMenuSeq::assembly, [](LobbyScene& l) { return l.uiPanelAssembly->gameObject(); }, true},
      {[](LobbyScene& l) { l.GoToSkillMenu(); }, LobbyMenuSeq::skill, [](LobbyScene& l) { return l.uiPanelSkill->gameObject(); }, false},
      {[](LobbyScene& l) { l.GoToColorMenu(); }, LobbyMenuSeq::color, [](LobbyScene& l) { return l.uiPanelColor->gameObject(); }, true},
      {[](LobbyScene& l) { l.GoToManagementMenu(); }, LobbyMenuSeq::management,
       [](LobbyScene& l) { return l.uiPanelManagement->gameObject(); }, false},
      {[](LobbyScene& l) { l.GoToRankingMenu(); }, LobbyMenuSeq::ranking, [](LobbyScene& l) { return l.uiPanelRanking->gameObject(); }, true},
  };
  for (const Case& c : cases) {
    // Adds the menu's number to a failure message, since all rows fail at the same source lines.
    SCOPED_TRACE(static_cast<int>(c.seq));
    c.enter(*lobby);
    Step();
    EXPECT_EQ(lobby->lobbyMenuSeq, c.seq);
    // Checks the whole parent chain on opening, because a panel under an inactive parent would not
    // be seen. After the return the panel's own flag is checked instead, which proves that the
    // panel itself was closed.
    EXPECT_TRUE(c.panel(*lobby)->activeInHierarchy());
    EXPECT_FALSE(lobby->mainMenuObj->activeSelf());
    EXPECT_TRUE(lobby->backMenuObj->activeSelf());
    EXPECT_EQ(lobby->mainUnit->gameObject()->activeSelf(), c.turntable);
    EXPECT_EQ(lobby->blankCanvas->activeSelf(), !c.turntable);
    lobby->ReturnMainMenu();
    Step();
    EXPECT_EQ(lobby->lobbyMenuSeq, LobbyMenuSeq::mainMenu);
    EXPECT_FALSE(c.panel(*lobby)->activeSelf());
    EXPECT_TRUE(lobby->mainMenuObj->activeSelf());
    // Holds for the menus that hid the mech too: going back has to show it again.
    EXPECT_TRUE(lobby->mainUnit->gameObject()->activeSelf());
  }
}

TEST_F(LobbySceneTest, DraggingTurnsEveryShownMechHalfADegreePerPixel) {
  Unit* unit = lobby->mainUnit.get();
  ASSERT_NE(unit, nullptr);
  // Angles are compared as differences from this start through DeltaAngle, so passing 360 does not
  // matter: 350 + 180 = 530 counts as equal to 170.
  const float start = lobby->lastTransform.y;
  engine::PointerEventData e;
  e.position = {700, 300};
  lobby->Drag(e);  // the first event of a gesture only marks where it began
  EXPECT_NEAR(engine::Mathf::DeltaAngle(unit->transform().eulerAngles().y, start), 0.f, 1e-3f);
  // x goes from 700 to 340, which is -360 pixels, and at -0.5 degrees per pixel that gives +180.
  // The 20 pixels of vertical movement must add nothing to the turn.
  e.position = {340, 320};
  lobby->Drag(e);
  // Ends the gesture, so the next Drag marks a new origin. Without it the jump from x = 340 to x =
  // 100 would count as 240 pixels and turn the mech another 120 degrees.
  lobby->DragEnd();
  EXPECT_NEAR(engine::Mathf::DeltaAngle(start + 180.f, unit->transform().eulerAngles().y), 0.f, 1e-2f)
      << "360 pixels to the left: +180 degrees";
  for (auto& u : lobby->customUnit) EXPECT_NEAR(engine::Mathf::DeltaAngle(start + 180.f, u->transform().eulerAngles().y), 0.f, 1e-2f);
  // The next gesture starts from there; 10 pixels right: -5 degrees.
  e.position = {100, 0};
  lobby->Drag(e);
  e.position = {110, 0};
  lobby->Drag(e);
  EXPECT_NEAR(engine::Mathf::DeltaAngle(start + 175.f, unit->transform().eulerAngles().y), 0.f, 1e-2f);
}

TEST_F(LobbySceneTest, PartPreviewShowsTheItemsModelOnThePreviewLayer) {
  // Every preview model of the lists is preloaded, hidden, under its anchor.
  size_t models = 0;
  for (const auto& kind : LobbyScene::PreviewModelNames()) models += kind.size();
  // 20 + 9 + 7 + 31 + 10 = 77 models. Adding a model to the name lists means changing this sum as
  // well.
  EXPECT_EQ(models, 5u * 4 + 9 + 7 + 31 + 10);
  for (const auto& kind : LobbyScene::PreviewModelNames())
    for (const auto& name : kind) EXPECT_TRUE(lobby->partsRenderObjectPool.count(name)) << name;
  EXPECT_EQ(lobby->partsRenderScript.size(), 8u);
  ASSERT_TRUE(lobby->partsRenderObjectPool.count("Titan_RIG_Head"));
  // The count check above has to come first: operator[] on a map adds an empty entry for a missing
  // name, and get() would then return null.
  engine::SceneObject* head = lobby->partsRenderObjectPool["Titan_RIG_Head"].get();
  EXPECT_FALSE(head->activeSelf());
  EXPECT_EQ(head->layer(), engine::Layers::NameToLayer("Preview"));

  ASSERT_NE(lobby->partsRenderCamera.get(), nullptr);
  EXPECT_FALSE(lobby->partsRenderCamera->enabled()) << "nothing to draw, no drawing";
  InvenData item;
  item.renderFileName[0] = "Titan_RIG_Head";
  lobby->ShowPartsRenderObject(item);
  EXPECT_TRUE(head->activeSelf());
  EXPECT_TRUE(lobby->partsRenderCamera->enabled());
  // Searches upwards from the model, as the rotation belongs to the model's holder or the model
  // itself. The pointer is kept to see that this rotation stops when another item is shown.
  auto* spin = head->GetComponentInParent<AutoRotationObject>();
  ASSERT_NE(spin, nullptr);
  EXPECT_TRUE(spin->isOn);
  item.renderFileName[0] = "riple_3";
  // No reset is called in between: showing a second item has to hide the first one by itself.
  lobby->ShowPartsRenderObject(item);
  EXPECT_FALSE(head->activeSelf()) << "one preview at a time";
  EXPECT_FALSE(spin->isOn);
  EXPECT_TRUE(lobby->partsRenderObjectPool["riple_3"]->activeSelf());
  lobby->ResetPartsRenderObject();
  EXPECT_FALSE(lobby->partsRenderObjectPool["riple_3"]->activeSelf());
  EXPECT_FALSE(lobby->partsRenderCamera->enabled());

  // The other players' display units are ready and hidden.
  ASSERT_NE(lobby->arenaUnit.get(), nullptr);
  ASSERT_NE(lobby->winnerUnit.get(), nullptr);
  EXPECT_FALSE(lobby->arenaUnit->gameObject()->activeSelf());
  EXPECT_FALSE(lobby->winnerUnit->gameObject()->activeSelf());
}

// curStatusValue holds the targets and curStatusValue_ex the values on display, which follow frame
// by frame while isChangeStatus is true.
TEST_F(LobbySceneTest, StatusGraphClampsEachAxisAndMovesInSteps) {
  Step(30);
  for (int i = 0; i < LobbyScene::kStatusAxes; ++i) {
    // The lower bound is 0.1 and not 0, so an axis with a very low value still keeps a visible
    // length on the graph.
    EXPECT_GE(lobby->curStatusValue[i], 0.1f);
    EXPECT_LE(lobby->curStatusValue[i], 1.f);
  }
  // From nothing to full takes about forty frames of 0.025 (single-precision steps leave a last
  // sliver that snaps to the target).
  lobby->curStatusValue.fill(1.f);
  lobby->curStatusValue_ex.fill(0.f);
  // The arrays are written directly here, so the flag has to be raised by hand to start the
  // movement.
  lobby->isChangeStatus = true;
  // 38 frames of 0.025 make 0.95, so the graph must still be moving.
  Step(38);
  EXPECT_TRUE(lobby->isChangeStatus);
  EXPECT_NEAR(lobby->curStatusValue_ex[0], 0.95f, 1e-4f);
  // Frame 40 brings the sum to about 1, possibly a rounding error short of it, so the flag is not
  // checked yet. Two more frames leave room for the snap, after which the comparison is exact.
  Step(2);
  EXPECT_NEAR(lobby->curStatusValue_ex[0], 1.f, 1e-4f);
  Step(2);
  EXPECT_FALSE(lobby->isChangeStatus);
  EXPECT_EQ(lobby->curStatusValue_ex[0], 1.f);
  EXPECT_EQ(lobby->statusRader->GetValue(3), 1.f);
}

TEST_F(LobbySceneTest, SupplyBoxMenuNeedsABox) {
  Data().SetRemainBoxCount(0);
  lobby->GoToOpenBoxMenu();
  EXPECT_EQ(lobby->lobbyMenuSeq, LobbyMenuSeq::mainMenu);
  ASSERT_NE(TopPopUp(), nullptr);
  EXPECT_EQ(TopPopUp()->mainMessage->text, TemplateManager::instance().GetText(51));
  // Clears the message of the refused attempt before the menu is tried again with boxes in stock.
  lobby->uiPopUpManager->CloseAllPopUpEvent();

  Data().SetRemainBoxCount(2);
  lobby->GoToOpenBoxMenu();
  EXPECT_EQ(lobby->lobbyMenuSeq, LobbyMenuSeq::openBox);
  // Entering the menu already uses up one box: 2 becomes 1, and the label shows what is left.
  EXPECT_EQ(Data().GetRemainBoxCount(), 1);
  EXPECT_EQ(lobby->openBoxCount->text, "1");
  EXPECT_TRUE(lobby->uiPanelOpenBox->gameObject()->activeSelf());
  EXPECT_FALSE(lobby->backMenuObj->activeSelf()) << "the box panel has its own way back";
  lobby->uiPanelOpenBox->ReturnMainMenu();
  EXPECT_EQ(lobby->lobbyMenuSeq, LobbyMenuSeq::mainMenu);
  EXPECT_TRUE(lobby->newOpenBoxAlram->activeSelf()) << "a box remains";
}

TEST_F(LobbySceneTest, BattleWithoutAnAccountSaysSoAndGoesBackToTheTitle) {
  // The precondition of the whole test: with an arena ID, the battle entry would not take the path
  // tested here.
  ASSERT_FALSE(Data().GetArenaID());
  // Removes pop-ups left from entering the lobby, so the top one below can only come from
  // EnterBattleScene.
  lobby->uiPopUpManager->CloseAllPopUpEvent();
  lobby->EnterBattleScene(BattleType::ranking);
  ASSERT_NE(TopPopUp(), nullptr);
  EXPECT_EQ(TopPopUp()->mainMessage->text, TemplateManager::instance().GetText(93));
  EXPECT_FALSE(lobby->isEnteringBattle());
  // Confirming the message is what starts the scene change. From here on the test leaves lobby
  // alone, as it belongs to the scene being left, and asks for the current scene instead.
  TopPopUp()->okBtn->Press();
  ASSERT_TRUE(WaitSceneChange());
  EXPECT_EQ(CurrentScene(), SceneType::BrandScene);
}

}  // namespace
