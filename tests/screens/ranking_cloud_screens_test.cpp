// The ranking menu (list and detail), the cloud pop-ups and the nickname entry drawn as the game
// draws them at 1280x720, in the four languages: each picture is written to the build folder
// (screens/*.png) and the layout is checked for texts that overlap or do not fit, and for panels
// that overlap.
#include <filesystem>
#include <string>
#include <vector>

#include "core/global.h"
#include "core/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "desktop/gl_fixture.h"
#include "engine/desktop/gl_util.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_rank_detail.h"
#include "lobby/ui_panel_rank_list.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_panel_user_info.h"
#include "lobby/ui_skill_simple_info.h"
#include "online/web_request_manager.h"
#include "support/temp_dir.h"
#include "support/ui_layout_check.h"
#include "ui/ui_pop_up_cloud_account_create.h"
#include "ui/ui_pop_up_cloud_login.h"
#include "ui/ui_pop_up_cloud_menu.h"
#include "ui/ui_pop_up_manager.h"
#include "ui/ui_pop_up_nickname.h"
#include "ui/ui_rank_info.h"
#include "units/unit.h"

namespace {

using engine::SceneObject;

struct Language {
  LocalIndex index;
  const char* code;
};
constexpr Language kLanguages[] = {{LocalIndex::ko, "ko"}, {LocalIndex::en, "en"}, {LocalIndex::jp, "jp"}, {LocalIndex::ch, "ch"}};

// Nicknames as long as the arena allows, in the scripts players use.
const char* const kNames[] = {"강철의기사단장님입니다", "ACE_PILOT_99", "鋼鉄のエースパイロット", "钢铁王者无敌战神",
                              "Wolf-Leader", "붉은매", "MMMMMMMMMMMM", "ナイト_07", "老鹰", "Pilot12345"};
const char* const kCountries[] = {"kr", "jp", "us", "cn", "de", "fr", "gb", "br", "ca", "xx"};

// The fixture runs the real lobby on a fake platform, with preferences in a temporary folder and
// the online settings pointed at nothing that answers. Each test enters the lobby, opens one
// screen, then switches language in place and shoots it again with the same data.
class RankingCloudScreensTest : public GlTestSized<1280, 720> {
 protected:
  void SetUp() override {
    GlTestSized::SetUp();
    // The platform and the resource root are global, so both are saved before the first change and
    // put back in TearDown.
    m_oldPlatform = Fake();
    Fake().dataPath = m_dir.path().string();
    Fake().configPath = m_dir.path().string();
    Fake().country = "KR";
    // The preferences are opened before the game data is reset and a scene loads, so they do not
    // come from the machine's own store.
    engine::Prefs::Open(m_dir.path().string() + "/prefs.json");
    m_oldRoot = engine::Resources::Root();
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    TemplateManager::ResetInstance();
    GameDataManager::ResetInstance();
    // No server: nothing may go to a server on this machine.
    OnlineSettings offline;
    offline.serverInfoUrl = "https://localhost:1/";
    WebRequestManager::SetSettings(offline);
    std::filesystem::create_directories(OutDir());
  }
  void TearDown() override {
    // The base goes first, while the singletons and the resource root its world was using are
    // still in place. The preferences close before m_dir is destroyed, as members outlive
    // TearDown.
    GlTestSized::TearDown();
    engine::Prefs::Close();
    GameDataManager::ResetInstance();
    TemplateManager::ResetInstance();
    engine::Resources::SetRoot(m_oldRoot);
    Fake() = m_oldPlatform;
  }
  // The cast is unchecked: the running platform must be a FakePlatform.
  static engine::FakePlatform& Fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }
  static std::filesystem::path OutDir() { return std::filesystem::path(STEELRANK_BINARY_DIR) / "screens"; }
  GameData& Data() { return GameDataManager::instance().gameData; }

  // Goes through the brand scene and the scene manager, as the lobby is reached by a scene change.
  // It returns void because the ASSERT macros need that.
  void EnterLobby() {
    ASSERT_TRUE(world->LoadScene("BrandScene"));
    Step(2);
    // The player's state is set before the scene change, so it is already there when the lobby
    // starts.
    Data().SetTutorialEndState();
    Data().SetArenaID("acc-screens");
    Data().SetNickName("강철의기사단장님입니다");
    SceneManager* sm = Global::sceneManager();
    ASSERT_NE(sm, nullptr);
    sm->ChangeScene(SceneType::LobbyScene);
    // The change takes many frames. The wait ends once the fade is over, no next scene is pending
    // and a current scene exists. The limit of 1200 steps keeps a stuck change from hanging the
    // run; the lobby lookup below then reports it.
    for (int i = 0; i < 1200 && (sm->m_isFading || sm->m_nextSceneType != SceneType::None || !sm->GetCurSceneBase()); ++i) Step();
    lobby = world->FindObjectOfType<LobbyScene>();
    ASSERT_NE(lobby, nullptr);
    Step(10);
  }
  void SetLanguage(LocalIndex lang) {
    // The index comes first, because the ChangeLocalString calls after it fetch texts for the
    // language now set.
    TemplateManager::instance().SetLocalIndex(static_cast<int>(lang));
    lobby->ChangeLocalString();
    if (UIPanelRanking* r = lobby->uiPanelRanking.get()) r->ChangeLocalString();
    if (UIPanelUserInfo* u = lobby->uiPanelUserInfo.get()) u->ChangeLocalString();
  }
  // The world ranking's first page and the countries, as the server would answer them.
  void FillRanking() {
    UIPanelRankList& list = *lobby->uiPanelRanking->uiPanelRankList;
    // Clearing first replaces whatever the lists hold, so the rows are exactly these 50. Scores
    // fall with rank, from 987654 to 987654 - 49 * 1234 = 927188, and names and countries repeat
    // after ten rows.
    list.rankList.clear();
    for (int i = 0; i < 50; ++i)
      list.rankList.emplace_back(i + 1, 987654 - i * 1234, kNames[i % 10], kCountries[i % 10]);
    list.countryRankList.clear();
    for (int i = 0; i < 10; ++i) list.countryRankList.emplace_back(i + 1, 9876543 - i * 54321, "", kCountries[i]);
    // The scroller reloads after the rows are in place, and the winner's view further down takes
    // row 0, so the list must not be empty by then.
    list.scroller->ReloadData();
    list.isUpdateLock = false;
    list.isUpdateEnd = true;  // no paging here
    lobby->uiPanelRanking->UpdateCountryRankList();
    if (UIRankInfo* w = lobby->uiPanelRanking->winnerRankUserInfo.get()) w->UpdateRankUserInfo(list.rankList[0]);
  }
  // A player's detail with a mech, equipped skills and learned passive skills.
  ArenaUserDetailInfoPtr Opponent() {
    auto info = std::make_shared<ArenaUserDetailInfo>();
    info->simpleInfo = {3, 765432, kNames[2], "jp"};
    *info->arenaSaveData = Data().GetArenaSaveData();
    ArenaSaveData& s = *info->arenaSaveData;
    s.level = 37;
    // Four equipped skills; the detail test expects exactly four active rows from them.
    s.mainUnitData->equipActiveSkillList = {ActiveSkillType::gunshot, ActiveSkillType::missile, ActiveSkillType::airBeam,
                                            ActiveSkillType::repair};
    s.activeSkillList.clear();
    // The values are spread by formula so that rows differ: t = 9 gives 1 and 53, t = 14 gives 6
    // and 38.
    for (int t = 1; t <= 14; ++t) s.activeSkillList.push_back(std::make_shared<SkillInfo>(t, 1 + t % 9, (t * 17) % 100));
    s.passiveSkillList.clear();
    // Every third skill gets 0 as its second value, so 3, 6, 9, 12 and 15 show that case among the
    // others, which run from 1 to 5.
    for (int t = 1; t <= 17; ++t) s.passiveSkillList.push_back(std::make_shared<SkillInfo>(t, t % 3 == 0 ? 0 : 1 + t % 5, (t * 23) % 100));
    return info;
  }

  // Draws, writes the picture and returns the layout's faults under `root` with `panels`.
  std::vector<std::string> Shoot(const std::string& name, const SceneObject& root,
                                 const std::vector<const SceneObject*>& panels, Frame* out = nullptr) {
    Frame f = Draw(true, true);
    // The picture is written before the layout is checked, so a failing layout still leaves one to
    // look at. A failed write is noted without stopping, and the faults are left to the caller.
    EXPECT_TRUE(engine::WritePng((OutDir() / (name + ".png")).string(), f.rgba, f.width, f.height));
    if (out) *out = f;
    return uicheck::LayoutFaults(root, panels);
  }
  static const SceneObject* Obj(const engine::Component* c) { return c ? c->gameObject() : nullptr; }
  // A path that is not found gives null instead of being dereferenced; `from` itself must not be
  // null.
  const SceneObject* Find(const engine::Component* from, const char* path) {
    engine::Transform* t = from->transform().Find(path);
    return t ? t->gameObject() : nullptr;
  }
  // The canvas is the ranking panel's parent, so the layout check covers the panel's siblings too.
  const SceneObject& LobbyCanvas() { return *lobby->uiPanelRanking->transform().parent()->gameObject(); }

  LobbyScene* lobby = nullptr;

 private:
  testsupport::TempDir m_dir;
  engine::FakePlatform m_oldPlatform;
  std::string m_oldRoot;
};

TEST_F(RankingCloudScreensTest, RankingListInFourLanguages) {
  EnterLobby();
  // Kept as a picture for comparison; its layout faults are not looked at here.
  Shoot("lobby_main_ko", LobbyCanvas(), {});
  lobby->GoToRankingMenu();
  Step(5);
  FillRanking();
  for (const Language& lang : kLanguages) {
    SCOPED_TRACE(lang.code);
    SetLanguage(lang.index);
    Step(30);
    UIPanelRanking& r = *lobby->uiPanelRanking;
    UIPanelRankList& list = *r.uiPanelRankList;
    ASSERT_TRUE(list.gameObject()->activeInHierarchy());
    EXPECT_GE(list.scroller->VisibleCells().size(), 5u);
    // Shoot hands back the very frame it saved, so the brightness check measures the same picture.
    // That check uses fixed pixels for 1280x720 and must move with the world list.
    Frame f;
    const auto faults = Shoot(std::string("ranking_list_") + lang.code, LobbyCanvas(),
                              {Find(&list, "WorldBox"), Find(&list, "CountryBox"), Obj(r.winnerRankUserInfo.get()),
                               Obj(lobby->uiPanelUserInfo.get()), lobby->backMenuObj->transform().GetChild(0)->gameObject()},
                              &f);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    // The rows are drawn: light text in the world list's area.
    EXPECT_GT(f.CountBright(810, 150, 1250, 500, 300), 500);
  }
}

TEST_F(RankingCloudScreensTest, RankDetailInFourLanguages) {
  EnterLobby();
  lobby->GoToRankingMenu();
  Step(5);
  FillRanking();
  lobby->uiPanelRanking->UpdateEnemyUserInfo(Opponent());
  ASSERT_TRUE(lobby->uiPanelRanking->isDetailShown());
  for (const Language& lang : kLanguages) {
    SCOPED_TRACE(lang.code);
    SetLanguage(lang.index);
    Step(30);
    UIPanelRankDetail& d = *lobby->uiPanelRanking->uiPanelRankDetail;
    int shownRows = 0;
    // activeSelf adds 0 or 1 for each row, so unused rows that are switched off do not count.
    for (const auto& row : d.activeSkillList) shownRows += row->gameObject()->activeSelf();
    EXPECT_EQ(shownRows, 4);
    std::vector<const SceneObject*> panels = {Find(&d, "SkillBox"), Find(&d, "Buttons"),
                                              Obj(lobby->uiPanelRanking->enemyRankUserInfo.get()),
                                              Obj(lobby->uiPanelUserInfo.get())};
    // The assembly's parameter view places itself at the left edge, beside the mech; the frame that
    // stands for it until that view is built sits elsewhere and is left out.
    const SceneObject* params = Find(&d, "ParamInfo");
    ASSERT_NE(params, nullptr);
    // A view ending at x = 640 joins the overlap check, while one ending at 900 is left out.
    if (engine::UILayout::WorldRect(*params).value_or(engine::Rect{}).xMax() <= 700) panels.push_back(params);
    const auto faults = Shoot(std::string("rank_detail_") + lang.code, LobbyCanvas(), panels);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }
}

TEST_F(RankingCloudScreensTest, CloudPopUpsInFourLanguages) {
  EnterLobby();
  UIPopUpManager& popUps = *lobby->uiPopUpManager;
  for (const Language& lang : kLanguages) {
    SCOPED_TRACE(lang.code);
    SetLanguage(lang.index);
    for (CloudPopType type : {CloudPopType::login, CloudPopType::createUser, CloudPopType::menu}) {
      popUps.ShowCloudDataPop(type);
      Step(30);
      // Guards back() below, which must not be called on an empty list.
      ASSERT_FALSE(popUps.popUpObjList.empty());
      SceneObject& layer = *popUps.popUpObjList.back();
      // The name stays as it is when neither form is found in the layer, so the menu needs no
      // branch of its own.
      const char* name = "cloud_menu";
      if (auto* login = layer.GetComponentInChildren<UIPopUpCloudLogin>()) {
        name = "cloud_login";
        login->emailInput->SetText("pilot.name@example.com");
        login->passInput->SetText("secret-password");
      } else if (auto* create = layer.GetComponentInChildren<UIPopUpCloudAccountCreate>()) {
        name = "cloud_account_create";
        create->emailInput->SetText("pilot.name@example.com");
        create->passInput->SetText("secret-password");
        // Both passwords match and the agreement is ticked, so the form is drawn fully filled in.
        create->checkPassInput->SetText("secret-password");
        create->agreeToggle->SetIsOn(true);
      }
      Step(2);
      // The check starts at the layer's first child, so the lobby behind the pop-up is not part of
      // it.
      const SceneObject& popUp = *layer.transform().GetChild(0)->gameObject();
      const auto faults = Shoot(std::string(name) + "_" + lang.code, popUp, {});
      EXPECT_TRUE(faults.empty()) << name << ": " << ::testing::PrintToString(faults);
      // Closing and stepping on clears this pop-up away, so that back() is the new one on the next
      // round.
      popUps.CloseAllPopUpEvent();
      Step(20);
    }
  }
}

TEST_F(RankingCloudScreensTest, KoreanNicknameShowsItsSyllablesWhileComposing) {
  EnterLobby();
  SetLanguage(LocalIndex::ko);
  UIPopUpNickname* entry = lobby->uiPopUpManager->ShowAccountNicknameEvent();
  ASSERT_NE(entry, nullptr);
  Step(30);
  engine::InputField* field = entry->nicknameField.get();
  // The field is activated first, because the text goes to the event system and not to the field
  // directly.
  field->ActivateInputField();
  engine::EventSystem::current()->FeedText("강철");
  Step();
  Frame before;
  const SceneObject& popUp = *entry->gameObject();
  // The baseline with two committed syllables. It has to be drawn before the composition is fed,
  // or there would be no difference to measure.
  Shoot("nickname_typed_ko", popUp, {}, &before);
  engine::EventSystem::current()->FeedComposition("기");
  Step(2);
  // The third syllable is still being composed, yet the shown text already includes it.
  EXPECT_EQ(field->textComponent->text, "강철기");
  Frame composing;
  const auto faults = Shoot("nickname_composing_ko", popUp, {}, &composing);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  // The syllable under composition is drawn after the committed ones.
  const engine::Rect box = engine::UILayout::WorldRect(*field->gameObject()).value_or(engine::Rect{});
  // One rectangle serves both frames, so the field's own border and background cancel out. With
  // 300 bright pixels before, the composing frame needs at least 341.
  const int x0 = static_cast<int>(box.x), y0 = static_cast<int>(box.y);
  const int x1 = static_cast<int>(box.xMax()), y1 = static_cast<int>(box.yMax());
  EXPECT_GT(composing.CountBright(x0, y0, x1, y1, 400), before.CountBright(x0, y0, x1, y1, 400) + 40);
}

}  // namespace
