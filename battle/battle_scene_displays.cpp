#include "battle/battle_scene.h"
#include "battle/hud_free_area.h"
#include "battle/radar_control.h"
#include "battle/status_displays.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/world.h"
#include "core/object_pool_manager.h"
#include "engine/camera.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "units/unit.h"

namespace {
// Floating numbers and messages sit in front of the rest of the screen-space UI.
constexpr float kFloatingDepth = -10.f;

// A pooled screen-space object placed at the unit's screen point plus an offset; none without a
// camera, a unit or a pooled copy.
template <typename T>
T* TakeFloating(BattleScene& scene, const std::string& path, engine::Camera* cam, Unit* unit, engine::Vector2 offset) {
  if (!cam || !unit || !scene.isBattleHudShown()) return nullptr;
  engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject(path, true, true);
  if (!obj) return nullptr;
  const engine::Vector3 sp = cam->WorldToScreenPoint(unit->transform().position());
  obj->transform().setPosition({sp.x + offset.x, sp.y + offset.y, kFloatingDepth});
  // Never over the fixed panels, the skill buttons or the ammunition.
  if (hud_free_area::Drawn() &&
      !hud_free_area::MoveClear(*obj, scene.HudBlockedRects(), static_cast<float>(engine::Screen::height()))) {
    obj->SetActive(false);
    return nullptr;
  }
  T* comp = obj->GetComponent<T>();
  if (!comp) obj->SetActive(false);
  return comp;
}
}  // namespace

void BattleScene::ShowDamageNum(Unit* unit, int damageVal) {
  Record(shownDamageNums, {unit, damageVal});
  if (!unit) return;
  // Scattered a little so that numbers of quick hits do not cover each other.
  const engine::Vector2 offset{static_cast<float>(engine::Random::Range(-100, 100)),
                               static_cast<float>(engine::Random::Range(-100, 100))};
  if (auto* num = TakeFloating<DamageNumObj>(*this, "UI/DamageNum", mainCamera.get(), unit, offset))
    num->ShowDamage(damageVal, !unit->isAIControl);
}

void BattleScene::ShowMessageObj(Unit* unit, const std::string& msg, engine::Color32 color) {
  Record(shownMessages, {unit, msg, color});
  if (auto* obj = TakeFloating<DamageNumObj>(*this, "UI/DamageMsg", mainCamera.get(), unit, {}))
    obj->ShowMessage(msg, static_cast<engine::Color>(color));
}

void BattleScene::ShowBanner(BattleBanner banner) {
  Record(shownBanners, banner);
  switch (banner) {
    case BattleBanner::hit:
      if (UIShowingEffect* b = banner_hit.get()) b->Show();
      break;
    case BattleBanner::dmg:
      if (UIShowingEffect* b = banner_dmg.get()) b->Show();
      break;
    case BattleBanner::combo:
      if (UIComboEffect* b = banner_combo.get()) b->Show();
      break;
    case BattleBanner::victory:
    case BattleBanner::destroyed:
      // The end banners are shown by the battle loop (ShowVictoryBanner, ShowDestroyedBanner).
      break;
  }
}

void BattleScene::AddDestroyUnitInfo(const std::string& nickname, const std::string& nationFlag) {
  Record(shownKills, {nickname, nationFlag});
  if (UIDestroyUnitInfo* feed = destroyUnitInfo.get()) feed->AddShow(nickname, nationFlag);
}

void BattleScene::UpdateKillCount() {
  if (!mainUnit || !mainUnit->isAlive) return;
  killCountText = std::to_string(mainUnit->temp_destroyCount);
  if (engine::Text* t = killUnitCount.get()) t->setText(killCountText);
}

void BattleScene::UpdateHpInfoPoint(Unit* unit) {
  Record(shownHpInfoPoints, engine::Ref<Unit>(unit));
  if (!unit) return;
  // A plate that went back to the pool may be bound to another unit by now.
  UIHpInfo* plate = unit->uiHpInfo.get();
  if (plate && plate->currentUnit.get() == unit) plate->UpdatePoint();
}

void BattleScene::AddHpInfoObject(Unit* curUnit) {
  if (!curUnit) return;
  engine::SceneObject* obj = ObjectPoolManager::instance()->GetObject("UI/HpInfo_enemy", true, true);
  if (!obj) return;
  if (auto* plate = obj->GetComponent<UIHpInfo>()) plate->SetMainUnitInfo(curUnit, mainCamera.get());
  else obj->SetActive(false);
}

const std::vector<engine::Rect>& BattleScene::HudBlockedRects() {
  if (m_hudBlockedFrame != engine::Time::frameCount()) {
    m_hudBlockedFrame = engine::Time::frameCount();
    m_hudBlocked = hud_free_area::BlockedRects(*this);
  }
  return m_hudBlocked;
}

void BattleScene::SetBattleHudShown(bool shown) {
  m_battleHudShown = shown;
  m_hudBlockedFrame = -1;
  if (panel_control) panel_control->SetActive(shown);
  if (panel_skill) panel_skill->SetActive(shown);
  if (!shown && reloadObj) reloadObj->SetActive(false);
  if (btn_close) btn_close->SetActive(shown);
  if (engine::Text* t = ammoCountText.get()) t->gameObject()->SetActive(shown);
  if (engine::Text* t = helpHint.get()) t->gameObject()->SetActive(shown);
  if (!shown && helpPanel) helpPanel->SetActive(false);
  if (!shown && attackDirObj) attackDirObj->SetActive(false);
  if (UIArrowController* arrows = arrowControl.get(); arrows && !shown) arrows->ResetActivate();
  // The plates hide themselves on their next pass (UIHpInfo reads the flag); hide them now too.
  if (!shown) {
    engine::World::Get().FindObjectsOfType(m_plateScratch);
    for (UIHpInfo* plate : m_plateScratch)
      if (engine::SceneObject* show = plate->showObject.get()) show->SetActive(false);
  }
}
