/*
 * Gathers the scene's enabled render components into flat lists that a renderer can draw from.
 * Components add themselves to the current world's RenderSystem in OnEnable and leave in
 * OnDisable; Collect turns those lists into a RenderFrame, and Cull then picks the mesh items one
 * camera sees. AfterLateUpdate separately advances particles, decals and trails. The lists hold
 * raw pointers, so a component must be removed before it is destroyed.
 */
#include "engine/render.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

// The engine's transforms compose as position + rotation x (lossy scale x point); the matrix
// follows the same rule so things are drawn exactly where game code and physics place them.
// Folded from the root down in one pass: Transform::position() alone re-walks the parents at
// every level.
Matrix4x4 LocalToWorldMatrix(const Transform& t) {
  // The parent chain sits on the stack, so no memory is allocated per call. Deeper hierarchies
  // fall back to the transform's own accessors.
  constexpr int kMaxDepth = 64;
  const Transform* chain[kMaxDepth];
  int n = 0;
  for (const Transform* p = &t; p; p = p->parent()) {
    if (n == kMaxDepth) return Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
    chain[n++] = p;
  }
  const Transform* root = chain[n - 1];
  Vector3 pos = root->localPosition(), scale = root->localScale();
  Quaternion rot = root->localRotation();
  for (int i = n - 2; i >= 0; --i) {
    const Transform* c = chain[i];
    // Position has to be folded first, because it needs the parent's rotation and scale before the
    // next two lines replace them. With an unrotated parent at x = 1, scale 2, and a child at
    // local x = 3, the result is 1 + 2 * 3 = 7. Normalising the rotation stops rounding error from
    // growing down the chain.
    pos = pos + rot * Vector3::Scale(scale, c->localPosition());
    rot = (rot * c->localRotation()).normalized();
    scale = Vector3::Scale(scale, c->localScale());
  }
  return Matrix4x4::TRS(pos, rot, scale);
}

Matrix4x4 WorldToLocalMatrix(const Transform& t) { return LocalToWorldMatrix(t).inverse(); }

// ---- Renderer ----

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
  // Slot 0 alone changes; further slots keep their materials.
  if (m_materials.empty()) m_materials.push_back(std::move(m));
  else m_materials[0] = std::move(m);
}

// Returns the slot's material if this renderer made it, otherwise clones it and puts the clone in
// the slot, leaving the shared original untouched. Ownership is judged by pointer, so putting an
// earlier copy back reuses it while it is still remembered. The slot must be below
// m_materials.size(); both callers ensure that.
std::shared_ptr<Material> Renderer::OwnCopy(size_t slot) {
  auto& cur = m_materials[slot];
  if (!cur) return nullptr;
  for (const auto& inst : m_instances)
    if (inst == cur) return cur;
  // Forget copies that no slot and nobody else holds any more.
  std::erase_if(m_instances, [](const std::shared_ptr<Material>& inst) { return inst.use_count() == 1; });
  auto copy = Material::CreateInstance(*cur);
  m_instances.push_back(copy);
  cur = copy;
  return copy;
}

std::shared_ptr<Material> Renderer::material() { return m_materials.empty() ? nullptr : OwnCopy(0); }

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  std::vector<std::shared_ptr<Material>> out;
  out.reserve(m_materials.size());
  for (size_t i = 0; i < m_materials.size(); ++i) out.push_back(OwnCopy(i));
  return out;
}

bool Renderer::OwnsMaterial(size_t slot) const {
  if (slot >= m_materials.size() || !m_materials[slot]) return false;
  return std::find(m_instances.begin(), m_instances.end(), m_materials[slot]) != m_instances.end();
}

void Renderer::OnEnable() {
  // Without a current world there is no list to join, and the call does nothing.
  if (auto* s = RenderSystem::Current()) s->Add(this);
}

void Renderer::OnDisable() {
  if (auto* s = RenderSystem::Current()) s->Remove(this);
}

// ---- MeshFilter / MeshRenderer ----

bool MeshFilter::SetMesh(const std::string& nameOrPath) {
  // The lookup goes to a local first, so a failed one leaves the present mesh in place.
  auto m = Mesh::Find(nameOrPath);
  if (!m) return false;
  mesh = std::move(m);
  return true;
}

const MeshFilter* MeshRenderer::filter() const {
  // The cached handle reads as empty once the filter is destroyed, which triggers a new search.
  // While the object has no filter, each call searches again.
  if (!m_filter) m_filter = GetComponent<MeshFilter>();
  return m_filter.get();
}

std::shared_ptr<const Mesh> MeshRenderer::mesh() const {
  const MeshFilter* f = filter();
  return f ? f->mesh : nullptr;
}

BoundingBox MeshRenderer::bounds() const {
  const MeshFilter* f = filter();
  if (!f || !f->mesh) return {};
  return f->mesh->bounds().Transformed(localToWorldMatrix());
}

// ---- SkinnedMeshRenderer ----

void SkinnedMeshRenderer::Awake() {
  // Copies and templates that carry their bind poses keep them; an animated original's current
  // pose is not the pose its mesh was made for.
  if (bindPoses.size() != bones.size()) RebindPose();
}

void SkinnedMeshRenderer::RebindPose() {
  bindPoses.clear();
  if (!gameObject()) return;
  Matrix4x4 self = localToWorldMatrix();
  // Stores inverse(bone) * renderer for each bone. With the renderer at the origin and a bone at x
  // = 2, this is a shift of -2; if the bone later moves to x = 5, BoneMatrix gives 5 - 2 = 3, the
  // distance its vertices must move. A missing bone still gets an entry, so that indices stay in
  // step with bones.
  for (const auto& b : bones)
    bindPoses.push_back(b ? WorldToLocalMatrix(b->transform()) * self : Matrix4x4::identity());
}

Matrix4x4 SkinnedMeshRenderer::BoneMatrix(size_t i, const Matrix4x4& rendererMatrix) const {
  // A missing bone or bind pose falls back to the renderer's matrix, so those vertices move with
  // the object as if unskinned.
  if (i >= bones.size() || i >= bindPoses.size() || !bones[i]) return rendererMatrix;
  return LocalToWorldMatrix(bones[i]->transform()) * bindPoses[i];
}

void SkinnedMeshRenderer::AppendBoneMatrices(std::vector<Matrix4x4>& out) const {
  Matrix4x4 self = localToWorldMatrix();
  // Missing bones also append a matrix, which keeps position i in this block equal to the bone
  // index stored in the vertices.
  for (size_t i = 0; i < bones.size(); ++i) out.push_back(BoneMatrix(i, self));
}

BoundingBox SkinnedMeshRenderer::bounds() const {
  if (!sharedMesh) return {};
  Matrix4x4 self = localToWorldMatrix();
  if (!sharedMesh->skinned()) return sharedMesh->bounds().Transformed(self);
  // Starts from the vertices without a bone, then grows by each bone's box in its current pose.
  // Joining transformed boxes avoids visiting vertices, at the cost of a looser fit.
  BoundingBox box = sharedMesh->unboundBounds().Transformed(self);
  const auto& perBone = sharedMesh->boneBounds();
  for (size_t i = 0; i < perBone.size(); ++i) box.Encapsulate(perBone[i].Transformed(BoneMatrix(i, self)));
  return box;
}

// ---- Light ----

void Light::OnEnable() {
  if (auto* s = RenderSystem::Current()) s->Add(this);
}

void Light::OnDisable() {
  if (auto* s = RenderSystem::Current()) s->Remove(this);
}

// ---- RenderSystem ----

void RenderFrame::Clear() {
  meshes.clear();
  boneMatrices.clear();
  lights.clear();
  cameras.clear();
  particleSystems.clear();
  trails.clear();
  decals.clear();
}

RenderSystem* RenderSystem::Current() {
  World* w = World::Current();
  return w ? w->GetSystem<RenderSystem>() : nullptr;
}

namespace {

// Enabling the same item twice must not draw or advance it twice. Appending keeps the order of
// registration, which Collect passes on.
template <typename T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <typename T>
void RemoveFrom(std::vector<T*>& list, T* item) {
  // Erasing rather than swapping with the last item preserves that order; an absent item is
  // ignored.
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void RenderSystem::Add(Renderer* r) { AddOnce(m_renderers, r); }
void RenderSystem::Remove(Renderer* r) { RemoveFrom(m_renderers, r); }
void RenderSystem::Add(Light* l) { AddOnce(m_lights, l); }
void RenderSystem::Remove(Light* l) { RemoveFrom(m_lights, l); }
void RenderSystem::Add(Camera* c) { AddOnce(m_cameras, c); }
void RenderSystem::Remove(Camera* c) { RemoveFrom(m_cameras, c); }
void RenderSystem::Add(ParticleSystem* p) { AddOnce(m_particles, p); }
void RenderSystem::Remove(ParticleSystem* p) { RemoveFrom(m_particles, p); }

// Rebuilds the frame from the registered lists. The result borrows renderers, meshes and material
// lists instead of copying them, so it must be used before the scene changes and collected anew
// afterwards.
void RenderSystem::Collect(RenderFrame& out) const {
  out.Clear();
  for (const Renderer* r : m_renderers) {
    RenderItem item;
    item.renderer = r;
    item.layer = r->gameObject()->layer();
    // This is a view of the renderer's own vector; replacing its materials while the frame is in
    // use can leave the view dangling.
    item.materials = r->sharedMaterials();
    switch (r->kind()) {
      case RendererKind::Mesh: {
        auto mesh = static_cast<const MeshRenderer*>(r)->mesh();
        // Continues the outer loop, so the half-filled item is never pushed.
        if (!mesh) continue;
        item.mesh = mesh.get();  // the filter keeps it alive
        item.localToWorld = r->localToWorldMatrix();
        item.worldBounds = mesh->bounds().Transformed(item.localToWorld);
        break;
      }
      case RendererKind::SkinnedMesh: {
        const auto* s = static_cast<const SkinnedMeshRenderer*>(r);
        if (!s->sharedMesh) continue;
        item.mesh = s->sharedMesh.get();
        item.localToWorld = r->localToWorldMatrix();
        // Taken before the append, so it marks where this item's block starts. If 10 matrices are
        // present and the mesh has 4 bones, the offset is 10 and the count 4.
        item.boneOffset = static_cast<uint32_t>(out.boneMatrices.size());
        s->AppendBoneMatrices(out.boneMatrices);
        item.boneCount = static_cast<uint32_t>(out.boneMatrices.size()) - item.boneOffset;
        item.worldBounds = s->bounds();
        break;
      }
      case RendererKind::Trail:
        out.trails.push_back(static_cast<const TrailRenderer*>(r));
        continue;
    }
    out.meshes.push_back(item);
  }
  out.lights.assign(m_lights.begin(), m_lights.end());
  for (const Camera* c : m_cameras) out.cameras.push_back(c);
  // Stable, so cameras of equal depth keep the order in which they were enabled.
  std::stable_sort(out.cameras.begin(), out.cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  for (const ParticleSystem* p : m_particles)
    if (p->particleCount() > 0) out.particleSystems.push_back(p);
  for (int i = 0; i < m_decalCount; ++i) {
    // Walks the ring from the oldest mark. With the first at 95 and a capacity of 96, i = 1 wraps
    // to slot 0.
    const Decal& d = m_decals[static_cast<size_t>((m_decalFirst + i) % kDecalCapacity)];
    if (d.age < d.life) out.decals.push_back(d);
  }
}

// The indices refer to this frame's meshes and mean nothing after the next Collect.
void RenderSystem::Cull(const Camera& camera, const RenderFrame& frame, std::vector<uint32_t>& out) {
  out.clear();
  Frustum f = camera.frustum();
  for (size_t i = 0; i < frame.meshes.size(); ++i) {
    const RenderItem& item = frame.meshes[i];
    if (camera.DrawsLayer(item.layer) && f.Intersects(item.worldBounds)) out.push_back(static_cast<uint32_t>(i));
  }
}

void RenderSystem::AddDecal(Vector3 position, Vector3 normal, float size, Color color, Color glow, float life) {
  // A near-zero normal has no direction to normalise, and a mark without life or size would never
  // show.
  if (!m_simulateEffects || life <= 0.f || size <= 0.f || normal.sqrMagnitude() < 1e-8f) return;
  // When the ring is full the oldest slot is freed and reused at once. From first 0 and count 96,
  // first becomes 1 and count 95, so the new mark goes to (1 + 95) % 96 = 0.
  if (m_decalCount == kDecalCapacity) {
    m_decalFirst = (m_decalFirst + 1) % kDecalCapacity;
    --m_decalCount;
  }
  m_decals[static_cast<size_t>((m_decalFirst + m_decalCount) % kDecalCapacity)] =
      Decal{position, normal.normalized(), size, 0.f, life, color, glow};
  ++m_decalCount;
}

void RenderSystem::AfterLateUpdate() {
  // Particle systems advance even with effects off, since their timing and counts must still run;
  // the flag tells them which mode applies. Decals and trails stop at the return below.
  for (ParticleSystem* p : m_particles)
    p->Advance(p->useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime(), m_simulateEffects);
  if (!m_simulateEffects) return;
  for (int i = 0; i < m_decalCount; ++i) m_decals[static_cast<size_t>((m_decalFirst + i) % kDecalCapacity)].age += Time::deltaTime();
  // Marks age alike, so the oldest go first; a shorter-lived one behind them is just not drawn.
  while (m_decalCount > 0 && m_decals[static_cast<size_t>(m_decalFirst)].age >= m_decals[static_cast<size_t>(m_decalFirst)].life) {
    m_decalFirst = (m_decalFirst + 1) % kDecalCapacity;
    --m_decalCount;
  }
  for (Renderer* r : m_renderers)
    if (r->kind() == RendererKind::Trail) static_cast<TrailRenderer*>(r)->Record(Time::deltaTime());
}

// Last of the frame's systems: effects follow what physics and animation moved.
ENGINE_REGISTER_SYSTEM(RenderSystem, 1000);

// ---- registration ----

namespace {
// Shared by both mesh renderer kinds so that their common fields keep the same names in templates.
void RendererFields(TypeInfo& t) {
  t.Field("materials", &Renderer::m_materials)
      .Field("castShadows", &Renderer::castShadows)
      .Field("receiveShadows", &Renderer::receiveShadows);
}
}  // namespace

ENGINE_REGISTER_COMPONENT(MeshFilter) { t.Field("mesh", &MeshFilter::mesh); }

ENGINE_REGISTER_COMPONENT(MeshRenderer) { RendererFields(t); }

// bindPoses has to be registered along with bones: Awake compares the two sizes and takes a fresh
// pose from the bones when they differ.
ENGINE_REGISTER_COMPONENT(SkinnedMeshRenderer) {
  RendererFields(t);
  t.Field("mesh", &SkinnedMeshRenderer::sharedMesh)
      .Field("bones", &SkinnedMeshRenderer::bones)
      .Field("rootBone", &SkinnedMeshRenderer::rootBone)
      .Field("bindPoses", &SkinnedMeshRenderer::bindPoses);
}

ENGINE_REGISTER_COMPONENT(Light) {
  // "type" names the component in a template, so templates set the light's kind as "lightType".
  t.Field("lightType", &Light::type)
      .Field("type", &Light::type)
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spotAngle)
      .Field("shadows", &Light::shadows)
      .Field("cullingMask", &Light::cullingMask);
}

}  // namespace engine
