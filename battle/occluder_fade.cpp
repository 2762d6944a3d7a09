/*
 * Fades scenery that blocks the line from this component's own position to the focus and target
 * units. The first LateUpdate lists the scenery and prepares one glass material per renderer;
 * later frames test sight lines against the stored boxes and step each tracked renderer's fade. An
 * entry moves from m_ready to m_faded when its renderer first gets in the way, and back once it is
 * solid again. While an entry is in m_faded it holds the renderer's own materials, which must be
 * put back before the entry leaves.
 */
#include "battle/occluder_fade.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/layers.h"
#include "engine/material.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "units/unit.h"

ENGINE_REGISTER_COMPONENT(OccluderFade) {
  t.Field("fadeSeconds", &OccluderFade::fadeSeconds)
      .Field("seeThroughAlpha", &OccluderFade::seeThroughAlpha)
      .Field("bodyHeight", &OccluderFade::bodyHeight)
      .Field("headHeight", &OccluderFade::headHeight);
}

using engine::Vector3;

bool OccluderFade::SegmentHitsBox(Vector3 a, Vector3 b, const engine::BoundingBox& box) {
  if (box.empty()) return false;
  // Slabs: the part of the segment inside each pair of planes, intersected.
  float t0 = 0.f, t1 = 1.f;
  const float from[3] = {a.x, a.y, a.z};
  const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int i = 0; i < 3; ++i) {
    // A segment parallel to these planes would divide by nearly zero; it misses if it starts
    // outside them and otherwise leaves the range as it is.
    if (std::fabs(d[i]) < 1e-6f) {
      if (from[i] < lo[i] || from[i] > hi[i]) return false;
      continue;
    }
    float n = (lo[i] - from[i]) / d[i], f = (hi[i] - from[i]) / d[i];
    if (n > f) std::swap(n, f);
    t0 = std::max(t0, n);
    t1 = std::min(t1, f);
    // The ranges must share a stretch: x inside for 0.4 to 0.6 and y for 0.7 to 0.8 gives t0 = 0.7
    // above t1 = 0.6, a miss.
    if (t0 > t1) return false;
  }
  return true;
}

// Runs once, so a collider added to the world afterwards is not in the list and does not fade.
void OccluderFade::CollectScenery() {
  m_collected = true;
  m_scenery.clear();
  // What moves or flies never fades: units, pickups, shots, effects and the UI.
  int moving = 0;
  for (const char* layer : {"Unit", "Item", "Shot", "Effect", "UI"}) moving |= engine::Layers::Mask(layer);
  for (engine::BoxCollider* box : engine::World::Get().FindObjectsOfType<engine::BoxCollider>()) {
    engine::SceneObject* o = box->gameObject();
    // The range check comes first because shifting by a negative count or by 32 or more is
    // undefined.
    if (o->layer() >= 0 && o->layer() < 32 && (moving & (1 << o->layer()))) continue;
    if (o->GetComponentInParent<Unit>()) continue;
    Piece piece;
    piece.root = o;
    for (engine::MeshRenderer* r : o->GetComponentsInChildren<engine::MeshRenderer>()) {
      piece.renderers.emplace_back(r);
      // The sight test uses the joined bounds of what is drawn, not the collider's own shape.
      piece.box.Encapsulate(r->bounds());
    }
    if (!piece.renderers.empty()) m_scenery.push_back(std::move(piece));
  }
  m_ready.clear();
  for (const Piece& piece : m_scenery)
    for (const auto& ref : piece.renderers) {
      engine::MeshRenderer* r = ref.get();
      if (!r) continue;
      Faded f;
      f.renderer = r;
      // Room for the material list is taken here so that Track can fill it later without
      // allocating.
      f.original.reserve(r->sharedMaterials().size());
      f.glass = MakeGlass(*r);
      m_ready.push_back(std::move(f));
    }
  m_faded.reserve(m_ready.size());
}

// Each renderer gets a glass of its own, since the alpha set on it follows that renderer's fade
// alone.
std::shared_ptr<engine::Material> OccluderFade::MakeGlass(const engine::MeshRenderer& r) {
  // Unlit glass in the wall's own colour, with a faint rim so its outline still reads.
  auto glass = std::make_shared<engine::Material>(engine::Shader::Find("Kestrix/Highlight"));
  const auto& original = r.sharedMaterials();
  glass->setColor(original.empty() || !original[0] ? engine::Color::white() : original[0]->color());
  glass->SetColor("_RimColor", engine::Color(1.f, 1.f, 1.f, 0.25f));
  glass->SetFloat("_RimPower", 2.f);
  return glass;
}

OccluderFade::Faded& OccluderFade::Track(engine::MeshRenderer* r) {
  // A renderer already tracked keeps its entry; recording it anew mid-fade would store the glass
  // as its original material.
  for (Faded& f : m_faded)
    if (f.renderer.get() == r) return f;
  for (size_t i = 0; i < m_ready.size(); ++i) {
    if (m_ready[i].renderer.get() != r) continue;
    // As a new one would start: the materials it has now, the glass in their colour.
    Faded f = std::move(m_ready[i]);
    m_ready[i] = std::move(m_ready.back());
    m_ready.pop_back();
    f.original.assign(r->sharedMaterials().begin(), r->sharedMaterials().end());
    const engine::Color base = f.original.empty() || !f.original[0] ? engine::Color::white() : f.original[0]->color();
    f.glass->setColor(base);
    f.amount = 0.f;
    f.inTheWay = false;
    m_faded.push_back(std::move(f));
    return m_faded.back();
  }
  // With no spare prepared for this renderer, the entry and its glass are made on the spot.
  Faded f;
  f.renderer = r;
  f.original = r->sharedMaterials();
  f.glass = MakeGlass(*r);
  m_faded.push_back(std::move(f));
  return m_faded.back();
}

float OccluderFade::FadeOf(const engine::MeshRenderer* r) const {
  for (const Faded& f : m_faded)
    if (f.renderer.get() == r) return f.amount;
  return 0.f;
}

void OccluderFade::Apply(Faded& f) {
  engine::MeshRenderer* r = f.renderer.get();
  if (!r) return;
  if (f.amount <= 0.f) {
    r->assignSharedMaterials(f.original);
    return;
  }
  engine::Color c = f.glass->color();
  // Runs from 1 when solid down to seeThroughAlpha: with 0.35, half faded gives 1 - 0.65 * 0.5 =
  // 0.675.
  c.a = 1.f - (1.f - seeThroughAlpha) * f.amount;
  f.glass->setColor(c);
  if (r->sharedMaterial() != f.glass) r->assignSharedMaterials(std::span(&f.glass, 1));
}

void OccluderFade::LateUpdate() {
  if (!m_collected) CollectScenery();
  const Vector3 eye = transform().position();
  // Two mechs, two points each: on the stack, as this runs every frame.
  Vector3 pointStore[4];
  size_t pointCount = 0;
  // An empty or inactive unit adds no points; with none at all nothing is in the way and every
  // faded wall returns to solid.
  for (Unit* u : {focus.get(), target.get()}) {
    if (!u || !u->gameObject()->activeInHierarchy()) continue;
    const Vector3 feet = u->transform().position();
    pointStore[pointCount++] = feet + Vector3(0.f, bodyHeight, 0.f);
    pointStore[pointCount++] = feet + Vector3(0.f, headHeight, 0.f);
  }
  const std::span<const Vector3> points(pointStore, pointCount);
  // Cleared before the tests, as Track's callers only ever set the flag; a wall that no longer
  // blocks then fades back.
  for (Faded& f : m_faded) f.inTheWay = false;
  for (const Piece& piece : m_scenery) {
    engine::SceneObject* root = piece.root.get();
    if (!root || !root->activeInHierarchy()) continue;
    const engine::BoundingBox& box = piece.box;
    bool inTheWay = false;
    // A box holding the point itself is ignored, so a mech standing within a piece's bounds does
    // not make it fade.
    for (const Vector3& p : points) inTheWay = inTheWay || (SegmentHitsBox(eye, p, box) && !box.Contains(p));
    if (!inTheWay) continue;
    for (const auto& ref : piece.renderers)
      if (engine::MeshRenderer* r = ref.get(); r && r->isActiveAndEnabled()) Track(r).inTheWay = true;
  }
  // At 0.05 s a frame and fadeSeconds 0.25 the step is 0.2, five frames for a full fade; zero or
  // less switches at once.
  const float step = fadeSeconds > 0.f ? engine::Time::deltaTime() / fadeSeconds : 1.f;
  for (Faded& f : m_faded) {
    f.amount = std::clamp(f.amount + (f.inTheWay ? step : -step), 0.f, 1.f);
    Apply(f);
  }
  // Solid again: the renderer has its own materials back and needs no tracking; its glass waits
  // for the next time it is in the way.
  size_t kept = 0;
  for (size_t i = 0; i < m_faded.size(); ++i) {
    Faded& f = m_faded[i];
    // Apply has already run for this frame, so an entry at amount 0 has given the materials back
    // before it moves to m_ready. Entries whose renderer is gone go to neither list.
    if (f.renderer && (f.inTheWay || f.amount > 0.f)) {
      if (kept != i) m_faded[kept] = std::move(f);
      ++kept;
    } else if (f.renderer) {
      m_ready.push_back(std::move(f));
    }
  }
  // Cuts off the moved-out tail; the vector keeps its capacity for later fades.
  m_faded.resize(kept);
}
