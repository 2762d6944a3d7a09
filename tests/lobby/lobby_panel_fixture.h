/*
 * Lets a test drive one panel without going through the title and a scene change. SetUp first
 * points the screen and the fake platform at test values, then loads tables and player data, and
 * last builds the canvas, the lobby component, the pop-up stack and the unit. AddPanel then hangs
 * a panel under that canvas and links it to the lobby, after which a test acts on the panel and
 * reads the outcome from the shared game data or from the texts on screen. TearDown puts the
 * process-wide state back for the next test.
 */
#pragma once
// A lobby panel on its own: the real panel template on a 1280x720 canvas, the real tables, a new
// player saved in a fresh data folder, and a lobby controller with the player's first mech set on
// its turntable and the scene's pop-up stack.
#include <gtest/gtest.h>

#include <string>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/object_template.h"
#include "engine/platform.h"
#include "engine/screen.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

class LobbyPanelTest : public WorldTest {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    WorldTest::SetUp();
    auto& fake = static_cast<engine::FakePlatform&>(engine::Platform::Get());
    // Copies the whole fake platform, so TearDown can restore every setting at once, whatever a
    // test changes.
    m_oldPlatform = fake;
    fake.dataPath = m_data.path().string();
    fake.batteryLevel = -1.f;
    // Both singletons are dropped after the data folder is set and before anything loads, so no
    // data from an earlier test is carried over.
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    ASSERT_TRUE(TemplateManager::instance().LoadTemplates());
    // A fixed language keeps text comparisons independent of the machine.
    TemplateManager::instance().SetLocalIndex(static_cast<int>(LocalIndex::en));
    GameDataManager::instance().LoadGameData();

    canvas = world->CreateObject("LobbyCanvas");
    canvas->setLayer(5);
    canvas->AddComponent<engine::RectTransform>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280.f, 720.f};
    canvas->AddComponent<engine::Canvas>();

    engine::SceneObject* controller = world->CreateObject("SceneController");
    lobby = controller->AddComponent<LobbyScene>();
    engine::SceneObject* popUpCanvas = engine::Instantiate("UI/PopUpCanvas");
    ASSERT_NE(popUpCanvas, nullptr);
    popUps = popUpCanvas->GetComponent<UIPopUpManager>();
    popUps->currentSceneType = SceneType::LobbyScene;
    lobby->uiPopUpManager = popUps;
    engine::SceneObject* mech = world->CreateObject("MainUnit");
    Unit* unit = mech->AddComponent<Unit>();
    // The unit uses the save data handed out by the game data, which is what MainSave returns.
    unit->unitSaveData = Data().GetSelectUnitSaveData();
    lobby->mainUnit = unit;
  }
  void TearDown() override {
    // The world goes first, while the managers its objects may use still exist.
    WorldTest::TearDown();
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    static_cast<engine::FakePlatform&>(engine::Platform::Get()) = m_oldPlatform;
    engine::Screen::Reset();
  }

  // The panel template under the canvas, started hidden as the lobby holds it.
  template <typename T>
  T* AddPanel(const std::string& path) {
    engine::SceneObject* obj = engine::Instantiate(path, &canvas->transform());
    // EXPECT does not stop the test, so a missing template is reported and null comes back;
    // callers need to check before use.
    EXPECT_NE(obj, nullptr) << path;
    if (!obj) return nullptr;
    T* panel = obj->GetComponent<T>();
    EXPECT_NE(panel, nullptr) << path;
    if (panel) panel->lobbyScene = lobby;
    return panel;
  }
  engine::SceneObject* Find(engine::Component* root, const std::string& path) {
    engine::Transform* t = root->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->gameObject() : nullptr;
  }
  std::string TextOf(engine::Component* root, const std::string& path) {
    engine::SceneObject* o = Find(root, path);
    engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
    // The marker keeps a missing label apart from one whose text is empty.
    return t ? t->text : std::string("<no text>");
  }
  // The message of the newest pop-up, or empty.
  std::string TopPopUpMessage() {
    // An entry can be null, so the newest one is checked before use.
    if (popUps->popUpObjList.empty() || !popUps->popUpObjList.back()) return {};
    UIPopUpBase* p = popUps->popUpObjList.back()->GetComponentInChildren<UIPopUpBase>();
    return p && p->mainMessage ? p->mainMessage->text : std::string();
  }
  static GameData& Data() { return GameDataManager::instance().gameData; }
  UnitSaveData& MainSave() { return *lobby->mainUnit->unitSaveData; }

  testsupport::TempDir m_data;
  engine::FakePlatform m_oldPlatform;
  // These three belong to the world and are not valid after TearDown.
  engine::SceneObject* canvas = nullptr;
  LobbyScene* lobby = nullptr;
  UIPopUpManager* popUps = nullptr;
};
