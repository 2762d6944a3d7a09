/*
 * Flies a claimed effect item to its unit and applies its effect there. OfferCatch records the
 * claim and can hand it to a nearer unit while the item is under way; Update then moves the item
 * through FlyPickup and, on arrival, calls Apply and then End. isAlive gates both, so an item that
 * has ended takes no more claims during the short wait before it is switched off.
 */
#include "field/effect_item.h"

#include <algorithm>

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "data/template_manager.h"
#include "engine/physics.h"
#include "engine/type_registry.h"
#include "field/pickup_flight.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(EffectItem) { t.Field("effectType", &EffectItem::effectType).Field("speed", &EffectItem::speed); }

namespace {
constexpr float kBuffSeconds = 10.f;
}  // namespace

void EffectItem::Awake() { m_body = GetComponent<engine::Rigidbody>(); }

void EffectItem::OnEnable() {
  isAlive = true;
  followUnit.reset();
  ResetPickupBody(m_body.get());
}

void EffectItem::OnDisable() { followUnit.reset(); }

void EffectItem::OfferCatch(Unit& unit) {
  if (!isAlive) return;
  Unit* current = followUnit.get();
  if (current == &unit) return;
  if (current) {
    // Squared distances give the same order without a root, and a tie keeps the present unit: with
    // 9 for it, a rival at 9 is refused and one at 8 takes over.
    const engine::Vector3 here = transform().position();
    if ((unit.transform().position() - here).sqrMagnitude() >= (current->transform().position() - here).sqrMagnitude()) return;
  }
  StartPickupFlight(followUnit, unit, m_body.get());
}

void EffectItem::Update() {
  if (!isAlive) return;
  switch (FlyPickup(*this, followUnit, m_body.get(), speed)) {
    case PickupFlight::lost: End(); break;
    case PickupFlight::reached:
      // Apply needs followUnit, which End clears, so it has to come first.
      Apply(*followUnit.get());
      End();
      break;
    default: break;
  }
}

void EffectItem::Apply(Unit& unit) {
  switch (effectType) {
    case EffectItemType::powerUp:
      SoundManager::instance()->PlaySpaceEffectSount("se_protect", &transform());
      unit.DrawBuffState(BuffState::powerUp, kBuffSeconds);
      break;
    case EffectItemType::healing: {
      if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/HealEffectInstant", true)) {
        fx->transform().setPosition(transform().position());
        fx->transform().SetParent(&unit.transform(), true);
      }
      // A fifth of maxHP with the fraction cut off: 1004 gives 200.8, so 200.
      unit.SetRepairHP(static_cast<int>(static_cast<double>(unit.maxHP) * 0.2));
      // The item's own scene comes first; the unit's stands in when none is set, and with neither
      // the message is skipped.
      BattleScene* scene = battleScene.get();
      if (!scene) scene = unit.battleScene.get();
      if (scene) scene->ShowMessageObj(&unit, TemplateManager::instance().GetText(2004, "긴급수리"), engine::Color32(0, 255, 96, 255));
      break;
    }
    case EffectItemType::protect:
      SoundManager::instance()->PlaySpaceEffectSount("se_protect", &transform());
      unit.DrawBuffState(BuffState::protect, kBuffSeconds);
      break;
    case EffectItemType::infiAmmo:
      SoundManager::instance()->PlaySpaceEffectSount("se_protect", &transform());
      unit.DrawBuffState(BuffState::infiAmmo, kBuffSeconds);
      break;
    default: break;
  }
}

void EffectItem::End() {
  isAlive = false;
  followUnit.reset();
  if (BattleScene* scene = battleScene.get()) {
    auto& list = scene->effcetItemList;
    // Empty refs left in the list go out in the same pass.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& o) { return !o || o.get() == gameObject(); }), list.end());
  }
  StartRoutine(DeactivateAfter(0.1f));
}

engine::Routine EffectItem::DeactivateAfter(float delay) {
  co_await engine::WaitForSeconds(delay);
  gameObject()->SetActive(false);
}
