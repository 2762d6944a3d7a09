/*
 * Draws the marks that hits and explosions leave, as decals handed to the render system. AtHit and
 * Scorch both do nothing without a render system that simulates effects; otherwise they take their
 * colours and lifetime from LookOf.
 */
#include "field/impact_marks.h"

#include "engine/physics.h"
#include "engine/render.h"

namespace impact_marks {

namespace {

struct Look {
  float size;
  float life;
  engine::Color mark;
  engine::Color glow;
};

Look LookOf(Kind kind) {
  switch (kind) {
    case Kind::plasma: return {0.8f, 7.f, {0.08f, 0.05f, 0.10f, 0.85f}, {0.75f, 0.4f, 1.f, 0.9f}};
    case Kind::missile: return {1.8f, 10.f, {0.05f, 0.04f, 0.03f, 0.95f}, {1.f, 0.55f, 0.2f, 0.9f}};
    case Kind::bullet: break;
  }
  // Bullets break out of the switch to here, and so would a value outside the enum, so a Look is
  // returned in each case.
  return {0.4f, 6.f, {0.06f, 0.06f, 0.06f, 0.9f}, {1.f, 0.7f, 0.3f, 0.8f}};
}

}  // namespace

void AtHit(const engine::Collision& hit, Kind kind) {
  engine::RenderSystem* render = engine::RenderSystem::Current();
  if (!render || !render->simulateEffects()) return;
  const Look look = LookOf(kind);
  render->AddDecal(hit.point, hit.normal, look.size, look.mark, look.glow, look.life);
}

void Scorch(engine::Vector3 position, float size) {
  engine::RenderSystem* render = engine::RenderSystem::Current();
  if (!render || !render->simulateEffects()) return;
  // The arena's floor is the plane y = 0; an explosion high above it leaves nothing there.
  if (position.y > 4.f || position.y < -1.f) return;
  // Only the colours and lifetime come from this look; the caller's size replaces its 1.8.
  const Look look = LookOf(Kind::missile);
  render->AddDecal({position.x, 0.f, position.z}, engine::Vector3::up(), size, look.mark, look.glow, look.life);
}

}  // namespace impact_marks
