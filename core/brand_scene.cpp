/*
 * Drives the title screen from its buttons, its language dropdown and the Escape and Enter keys.
 * Awake announces the scene type, then Start fills the version line and the labels. A language
 * choice goes to the TemplateManager first, and ChangeLocalString then reads every label again
 * from there. EnterLobbyScene and QuitGame share m_starting, so whichever comes first decides the
 * next scene and later presses do nothing.
 */
#include "core/brand_scene.h"

#include <string>

#include "core/global.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/template_manager.h"
#include "engine/input_devices.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "ui/ui_pop_up_manager.h"

namespace {
constexpr int kTextWarning = 4;
// Labels of the title's controls, in localStringList order.
constexpr int kLabelTexts[] = {7301, 7302, 7303, 7304, 7305};

void ChangeSceneTo(SceneType type) {
  // With no scene manager the scene is loaded directly by name, so the buttons still lead on.
  if (SceneManager* sm = Global::sceneManager()) sm->ChangeScene(type);
  else engine::World::Get().LoadSceneAsync(SceneManager::GetSceneName(type));
}
}  // namespace

ENGINE_REGISTER_COMPONENT(BrandScene) {
  t.Base<SceneBase>();
  t.Field("uiPopUpManager", &BrandScene::uiPopUpManager);
  t.Field("warningMsg", &BrandScene::warningMsg);
  t.Field("verText", &BrandScene::verText);
  t.Field("blockImage", &BrandScene::blockImage);
  t.Field("startObj", &BrandScene::startObj);
  t.Field("localControl", &BrandScene::localControl);
  t.Field("localStringList", &BrandScene::localStringList);
  t.Method("EnterLobbyScene", &BrandScene::EnterLobbyScene);
  t.Method("ToMoreGames", &BrandScene::ToMoreGames);
  t.Method("ToCloudData", &BrandScene::ToCloudData);
  t.Method("QuitGame", &BrandScene::QuitGame);
  t.Method("SelectLocalString", &BrandScene::SelectLocalString);
}

void BrandScene::Awake() {
  SetSceneType(SceneType::BrandScene);
  // The pop-up manager keeps its own copy of the scene type, so it is set along with the
  // controller's.
  if (UIPopUpManager* p = uiPopUpManager.get()) p->currentSceneType = SceneType::BrandScene;
  engine::Platform::Get().SetScreenNeverSleep(true);
}

void BrandScene::Start() {
  engine::LogInfo("[BrandScene::Start] brand scene entered");
  if (verText) verText->setText("ver " + engine::Platform::Get().AppVersion());
  if (engine::Dropdown* d = localControl.get()) d->SetValueWithoutNotify(TemplateManager::instance().GetLocalIndex());
  ChangeLocalString();
}

void BrandScene::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  if (warningMsg) warningMsg->setText(texts.GetText(kTextWarning, "warning"));
  // Set without notifying, because a notification would run the dropdown's change action while the
  // labels are being refreshed.
  if (engine::Dropdown* d = localControl.get()) d->SetValueWithoutNotify(texts.GetLocalIndex());
  // Bounded by both lengths: three labels take texts 7301 to 7303, and labels beyond the fifth
  // keep the text they have.
  for (size_t i = 0; i < localStringList.size() && i < std::size(kLabelTexts); ++i)
    if (localStringList[i]) localStringList[i]->setText(texts.GetText(kLabelTexts[i], "title"));
}

void BrandScene::Update() {
  UIPopUpManager* popUps = uiPopUpManager.get();
  // Serves both keys: Escape closes a pop-up only if one is open, and Enter must not start the
  // game behind an open one.
  const bool popUpOpen = popUps && popUps->IsPopUpObject();
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
    if (popUpOpen) popUps->ClosePopUpEvent();
    // Escape uses up the frame even with no pop-up open, so an Enter pressed in the same frame is
    // ignored.
    return;
  }
  // With the start buttons shown, Enter starts as the start button does.
  if (!popUpOpen && startObj && startObj->activeInHierarchy() && engine::Input::GetKeyDown(engine::KeyCode::Enter))
    EnterLobbyScene();
}

void BrandScene::OnDestroy() { engine::Resources::UnloadUnusedAssets(); }

void BrandScene::EnterLobbyScene() {
  if (m_starting) return;
  // Set before the change is requested and not reset in this class, since the buttons and Enter
  // may still respond while the next scene loads.
  m_starting = true;
  if (SoundManager* s = SoundManager::instance()) s->PlayEffect("se_loading");
  const bool tutorial = GameDataManager::instance().gameData.GetTutorialState();
  engine::LogInfo("[BrandScene::EnterLobbyScene] to the {}", tutorial ? "tutorial battle" : "lobby");
  ChangeSceneTo(tutorial ? SceneType::BattleScene : SceneType::LobbyScene);
}

void BrandScene::ToMoreGames() {
  if (SoundManager* s = SoundManager::instance()) s->PlayClickSound();
  // Where the system has no handler for the store's address, nothing changes.
  if (!engine::Platform::Get().OpenURL(kMoreGamesUrl))
    engine::LogInfo("[BrandScene::ToMoreGames] the system could not open {}", kMoreGamesUrl);
}

void BrandScene::ToCloudData() {
  if (SoundManager* s = SoundManager::instance()) s->PlayClickSound();
  if (UIPopUpManager* p = uiPopUpManager.get())
    p->ShowCloudDataPop(GameDataManager::instance().gameData.GetCloudLoginState() ? CloudPopType::menu : CloudPopType::login);
}

void BrandScene::QuitGame() {
  // Checked before the click sound, so a press after a start or an earlier quit is silent as well.
  if (m_starting) return;
  m_starting = true;
  if (SoundManager* s = SoundManager::instance()) s->PlayClickSound();
  ChangeSceneTo(SceneType::ExitScene);
}

void BrandScene::SelectLocalString(engine::Dropdown* dropdown) {
  if (!dropdown) return;
  if (SoundManager* s = SoundManager::instance()) s->PlayEffect("se_click_02");
  // The new index must be set before the labels are refreshed, as GetText is given no language and
  // ChangeLocalString reads the index back into the dropdown.
  TemplateManager::instance().SetLocalIndex(dropdown->GetValue());
  ChangeLocalString();
}
