// The hangar's assembly, management and colour panels drawn at 1280x720 in the lobby, in each of
// the four languages: the layout check finds no overlapping or cut texts and no overlapping
// blocks, the panel is really drawn (its text ink, the preview and the icons show), and each
// frame is kept as a PNG under <build>/screens/ to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "desktop/gl_fixture.h"
#include "engine/desktop/gl_util.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_equip_slot.h"
#include "lobby/ui_inven_slot.h"
#include "lobby/ui_item_info.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_rotation_control.h"
#include "lobby/ui_param_info.h"
#include "support/ui_layout_check.h"

namespace {

namespace fs = std::filesystem;

class HangarScreensTest : public GameStartFixture<GlTestSized<1280, 720>> {
 protected:
  void SetUp() override {
    GameStartFixture::SetUp();
    StartGame();
    GameData& data = Data();
    data.SetTutorialEndState();
    data.SetArenaID(std::string("screen-test"));  // no nickname pop-up over the hangar
    data.AddCoinValue(123456);
    // A fuller hangar: a spare of each kind, one of them new.
    for (int id : {11002, 12003, 13004, 14002, 15003, 16102, 16301, 17001, 18002}) data.AddInvenItemData(std::make_shared<InvenData>(id));
    data.GetInvenItemList().back()->isNewGetItem = true;
    ChangeScene(SceneType::LobbyScene);
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
    Step(60);
    fs::create_directories(ShotDir());
  }
  static fs::path ShotDir() { return fs::path(STEELRANK_BINARY_DIR) / "screens"; }

  void SetLanguage(int lang) {
    TemplateManager::instance().SetLocalIndex(lang);
    lobby->ChangeLocalString();
    lobby->uiPanelAssembly->ChangeLocalString();
    lobby->uiPanelManagement->ChangeLocalString();
    lobby->uiPanelColor->ChangeLocalString();
  }
  // Draws the frame, keeps it, and checks the layout of the canvas with the given blocks.
  Frame Shoot(const std::string& name, const std::vector<const engine::SceneObject*>& blocks) {
    Step(40);
    Frame f = Draw();
    engine::WritePng((ShotDir() / (name + ".png")).string(), f.rgba, f.width, f.height);
    engine::SceneObject* canvas = lobby->uiPanelAssembly->gameObject()->transform().parent()->gameObject();
    std::vector<std::string> faults = uicheck::LayoutFaults(*canvas, blocks);
    EXPECT_TRUE(faults.empty()) << name << ":\n" << ::testing::PrintToString(faults);
    return f;
  }
  engine::SceneObject* Child(engine::Component* panel, const char* path) {
    return panel->gameObject()->transform().Find(path)->gameObject();
  }
  // Bright pixels inside an object's screen rectangle.
  int BrightIn(const Frame& f, const engine::SceneObject& o, int threshold = 450) {
    auto r = engine::UILayout::WorldRect(o);
    if (!r) return 0;
    return f.CountBright(static_cast<int>(r->xMin()), static_cast<int>(r->yMin()), static_cast<int>(r->xMax()),
                         static_cast<int>(r->yMax()), threshold);
  }

  LobbyScene* lobby = nullptr;
};

const char* kLanguages[] = {"ko", "en", "jp", "ch"};

TEST_F(HangarScreensTest, AssemblyManagementAndColourInEveryLanguage) {
  for (int lang = 0; lang < 4; ++lang) {
    SCOPED_TRACE(kLanguages[lang]);
    SetLanguage(lang);

    lobby->GoToAssembly();
    Step();
    UIPanelAssembly* a = lobby->uiPanelAssembly.get();
    for (UIEquipSlot* s : a->gameObject()->GetComponentsInChildren<UIEquipSlot>())
      if (s->equipPartsType == PartsType::weapon_main) s->SelectEquipSlot();
    a->uiItemInfo->ChangeItemAction(false);  // a spare gun: the change it would make shows
    Frame f = Shoot(std::string("hangar_assembly_") + kLanguages[lang],
                    {Child(a, "Block/Slots"), Child(a, "Block/HighlightAll"), a->uiItemInfo->gameObject(), a->uiParamInfo->gameObject(),
                     lobby->uiPanelRotationControl->gameObject(),
                     lobby->backMenuObj->transform().Find("BackBtn")->gameObject()});
    EXPECT_GT(BrightIn(f, *a->uiParamInfo->gameObject()), 300) << "the parameter rows are drawn";
    EXPECT_GT(BrightIn(f, *Child(a, "Block/Slots")), 300) << "the slot icons are drawn";
    EXPECT_GT(BrightIn(f, *a->uiItemInfo->gameObject(), 300), 300) << "the item text is drawn";
    lobby->ReturnMainMenu();

    lobby->GoToManagementMenu();
    Step();
    UIPanelManagement* m = lobby->uiPanelManagement.get();
    m->invenSlotList[2]->SelectInvenSlot();
    f = Shoot(std::string("hangar_management_") + kLanguages[lang],
              {Child(m, "TopBar"), Child(m, "InvenList"), m->uiItemInfo->gameObject()});
    EXPECT_GT(BrightIn(f, *Child(m, "InvenList")), 1000) << "the item icons are drawn";
    // The select mode with everything sellable chosen: the amber frames show on those cells only.
    m->AllSelectAction();
    f = Shoot(std::string("hangar_management_select_") + kLanguages[lang],
              {Child(m, "TopBar"), Child(m, "InvenList")});
    int framed = 0;
    for (auto& cell : m->invenSlotList) framed += cell->selectionImage->activeInHierarchy();
    EXPECT_EQ(framed, 9) << "the nine spares, not the fitted six";
    m->AllSelectAction();
    lobby->ReturnMainMenu();

    lobby->GoToColorMenu();
    Step();
    UIPanelColor* c = lobby->uiPanelColor.get();
    c->slider_green->setValue(90.f);
    f = Shoot(std::string("hangar_colour_") + kLanguages[lang],
              {Child(c, "Block/Channels"), Child(c, "Block/Presets"), Child(c, "Block/RollbackBtn"), lobby->uiPanelRotationControl->gameObject(),
                     lobby->backMenuObj->transform().Find("BackBtn")->gameObject()});
    EXPECT_GT(BrightIn(f, *Child(c, "Block/Channels")), 300);
    c->RollbackColor();
    lobby->ReturnMainMenu();
  }
}

}  // namespace
