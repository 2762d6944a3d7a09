// The title and the lobby's main menu as drawn at 1280x720 in each language: the texts fit and
// do not overlap, the panels do not overlap, and the picture shows the screen (the pictures are
// kept under the build folder, screens/, for a look).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/brand_scene.h"
#include "data/template_manager.h"
#include "desktop/gl_fixture.h"
#include "engine/desktop/gl_util.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_option.h"
#include "support/ui_layout_check.h"
#include "ui/ui_pop_up_manager.h"
#include "units/unit.h"

namespace {

using WideGlTest = GlTestSized<1280, 720>;

// The screen tests share one pattern: bring the game to a screen, then for each language set the
// language index, step a few frames, run the layout check and keep a picture. The frames stepped
// in between let the new texts reach the screen before they are measured and drawn.
class ScreenTest : public GameStartFixture<WideGlTest> {
 protected:
  // The name is the whole file name, so callers add the language to it; otherwise the four
  // pictures of a screen would share one path. create_directories accepts a folder that is already
  // there, so each call can make it.
  std::string Keep(const Frame& f, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(STEELRANK_BINARY_DIR) / "screens";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / (name + ".png")).string();
    engine::WritePng(file, f.rgba, f.width, f.height);
    return file;
  }
  // The enum's number picks the entry, so the order of the table must follow LocalIndex, and a
  // value must lie within 0 to 3.
  static const char* Lang(LocalIndex l) {
    static const char* names[] = {"ko", "en", "jp", "ch"};
    return names[static_cast<int>(l)];
  }
  static std::vector<std::string> Faults(const engine::SceneObject& root, const std::vector<const engine::SceneObject*>& panels) {
    return uicheck::LayoutFaults(root, panels);
  }
  static std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
  }
  // The first slash splits the path: for "TitleCanvas/StartObj/StartBtn" the world is asked for
  // "TitleCanvas" and its transform for "StartObj/StartBtn". Without a slash the root itself is
  // the answer. A root or child that is not there gives null.
  const engine::SceneObject* Find(const std::string& path) {
    const auto slash = path.find('/');
    engine::SceneObject* root = world->Find(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    engine::Transform* t = root->transform().Find(path.substr(slash + 1));
    return t ? t->gameObject() : nullptr;
  }
};

}  // namespace

TEST_F(ScreenTest, TitleInEveryLanguage) {
  StartGame();
  // The logo animation runs to its end: the start buttons are shown.
  StepUntil([&] { return Find("TitleCanvas/StartObj") && Find("TitleCanvas/StartObj")->activeInHierarchy(); }, 300);
  Step(30);
  BrandScene* title = world->FindObjectOfType<BrandScene>();
  ASSERT_NE(title, nullptr);
  for (LocalIndex lang : {LocalIndex::ko, LocalIndex::en, LocalIndex::jp, LocalIndex::ch}) {
    // The same checks run four times, so the trace tells which language a failure belongs to.
    SCOPED_TRACE(Lang(lang));
    TemplateManager::instance().SetLocalIndex(static_cast<int>(lang));
    // The index must be set before this call, as the title was already built with the earlier
    // language and its texts are refreshed here.
    title->ChangeLocalString();
    Step(2);
    const engine::SceneObject* canvas = Find("TitleCanvas");
    ASSERT_NE(canvas, nullptr);
    std::vector<const engine::SceneObject*> panels;
    for (const char* p : {"TitleCanvas/StartObj/StartBtn", "TitleCanvas/StartObj/MoreGamesBtn", "TitleCanvas/StartObj/CloudBtn",
                          "TitleCanvas/StartObj/QuitBtn", "TitleCanvas/StartObj/Language", "TitleCanvas/Logo"})
      panels.push_back(Find(p));
    // The streamed part is evaluated only when the comparison fails, so the second layout pass
    // costs nothing in a passing run.
    EXPECT_EQ(Faults(*canvas, panels), std::vector<std::string>{}) << Join(Faults(*canvas, panels));
    Frame f = Draw();
    Keep(f, std::string("title_") + Lang(lang));
    // The start button's amber across the middle of the bottom.
    const Pixel start = f.at(640 - 150, 168 + 10);
    // Both bounds are needed for amber: white would also pass the red one, and the low blue rules
    // it out. The point sampled is x 490, y 178.
    EXPECT_GT(start.r, 200);
    EXPECT_LT(start.b, 80);
    // A count over an area rather than one sampled point, so the result does not hang on where a
    // single stroke of the lettering falls.
    EXPECT_GT(f.CountBright(300, 480, 980, 640, 600), 3000) << "the title";
  }
}

TEST_F(ScreenTest, LobbyMainMenuInEveryLanguage) {
  StartGame();
  // Set before the scene change, so that the lobby starts up for a player who is past the
  // tutorial.
  Data().SetTutorialEndState();
  ChangeScene(SceneType::LobbyScene);
  LobbyScene* lobby = world->FindObjectOfType<LobbyScene>();
  ASSERT_NE(lobby, nullptr);
  // The nickname pop-up of a player without an arena account is not part of the menu's picture.
  lobby->uiPopUpManager->CloseAllPopUpEvent();
  Step(60);  // the status graph draws itself
  for (LocalIndex lang : {LocalIndex::ko, LocalIndex::en, LocalIndex::jp, LocalIndex::ch}) {
    SCOPED_TRACE(Lang(lang));
    TemplateManager::instance().SetLocalIndex(static_cast<int>(lang));
    lobby->ChangeLocalString();
    Step(2);
    const engine::SceneObject* canvas = Find("LobbyCanvas");
    ASSERT_NE(canvas, nullptr);
    std::vector<const engine::SceneObject*> panels;
    for (const char* p : {"LobbyCanvas/MainMenu/AssemblyBtn", "LobbyCanvas/MainMenu/SkillBtn", "LobbyCanvas/MainMenu/ColorBtn",
                          "LobbyCanvas/MainMenu/ManagementBtn", "LobbyCanvas/MainMenu/RankingBtn",
                          "LobbyCanvas/MainMenu/OpenBoxBtn", "LobbyCanvas/MainMenu/ShopBtn", "LobbyCanvas/MainMenu/MechSets",
                          "LobbyCanvas/MainMenu/Status", "LobbyCanvas/MainMenu/OptionBtn", "LobbyCanvas/MainMenu/BattleBtn",
                          "LobbyCanvas/UserInfo", "LobbyCanvas/PanelRotationControl"})
      panels.push_back(Find(p));
    EXPECT_EQ(Faults(*canvas, panels), std::vector<std::string>{}) << Join(Faults(*canvas, panels));
    Frame f = Draw();
    Keep(f, std::string("lobby_") + Lang(lang));
    // The battle button's amber at the lower right, the mech on the turntable in the middle.
    const Pixel battle = f.at(1280 - 24 - 130, 30 + 42 - 20);
    // The point works out to x 1126, y 52; as on the title, strong red with little blue stands for
    // amber.
    EXPECT_GT(battle.r, 200);
    EXPECT_LT(battle.b, 80);
  }
  ASSERT_NE(lobby->mainUnit.get(), nullptr);
  EXPECT_TRUE(lobby->mainUnit->gameObject()->activeInHierarchy());

  // The options panel over the lobby.
  lobby->ShowOptionPop();
  Step(30);
  for (LocalIndex lang : {LocalIndex::ko, LocalIndex::en, LocalIndex::jp, LocalIndex::ch}) {
    SCOPED_TRACE(Lang(lang));
    // The language is switched through the panel's own control here, not through TemplateManager,
    // so the whole path from the control to the labels is exercised.
    lobby->uiPanelOption->localControl->SetValue(static_cast<int>(lang));
    Step(2);
    // The check starts at the panel instead of the canvas, so the main menu that it covers takes
    // no part in it.
    const engine::SceneObject* panel = Find("LobbyCanvas/PanelOption/Panel");
    ASSERT_NE(panel, nullptr);
    std::vector<const engine::SceneObject*> parts;
    for (const char* p : {"LobbyCanvas/PanelOption/Panel/Music", "LobbyCanvas/PanelOption/Panel/Effects",
                          "LobbyCanvas/PanelOption/Panel/Language", "LobbyCanvas/PanelOption/Panel/CloudExplain",
                          "LobbyCanvas/PanelOption/Panel/CloudSaveBtn", "LobbyCanvas/PanelOption/Panel/TitleBtn",
                          "LobbyCanvas/PanelOption/Panel/CloseBtn", "LobbyCanvas/PanelOption/Panel/Ver"})
      parts.push_back(Find(p));
    EXPECT_EQ(Faults(*panel, parts), std::vector<std::string>{}) << Join(Faults(*panel, parts));
    Frame f = Draw();
    Keep(f, std::string("options_") + Lang(lang));
    // GetText reads in the language now active, so a lobby label left in the previous one would
    // differ.
    EXPECT_EQ(lobby->localStringList[0]->text, TemplateManager::instance().GetText(61)) << "the lobby behind relabelled too";
  }
}

TEST_F(ScreenTest, FarewellInEveryLanguage) {
  StartGame();
  for (LocalIndex lang : {LocalIndex::ko, LocalIndex::en, LocalIndex::jp, LocalIndex::ch}) {
    SCOPED_TRACE(Lang(lang));
    TemplateManager::instance().SetLocalIndex(static_cast<int>(lang));
    // The index is set before the scene is entered, and it is entered again for each language, so
    // no relabelling call is needed.
    ChangeScene(SceneType::ExitScene);
    Step(40);  // the picture has grown in
    const engine::SceneObject* canvas = Find("ExitCanvas");
    ASSERT_NE(canvas, nullptr);
    // With no panels listed, only what lies under the canvas itself is checked.
    EXPECT_EQ(Faults(*canvas, {}), std::vector<std::string>{}) << Join(Faults(*canvas, {}));
    auto* thanks = Find("ExitCanvas/Farewell/Thanks")->GetComponent<engine::Text>();
    EXPECT_EQ(thanks->text, TemplateManager::instance().GetText(7310));
    Frame f = Draw();
    Keep(f, std::string("farewell_") + Lang(lang));
    EXPECT_GT(f.CountBright(300, 360, 980, 520, 600), 2000) << "the name across the middle";
  }
  // Clears the flag so that a quit asked for by the exit screen does not outlast this test.
  Fake().quit = false;
}
