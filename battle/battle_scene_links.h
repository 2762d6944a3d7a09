/*
 * Forwards the battle scene's updates to HUD widgets and cameras. Each wrapper takes the target
 * pointer first and passes the other arguments on unchanged to the target's method of the same
 * name, so a null unit, camera or skill still reaches that method. Overloading on the pointer type
 * selects the target, and nothing is stored here.
 */
#pragma once
// The battle scene's calls into its HUD components. Every HUD reference is scene data and may be
// missing, so each call skips a missing target.
#include "battle/battle_scene.h"
#include "battle/follow_cam.h"
#include "battle/status_displays.h"
#include "battle/ui_skill_icon.h"
#include "engine/camera.h"
#include "ui/ui_rank_info.h"
#include "units/unit.h"
#include "units/unit_bot.h"

namespace battle_links {

inline void SetMainUnit(UIMyInfo* info, Unit* unit) {
  if (info) info->SetMainUnit(unit);
}
inline void SetCoreUnit(UIMyInfo* info, Unit* unit) {
  if (info) info->SetCoreUnit(unit);
}
inline void SetRankInfoActive(UIMyInfo* info, bool active) {
  if (info) info->SetRankInfoActive(active);
}
inline void SetMainUnitInfo(UIHpInfo* plate, Unit* unit,
                            engine::Camera* camera) {
  if (plate) plate->SetMainUnitInfo(unit, camera);
}
inline void SetBotUnitInfo(UIHpInfo* plate, UnitBot* bot,
                           engine::Camera* camera) {
  if (plate) plate->SetBotUnitInfo(bot, camera);
}
// Show is overloaded for the start counter, the banners and the reload panel, so the argument
// needs a typed pointer. A bare nullptr would fit all three and not compile.
inline void Show(UIStartCounter* counter) {
  if (counter) counter->Show();
}
inline void Show(UIBanner* banner) {
  if (banner) banner->Show();
}
inline void SetMessage(UIBanner* banner, const std::string& msg) {
  if (banner) banner->SetMessage(msg);
}
inline void Show(UIPanelReload* panel) {
  if (panel) panel->Show();
}
inline void SetTarget(FollowCam* cam, engine::SceneObject* target) {
  if (cam) cam->SetTarget(target);
}
inline void ChangeCameraHeight(FollowCam* cam, float height) {
  if (cam) cam->ChangeCameraHeight(height);
}
// The minimap camera has its own overload of SetTarget, so moving both cameras to a new mech takes
// two calls.
inline void SetTarget(MinimapCam* cam, engine::SceneObject* target) {
  if (cam) cam->SetTarget(target);
}
inline void UpdateRankUserInfo(UIRankInfo* row, const ArenaUserSimpleInfo& info) {
  if (row) row->UpdateRankUserInfo(info);
}
inline void SetCurrentActiveSkill(UISkillIcon* icon, const ActiveSkill* skill) {
  if (icon) icon->SetCurrentActiveSkill(skill);
}

}  // namespace battle_links
