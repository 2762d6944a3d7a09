/*
 * Connects the option controls to the sound and text managers, which hold the actual settings.
 * Opening the panel copies the current settings into the controls, with isUpdateIgnore raised so
 * that their change handlers stay quiet; afterwards the same handlers pass the player's changes
 * back. A language change is pushed out to the lobby and its panels, since each of them sets its
 * own labels. Cloud saving and the way to the title both go through the lobby's pop-up manager and
 * do nothing without it.
 */
#include "lobby/ui_panel_option.h"

#include "core/global.h"
#include "core/scene_manager.h"
#include "core/sound_manager.h"
#include "data/template_manager.h"
#include "engine/platform.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "lobby/lobby_scene.h"
#include "lobby/ui_panel_assembly.h"
#include "lobby/ui_panel_color.h"
#include "lobby/ui_panel_management.h"
#include "lobby/ui_panel_open_box.h"
#include "lobby/ui_panel_purchase.h"
#include "lobby/ui_panel_ranking.h"
#include "lobby/ui_panel_skill.h"
#include "lobby/ui_param_info.h"
#include "online/cloud_account_flow.h"
#include "ui/ui_pop_up_base.h"
#include "ui/ui_pop_up_manager.h"

namespace {
// Labels 0..4: language, cloud explanation, cloud save, to the title, close.
constexpr int kLabelTexts[] = {69, 70, 71, 72, 55};
constexpr int kTextTitle = 89;
constexpr int kTextVolumes[] = {7308, 7309};
constexpr int kTextGoToTitle = 56;

// Lets the panel work silently when there is no sound manager.
void PlayEffect(const char* key) {
  if (SoundManager* s = SoundManager::instance()) s->PlayEffect(key);
}
}  // namespace

ENGINE_REGISTER_COMPONENT(UIPanelOption) {
  t.Field("lobbyScene", &UIPanelOption::lobbyScene);
  t.Field("ver", &UIPanelOption::ver);
  t.Field("bgmVolume", &UIPanelOption::bgmVolume);
  t.Field("seVolume", &UIPanelOption::seVolume);
  t.Field("localControl", &UIPanelOption::localControl);
  t.Field("localStringList", &UIPanelOption::localStringList);
  t.Field("volumeLabels", &UIPanelOption::volumeLabels);
  t.Field("titleText", &UIPanelOption::titleText);
  t.Method("ShowOptionPop", &UIPanelOption::ShowOptionPop);
  t.Method("CloseAction", &UIPanelOption::CloseAction);
  t.Method("SoundVolumeControl", &UIPanelOption::SoundVolumeControl);
  t.Method("SelectLocalString", &UIPanelOption::SelectLocalString);
  t.Method("CloudSaveProcess", &UIPanelOption::CloudSaveProcess);
  t.Method("ShowAchievement", &UIPanelOption::ShowAchievement);
  t.Method("GoToTitleScene", &UIPanelOption::GoToTitleScene);
  t.Method("TitleMove", &UIPanelOption::TitleMove);
}

void UIPanelOption::Awake() {
  aniEffect = gameObject()->GetComponentInChildren<engine::UIPlayEffect>(true);
  if (ver) ver->setText("ver " + engine::Platform::Get().AppVersion());
  ChangeLocalString();
}

// Each loop stops at the shorter of the label list and its text table, so a scene with fewer or
// more labels stays within bounds.
void UIPanelOption::ChangeLocalString() {
  const TemplateManager& texts = TemplateManager::instance();
  for (size_t i = 0; i < localStringList.size() && i < std::size(kLabelTexts); ++i)
    if (localStringList[i]) localStringList[i]->setText(texts.GetText(kLabelTexts[i], "option"));
  for (size_t i = 0; i < volumeLabels.size() && i < std::size(kTextVolumes); ++i)
    if (volumeLabels[i]) volumeLabels[i]->setText(texts.GetText(kTextVolumes[i], "volume"));
  if (titleText) titleText->setText(texts.GetText(kTextTitle, "options"));
}

// Setting a control can call its handler as if the player had moved it. Without the flag, opening
// the panel could write volumes back, play the click and relabel the whole lobby. The flag has to
// be lowered on every way out, or the controls would stay dead.
void UIPanelOption::ResetParam() {
  isUpdateIgnore = true;
  if (SoundManager* s = SoundManager::instance()) {
    if (bgmVolume) bgmVolume->setValue(s->GetBGMVolume());
    if (seVolume) seVolume->setValue(s->GetSEVolume());
  }
  // The drop-down's position is used directly as the language index, here and in
  // SelectLocalString, so its entries have to stay in the text manager's order.
  if (localControl) localControl->SetValue(TemplateManager::instance().GetLocalIndex());
  isUpdateIgnore = false;
}

void UIPanelOption::ShowOptionPop() {
  PlayEffect("se_click_02");
  // Done before the panel is activated, so it appears with the current settings.
  ResetParam();
  gameObject()->SetActive(true);
  if (aniEffect) aniEffect->Play();
}

void UIPanelOption::CloseAction() {
  PlayEffect("se_click_00");
  gameObject()->SetActive(false);
}

// An index other than 0 or 1 changes nothing. The new volume is applied at each change event, with
// no separate confirmation.
void UIPanelOption::SoundVolumeControl(int index) {
  if (isUpdateIgnore) return;
  SoundManager* s = SoundManager::instance();
  if (!s) return;
  if (index == 0 && bgmVolume) s->SetBGMVolume(bgmVolume->value());
  else if (index == 1 && seVolume) s->SetSEVolume(seVolume->value());
}

void UIPanelOption::SelectLocalString(engine::Dropdown* dropdown) {
  // Setting the drop-down while the panel opens is not a choice.
  if (isUpdateIgnore || !dropdown) return;
  PlayEffect("se_click_02");
  // The language has to change before the labels are set again, because each ChangeLocalString
  // reads its texts from the manager at that moment. In the reverse order they would show the
  // former language.
  TemplateManager::instance().SetLocalIndex(dropdown->GetValue());
  LobbyScene* lobby = lobbyScene.get();
  // Panels missing from the lobby are skipped one by one. The parameter view has no link of its
  // own in the lobby and is reached through the assembly panel.
  if (lobby) {
    lobby->ChangeLocalString();
    if (UIPanelAssembly* a = lobby->uiPanelAssembly.get())
      if (UIParamInfo* p = a->uiParamInfo.get()) p->ChangeLocalString();
    if (UIPanelColor* p = lobby->uiPanelColor.get()) p->ChangeLocalString();
    if (UIPanelManagement* p = lobby->uiPanelManagement.get()) p->ChangeLocalString();
    if (UIPanelSkill* p = lobby->uiPanelSkill.get()) p->ChangeLocalString();
    if (UIPanelRanking* p = lobby->uiPanelRanking.get()) p->ChangeLocalString();
    if (UIPanelOpenBox* p = lobby->uiPanelOpenBox.get()) p->ChangeLocalString();
    if (UIPanelPurchase* p = lobby->uiPanelPurchase.get()) p->ChangeLocalString();
  }
  // Outside the lobby branch, so the option panel's own labels follow the language even without a
  // lobby.
  ChangeLocalString();
}

void UIPanelOption::CloudSaveProcess() {
  PlayEffect("se_click_02");
  LobbyScene* lobby = lobbyScene.get();
  UIPopUpManager* popUps = lobby ? lobby->uiPopUpManager.get() : nullptr;
  if (!popUps) return;
  // Without a sign-in the press leads to the login pop-up, and no save is started from here.
  if (!CloudAccountFlow::IsSignedIn()) {
    popUps->ShowCloudDataPop(CloudPopType::login);
    return;
  }
  CloudAccountFlow::CloudSaveProcess(popUps);
}

void UIPanelOption::ShowAchievement() { PlayEffect("se_click_02"); }

void UIPanelOption::GoToTitleScene() {
  PlayEffect("se_click_02");
  LobbyScene* lobby = lobbyScene.get();
  UIPopUpManager* popUps = lobby ? lobby->uiPopUpManager.get() : nullptr;
  if (!popUps) return;
  // The pop-up may outlast this panel, so its listener keeps a testable reference instead of a
  // bare pointer.
  engine::Ref<UIPanelOption> self(this);
  if (UIPopUpBase* pop = popUps->ShowPopUpEvent(PopUpActionType::Btn2, TemplateManager::instance().GetText(kTextGoToTitle));
      pop && pop->okBtn)
    pop->okBtn->onClick.AddListener([self] {
      if (UIPanelOption* o = self.get()) o->TitleMove();
    });
}

// Closes the panel, saves, stops the music and then asks for the scene change. The save comes
// before that request so that it still has the lobby to work on.
void UIPanelOption::TitleMove() {
  CloseAction();
  // The lobby has no other save on the way out to the title.
  if (LobbyScene* lobby = lobbyScene.get()) lobby->SaveChange();
  if (SoundManager* s = SoundManager::instance()) s->StopMusic();
  // When there is no scene manager, the same scene is loaded by name straight through the world.
  if (SceneManager* sm = Global::sceneManager()) sm->ChangeScene(SceneType::BrandScene);
  else engine::World::Get().LoadSceneAsync(SceneManager::GetSceneName(SceneType::BrandScene));
}
