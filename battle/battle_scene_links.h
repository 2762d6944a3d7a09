#pragma once
// The battle scene's calls into the HUD components and into the parts of the controller kept in
// other files (controls, results, tutorial). They are gathered here so that they can be switched
// on together once every part is built: until then BATTLE_HUD_LINKED stays 0 and each call is a
// no-op. Every call skips a missing target, as every use of a scene reference does.
#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/status_displays.h"
#include "battle/ui_skill_icon.h"
#include "engine/camera.h"
#include "lobby/ui_rank_info.h"
#include "units/unit.h"
#include "units/unit_bot.h"

#ifndef BATTLE_HUD_LINKED
#define BATTLE_HUD_LINKED 0
#endif

namespace battle_links {

inline void SetMainUnit([[maybe_unused]] UIMyInfo* info, [[maybe_unused]] Unit* unit) {
#if BATTLE_HUD_LINKED
  if (info) info->SetMainUnit(unit);
#endif
}
inline void SetCoreUnit([[maybe_unused]] UIMyInfo* info, [[maybe_unused]] Unit* unit) {
#if BATTLE_HUD_LINKED
  if (info) info->SetCoreUnit(unit);
#endif
}
inline void SetRankInfoActive([[maybe_unused]] UIMyInfo* info, [[maybe_unused]] bool active) {
#if BATTLE_HUD_LINKED
  if (info) info->SetRankInfoActive(active);
#endif
}
inline void SetMainUnitInfo([[maybe_unused]] UIHpInfo* plate, [[maybe_unused]] Unit* unit,
                            [[maybe_unused]] engine::Camera* camera) {
#if BATTLE_HUD_LINKED
  if (plate) plate->SetMainUnitInfo(unit, camera);
#endif
}
inline void SetBotUnitInfo([[maybe_unused]] UIHpInfo* plate, [[maybe_unused]] UnitBot* bot,
                           [[maybe_unused]] engine::Camera* camera) {
#if BATTLE_HUD_LINKED
  if (plate) plate->SetBotUnitInfo(bot, camera);
#endif
}
inline void Show([[maybe_unused]] UIStartCounter* counter) {
#if BATTLE_HUD_LINKED
  if (counter) counter->Show();
#endif
}
inline void Show([[maybe_unused]] UIBanner* banner) {
#if BATTLE_HUD_LINKED
  if (banner) banner->Show();
#endif
}
inline void SetMessage([[maybe_unused]] UIBanner* banner, [[maybe_unused]] const std::string& msg) {
#if BATTLE_HUD_LINKED
  if (banner) banner->SetMessage(msg);
#endif
}
inline void Show([[maybe_unused]] UIPanelReload* panel) {
#if BATTLE_HUD_LINKED
  if (panel) panel->Show();
#endif
}
inline void SetTarget([[maybe_unused]] FollowCam* cam, [[maybe_unused]] engine::SceneObject* target) {
#if BATTLE_HUD_LINKED
  if (cam) cam->SetTarget(target);
#endif
}
inline void ChangeCameraHeight([[maybe_unused]] FollowCam* cam, [[maybe_unused]] float height) {
#if BATTLE_HUD_LINKED
  if (cam) cam->ChangeCameraHeight(height);
#endif
}
inline void SetTarget([[maybe_unused]] MinimapCam* cam, [[maybe_unused]] engine::SceneObject* target) {
#if BATTLE_HUD_LINKED
  if (cam) cam->SetTarget(target);
#endif
}
inline void UpdateRankUserInfo([[maybe_unused]] UIRankInfo* row, [[maybe_unused]] const ArenaUserSimpleInfo& info) {
#if BATTLE_HUD_LINKED
  if (row) row->UpdateRankUserInfo(info);
#endif
}
inline void SetCurrentActiveSkill([[maybe_unused]] UISkillIcon* icon, [[maybe_unused]] const ActiveSkill* skill) {
#if BATTLE_HUD_LINKED
  if (icon) icon->SetCurrentActiveSkill(skill);
#endif
}

// The controller's own parts kept in the controls, results and tutorial files.
inline void TestKeyInput([[maybe_unused]] BattleScene& scene) {
#if BATTLE_HUD_LINKED
  scene.TestKeyInput();
#endif
}
inline void SkillActionToInput([[maybe_unused]] BattleScene& scene, [[maybe_unused]] int index,
                               [[maybe_unused]] bool isPress) {
#if BATTLE_HUD_LINKED
  scene.SkillActionToInput(index, isPress);
#endif
}
inline void ForceReloadMagazine([[maybe_unused]] BattleScene& scene) {
#if BATTLE_HUD_LINKED
  scene.ForceReloadMagazine();
#endif
}
inline void StartBattleResults([[maybe_unused]] BattleScene& scene) {
#if BATTLE_HUD_LINKED
  scene.StartRoutine(scene.BattleResultsEvent());
#endif
}
inline void StartTutorial([[maybe_unused]] BattleScene& scene) {
#if BATTLE_HUD_LINKED
  scene.TutorialReady();
  scene.StartRoutine(scene.TutorialEvent());
#endif
}
inline void TutorialStopAndGoLobby([[maybe_unused]] BattleScene& scene) {
#if BATTLE_HUD_LINKED
  scene.TutorialStopAndGoLobby();
#endif
}

}  // namespace battle_links
