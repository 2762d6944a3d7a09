/*
 * Counts down a box's strength and breaks it once: SetDamage clears isAlive before it calls
 * BreakingBox, so later hits return early. BreakingBox places the explosion, asks the scene for
 * the drops and deactivates the object; OnEnable restores strength, flag and collider.
 */
#include "field/item_box.h"

#include "battle/battle_scene.h"
#include "core/object_pool_manager.h"
#include "core/sound_manager.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/type_registry.h"

ENGINE_REGISTER_COMPONENT(ItemBox) {}

namespace {
constexpr int kOrbsReleased = 10;
}  // namespace

void ItemBox::Awake() {
  if (!collider) collider = GetComponent<engine::Collider>();
}

void ItemBox::OnEnable() {
  curHP = kStrength;
  isAlive = true;
  if (engine::Collider* c = collider.get()) c->setEnabled(true);
}

void ItemBox::SetDamage(int64_t dmg) {
  if (!isAlive) return;
  curHP -= dmg;
  // A hit of 250 on a full box leaves -50 and breaks it just as an exact 0 does.
  if (curHP <= 0) {
    isAlive = false;
    BreakingBox();
  }
}

void ItemBox::BreakingBox() {
  if (engine::Collider* c = collider.get()) c->setEnabled(false);
  const engine::Vector3 pos = transform().position();
  if (engine::SceneObject* fx = ObjectPoolManager::instance()->GetObject("Effect/Explosion_bot", true))
    fx->transform().setPosition(pos);
  SoundManager::instance()->PlaySpaceEffectSount("se_destroy", &transform());
  if (BattleScene* scene = battleScene.get()) {
    for (int k = 0; k < kOrbsReleased; ++k) scene->AddNewEnergyBall(pos, engine::Random::Range(1, 5));
    scene->RandomGenInstanceItemBox(&transform());
  }
  gameObject()->SetActive(false);
}
