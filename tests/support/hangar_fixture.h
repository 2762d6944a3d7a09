/*
 * Each test gets a whole lobby without its scene loop. SetUp swaps the process-wide screen,
 * resource root, templates, platform values and game data for test ones, then builds canvas,
 * pop-up stack, lobby, units and panels in that order, since each step uses the ones before it.
 * Tests then drive the panels through the helpers and compare the running data with what the save
 * file holds. TearDown puts the shared state back.
 */
#pragma once
// The hangar's panels over the game's own resources and tables: a new player saved in a
// temporary data folder, the three set units built from the save as the lobby builds them, the
// pop-up stack, and the assembly, management and colour panels on a 1280x720 canvas.
#include <gtest/gtest.h>

#include <string>

#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/save_file.h"
#include "data/template_manager.h"
#include "engine/object_template.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_equip_slot.h"
#include "lobby/ui_inven_slot.h"
#include "lobby/ui_item_info.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_rotation_control.h"
#include "lobby/ui_param_info.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

class HangarTest : public WorldTest {
 protected:
  void SetUp() override {
    engine::Screen::Reset();
    engine::Screen::SetResolution(1280, 720);
    WorldTest::SetUp();
    oldRoot = engine::Resources::Root();
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadItemParamTemplate());
    ASSERT_TRUE(TemplateManager::instance().LoadLocalStringTemplate());
    oldPlatform = Fake();
    // Must be set before the game data loads below: loading writes a save at once, and it has to
    // land in this test's own folder.
    Fake().dataPath = dataDir.path().string();
    Fake().batteryLevel = -1.f;
    Fake().batteryStatus = engine::BatteryStatus::Unknown;
    GameDataManager::ResetInstance();
    GameDataManager::instance().LoadGameData();  // a new player, saved at once
    SoundManager::instance();

    engine::SceneObject* canvasObj = world->CreateObject("Canvas");
    canvasObj->AddComponent<engine::Canvas>();
    auto* scaler = canvasObj->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    // Equal to the screen size set above, so both ratios (1280/1280 and 720/720) are 1 and one
    // canvas unit is one screen pixel.
    scaler->referenceResolution = {1280.f, 720.f};
    scaler->matchWidthOrHeight = 0.5f;
    canvas = canvasObj;
    engine::SceneObject* popUpObj = engine::Instantiate("UI/PopUpCanvas");
    ASSERT_NE(popUpObj, nullptr);
    popUps = popUpObj->GetComponent<UIPopUpManager>();

    lobby = world->CreateObject("Lobby")->AddComponent<LobbyScene>();
    lobby->setEnabled(false);  // the panels only: the scene's own start and frame stay off
    lobby->uiPopUpManager = popUps;
    BuildSetUnits();

    assembly = OpenPanel<UIPanelAssembly>("UI/Lobby/PanelAssembly");
    management = OpenPanel<UIPanelManagement>("UI/Lobby/PanelManagement");
    color = OpenPanel<UIPanelColor>("UI/Lobby/PanelColor");
    rotation = OpenPanel<UIPanelRotationControl>("UI/Lobby/PanelRotationControl");
    ASSERT_TRUE(assembly && management && color && rotation);
    // The first frame runs only now, when units, pop-up manager and each panel's lobbyScene are in
    // place for the panels to use.
    Step();
    assembly->ReloadEquipSlot();
    assembly->ResetEquipSlot();
  }
  // The base class goes first, while the managers, platform values and resource root that the test
  // ran with are still there.
  void TearDown() override {
    WorldTest::TearDown();
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    Fake() = oldPlatform;
    engine::Resources::SetRoot(oldRoot);
    engine::Screen::Reset();
  }

  // The cast is unchecked: the test program must have installed a FakePlatform. Assigning to the
  // result overwrites that object in place.
  static engine::FakePlatform& Fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }
  static GameData& data() { return GameDataManager::instance().gameData; }

  // The lobby's set units: one per saved mech, fitted from the save.
  void BuildSetUnits() {
    for (int k = 0; k < GameData::kUnitSlotCount; ++k) {
      engine::SceneObject* obj = engine::Instantiate("Unit/UnitObject");
      ASSERT_NE(obj, nullptr);
      Unit* u = obj->GetComponent<Unit>();
      u->customMechSlot = k;
      UnitSaveDataPtr save = data().GetSelectUnitSaveData(k);
      // The saved mech is fitted with its inventory items before the unit is assembled from it;
      // ResetParamData comes last, after level, parts and skills are set.
      save->EquipInvenData(k);
      u->level = data().GetCurrentLevel();
      u->SetMechAssembly(save);
      u->SetActiveSkillList(data().GetActiveSkillList());
      u->SetPassiveSkillList(data().GetPassiveSkillList());
      u->ResetParamData();
      // Only slot 0 stays active; it becomes the main unit below.
      if (k > 0) obj->SetActive(false);
      lobby->customUnit[static_cast<size_t>(k)] = u;
    }
    lobby->mainUnit = lobby->customUnit[0];
  }

  template <typename T>
  T* OpenPanel(const std::string& path) {
    // Null when the resource or its component is missing; SetUp asserts on all four panels.
    engine::SceneObject* o = engine::Instantiate(path, &canvas->transform());
    if (!o) return nullptr;
    T* panel = o->GetComponent<T>();
    if (panel) panel->lobbyScene = lobby;
    return panel;
  }
  // Only one panel is open at a time in the lobby.
  void ShowOnly(engine::Component* panel) {
    // The rotation panel is not in the list and keeps its state. Passing null hides all three.
    for (engine::Component* p : std::initializer_list<engine::Component*>{assembly, management, color})
      p->gameObject()->SetActive(p == panel);
    Step();
  }

  Unit* mainUnit() const { return lobby->mainUnit.get(); }
  // Matches on the part type the slot itself carries, not on the member's name; null when no slot
  // has it.
  UIEquipSlot* Slot(PartsType type) const {
    for (UIEquipSlot* s : {assembly->slot_head.get(), assembly->slot_body.get(), assembly->slot_arms.get(),
                           assembly->slot_leg.get(), assembly->slot_backpack.get(), assembly->slot_weapon.get(),
                           assembly->slot_subWeapon.get(), assembly->slot_sword.get()})
      if (s && s->equipPartsType == type) return s;
    return nullptr;
  }
  InvenDataPtr AddItem(int itemID, int level = 1) {
    auto item = std::make_shared<InvenData>(itemID);
    // UpgradeProcess takes the number of levels to add: level 3 passes 2, level 1 skips the call.
    if (level > 1) item->UpgradeProcess(level - 1);
    data().AddInvenItemData(item);
    return item;
  }
  // The pop-up on top of the stack, or none.
  UIPopUpBase* TopPopUp() const {
    if (popUps->popUpObjList.empty() || !popUps->popUpObjList.back()) return nullptr;
    return popUps->popUpObjList.back()->GetComponentInChildren<UIPopUpBase>();
  }
  // Empty also when no pop-up is open or it has no message, so check TopPopUp to tell these apart.
  std::string TopMessage() const {
    UIPopUpBase* p = TopPopUp();
    return p && p->mainMessage ? p->mainMessage->text : std::string();
  }
  // What a restart would read (the running game keeps its own data).
  static GameData Reload() {
    SaveFile::LoadResult r = SaveFile(GameDataManager::instance().SaveFilePath()).Load();
    // Not fatal: the test goes on, with default data if nothing was read.
    EXPECT_EQ(r.source, SaveFile::Source::main);
    return r.data ? std::move(*r.data) : GameData();
  }
  static std::string Text(int index) { return TemplateManager::instance().GetText(index); }

  // Deleted with the fixture object, after TearDown has run.
  testsupport::TempDir dataDir;
  engine::FakePlatform oldPlatform;
  std::string oldRoot;
  engine::Ref<engine::SceneObject> canvas;
  UIPopUpManager* popUps = nullptr;
  LobbyScene* lobby = nullptr;
  UIPanelAssembly* assembly = nullptr;
  UIPanelManagement* management = nullptr;
  UIPanelColor* color = nullptr;
  UIPanelRotationControl* rotation = nullptr;
};
