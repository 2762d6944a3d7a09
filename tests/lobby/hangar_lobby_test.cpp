// The hangar's panels inside the lobby as the game runs it: the mech on the turntable and the
// status graph follow an equip at once, a restart finds what was saved, the colour menu keeps or
// rolls back, and each panel lays out in every language beside the lobby's own controls.
#include <gtest/gtest.h>

#include <cmath>

#include "data/save_file.h"
#include "field/auto_rotation_object.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_equip_slot.h"
#include "lobby/ui_inven_slot.h"
#include "lobby/ui_item_info.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_rotation_control.h"
#include "lobby/ui_param_info.h"
#include "lobby_fixture.h"
#include "support/ui_layout_check.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "units/unit.h"

namespace {

class HangarLobbyTest : public GameStartTest {
 protected:
  void SetUp() override {
    engine::Screen::Reset();
    engine::Screen::SetResolution(1280, 720);
    GameStartTest::SetUp();
    StartGame();
    Data().SetTutorialEndState();
    Data().SetArenaID(std::string("test-arena-id"));  // no nickname pop-up over the lobby
    EnterLobby();
  }
  void TearDown() override {
    GameStartTest::TearDown();
    engine::Screen::Reset();
  }
  void EnterLobby() {
    ChangeScene(SceneType::LobbyScene);
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
  }
  UIEquipSlot* Slot(PartsType type) const {
    for (UIEquipSlot* s : lobby->uiPanelAssembly->gameObject()->GetComponentsInChildren<UIEquipSlot>(true))
      if (s->equipPartsType == type) return s;
    return nullptr;
  }
  LobbyScene* lobby = nullptr;
};

TEST_F(HangarLobbyTest, AnEquipChangesTheTurntableAndTheGraphAtOnceAndARestartFindsIt) {
  auto titan = std::make_shared<InvenData>(12003);  // a heavier body
  Data().AddInvenItemData(titan);
  lobby->GoToAssembly();
  Step(60);
  Unit* unit = lobby->mainUnit.get();
  const int64_t before = unit->GetDurabilityPoint();
  const float graphBefore = lobby->curStatusValue[5];

  Slot(PartsType::body)->SelectEquipSlot();
  UIItemInfo& info = *lobby->uiPanelAssembly->uiItemInfo;
  while (info.invenData != titan) info.ChangeItemAction(false);
  info.EquipAction();
  Step();
  EXPECT_EQ(unit->unitSaveData->inven_body, titan);
  EXPECT_NE(unit->GetDurabilityPoint(), before);
  EXPECT_NE(lobby->curStatusValue[5], graphBefore) << "the graph heads for the new durability at once";
  Step(60);
  EXPECT_FLOAT_EQ(lobby->curStatusValue_ex[5], lobby->curStatusValue[5]);

  // A new run of the game: the save is read again and the lobby builds its sets from it.
  GameDataManager::ResetInstance();
  GameDataManager::instance().LoadGameData();
  EnterLobby();
  ASSERT_TRUE(lobby->mainUnit);
  ASSERT_TRUE(lobby->mainUnit->unitSaveData->inven_body);
  EXPECT_EQ(lobby->mainUnit->unitSaveData->inven_body->itemID, 12003);
}

TEST_F(HangarLobbyTest, TheShownItemsPartPreviewTurnsWithADragAndGoesWithTheInfoView) {
  lobby->GoToAssembly();
  Step();
  Slot(PartsType::head)->SelectEquipSlot();
  Step();
  const InvenDataPtr head = lobby->mainUnit->unitSaveData->inven_head;
  auto it = lobby->partsRenderObjectPool.find(head->renderFileName[0]);
  ASSERT_NE(it, lobby->partsRenderObjectPool.end());
  engine::SceneObject* preview = it->second.get();
  ASSERT_TRUE(preview->activeSelf()) << "the slot's item is previewed";
  auto* turn = preview->GetComponentInParent<AutoRotationObject>();
  ASSERT_NE(turn, nullptr);
  turn->speed = 0.f;  // the idle spin held still, to measure the drag alone
  const float yaw = turn->transform().eulerAngles().y;
  engine::PointerEventData drag;
  drag.delta = {40.f, 0.f};
  lobby->uiPanelAssembly->uiItemInfo->DragPreview(drag);
  EXPECT_NEAR(std::fmod(turn->transform().eulerAngles().y - yaw + 360.f, 360.f), 340.f, 0.5f) << "40 pixels right turn it 20 degrees";
  lobby->uiPanelAssembly->ResetEquipSlot();
  EXPECT_FALSE(preview->activeSelf()) << "no preview without the info view";
}

TEST_F(HangarLobbyTest, TheColourMenuKeepsAChangeOnReturnAndRollsBackOnCancel) {
  lobby->GoToColorMenu();
  Step();
  UIPanelColor& panel = *lobby->uiPanelColor;
  const engine::Color32 entry = lobby->mainUnit->unitSaveData->mechColor;
  panel.slider_green->setValue(40.f);
  lobby->ReturnMainMenu();  // confirm: the colour stays and is saved
  Step();
  const engine::Color32 kept{entry.r, 40, entry.b, 255};
  EXPECT_EQ(lobby->mainUnit->unitSaveData->mechColor, kept);
  SaveFile::LoadResult r = SaveFile(GameDataManager::instance().SaveFilePath()).Load();
  ASSERT_TRUE(r.data);
  EXPECT_EQ(r.data->GetSelectUnitSaveData(0)->mechColor, kept);

  lobby->GoToColorMenu();
  Step();
  panel.slidr_red->setValue(10.f);
  panel.slider_blue->setValue(10.f);
  Step();
  panel.RollbackColor();  // cancel: back to the colour of this visit's entry
  EXPECT_EQ(lobby->mainUnit->unitSaveData->mechColor, kept);
  r = SaveFile(GameDataManager::instance().SaveFilePath()).Load();
  EXPECT_EQ(r.data->GetSelectUnitSaveData(0)->mechColor, kept);
}

// Each panel over the lobby in each language: no text overlaps another or leaves its box, and
// the panel's blocks, the turntable controls and the lobby's strip and back button stay apart.
TEST_F(HangarLobbyTest, EachPanelLaysOutInEveryLanguageBesideTheLobbysControls) {
  for (int i = 0; i < 30; ++i) Data().AddInvenItemData(std::make_shared<InvenData>(TemplateManager::instance().itemParamRows()[static_cast<size_t>(i)].index));
  engine::SceneObject* canvas = lobby->uiPanelAssembly->gameObject()->transform().parent()->gameObject();
  auto child = [](engine::Component* panel, const char* path) { return panel->gameObject()->transform().Find(path)->gameObject(); };
  for (int lang = 0; lang < 4; ++lang) {
    SCOPED_TRACE(lang);
    TemplateManager::instance().SetLocalIndex(lang);
    lobby->ChangeLocalString();
    lobby->uiPanelAssembly->ChangeLocalString();
    lobby->uiPanelManagement->ChangeLocalString();
    lobby->uiPanelColor->ChangeLocalString();

    lobby->GoToAssembly();
    Step();
    Slot(PartsType::weapon_main)->SelectEquipSlot();
    Step(40);
    UIPanelAssembly* a = lobby->uiPanelAssembly.get();
    auto faults = uicheck::LayoutFaults(*canvas, {child(a, "Block/Slots"), child(a, "Block/HighlightAll"), a->uiItemInfo->gameObject(),
                                                  a->uiParamInfo->gameObject(), lobby->uiPanelRotationControl->gameObject(),
                     lobby->backMenuObj->transform().Find("BackBtn")->gameObject()});
    EXPECT_TRUE(faults.empty()) << "assembly:\n" << ::testing::PrintToString(faults);
    lobby->ReturnMainMenu();

    lobby->GoToManagementMenu();
    Step();
    UIPanelManagement* m = lobby->uiPanelManagement.get();
    m->invenSlotList[0]->SelectInvenSlot();
    Step(40);
    faults = uicheck::LayoutFaults(*canvas, {child(m, "TopBar"), child(m, "InvenList"), m->uiItemInfo->gameObject()});
    EXPECT_TRUE(faults.empty()) << "management:\n" << ::testing::PrintToString(faults);
    lobby->ReturnMainMenu();

    lobby->GoToColorMenu();
    Step(40);
    UIPanelColor* c = lobby->uiPanelColor.get();
    faults = uicheck::LayoutFaults(*canvas, {child(c, "Block/Channels"), child(c, "Block/Presets"), child(c, "Block/RollbackBtn"),
                                             lobby->uiPanelRotationControl->gameObject(),
                     lobby->backMenuObj->transform().Find("BackBtn")->gameObject()});
    EXPECT_TRUE(faults.empty()) << "colour:\n" << ::testing::PrintToString(faults);
    lobby->ReturnMainMenu();
  }
}

}  // namespace
