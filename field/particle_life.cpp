#include "field/particle_life.h"

#include "core/object_pool_manager.h"
#include "engine/type_registry.h"
#include "engine/world.h"

ENGINE_REGISTER_COMPONENT(ParticleLife) {
  t.Field("lifeTime", &ParticleLife::lifeTime).Field("isEndless", &ParticleLife::isEndless).Field("isDestroy", &ParticleLife::isDestroy);
}

void ParticleLife::OnEnable() {
  if (!isEndless) m_life = StartRoutine(LifeCount());
}

void ParticleLife::OnDisable() {
  // Switched off early: the next activation starts a fresh life.
  if (m_life) StopRoutine(m_life);
  m_life = {};
}

engine::Routine ParticleLife::LifeCount() {
  co_await engine::WaitForSeconds(lifeTime);
  m_life = {};
  if (isDestroy) {
    engine::World::Get().Destroy(gameObject());
    co_return;
  }
  // Effects attached to a unit come back to the pool's holder before they are handed out again.
  if (ObjectPoolManager* pool = ObjectPoolManager::instance()) transform().SetParent(&pool->transform(), false);
  gameObject()->SetActive(false);
}
