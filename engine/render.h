#pragma once
// Render data: what the scene shows, for the desktop renderer to draw. Nothing is drawn here.
//
//   MeshFilter + MeshRenderer   a mesh (primitive name or mesh resource) with its materials
//   SkinnedMeshRenderer         a rigidly skinned mesh whose vertices follow a list of bones
//   Light                       directional, point and spot lights
//   Camera, ParticleSystem, TrailRenderer: engine/camera.h and engine/particles.h
//
// Renderers, lights, cameras, particle systems and trails join the world's RenderSystem while
// they are enabled on an active object, so RenderSystem::Collect walks exactly what is visible,
// without searching the scene. Resource formats and what each shader does: docs/RENDER_DATA.md.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <array>
#include <vector>

#include "engine/material.h"
#include "engine/math.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/world_system.h"

namespace engine {

class Camera;
class ParticleSystem;
class TrailRenderer;

// A matrix field: 16 numbers, column by column.
template <>
struct FieldCodec<Matrix4x4> {
  static bool Read(const nlohmann::json& j, Matrix4x4& v, BuildContext&, std::string& err) {
    return ReadFloats(j, v.m, 16, 16, err);
  }
  static void Copy(Matrix4x4& d, const Matrix4x4& s, const CloneMap&) { d = s; }
};

// The full local-to-world matrix of a transform (its parents' scales included).
Matrix4x4 LocalToWorldMatrix(const Transform& t);
Matrix4x4 WorldToLocalMatrix(const Transform& t);

enum class RendererKind { Mesh = 0, SkinnedMesh = 1, Trail = 2 };

// Base of everything drawn with materials. Slot 0 is the main material; further slots draw the
// whole mesh again with their material (one pass each).
class Renderer : public Component {
 public:
  // Serialised as "materials": a list of material resource paths. Use the accessors below.
  std::vector<std::shared_ptr<Material>> m_materials;
  bool castShadows = true;
  bool receiveShadows = true;

  // Shared materials: changing one changes every renderer that uses it.
  std::shared_ptr<Material> sharedMaterial() const { return m_materials.empty() ? nullptr : m_materials[0]; }
  void setSharedMaterial(std::shared_ptr<Material> m);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return m_materials; }
  void setSharedMaterials(std::vector<std::shared_ptr<Material>> ms) { m_materials = std::move(ms); }
  // The same into the list's own storage (a fading wall switches back and forth).
  void assignSharedMaterials(std::span<const std::shared_ptr<Material>> ms) { m_materials.assign(ms.begin(), ms.end()); }

  // This renderer's own copy of its main material, made on first access (and again after a
  // material it does not own was assigned), so colour changes stay on this renderer. None when
  // the renderer has no material.
  std::shared_ptr<Material> material();
  // Assigns without copying; the next material() copies it unless this renderer made it.
  void setMaterial(std::shared_ptr<Material> m) { setSharedMaterial(std::move(m)); }
  std::vector<std::shared_ptr<Material>> materials();
  void setMaterials(std::vector<std::shared_ptr<Material>> ms) { m_materials = std::move(ms); }
  // Whether slot `slot` holds a copy made by this renderer's material()/materials().
  bool OwnsMaterial(size_t slot = 0) const;

  virtual RendererKind kind() const = 0;
  Matrix4x4 localToWorldMatrix() const { return LocalToWorldMatrix(transform()); }
  // World-space bounds (empty when there is nothing to draw).
  virtual BoundingBox bounds() const { return {}; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Material> OwnCopy(size_t slot);
  std::vector<std::shared_ptr<Material>> m_instances;  // copies this renderer made
};

class MeshFilter : public Component {
 public:
  // Serialised as "mesh": a primitive name ("Cube", "Sphere", ...) or a mesh resource path.
  std::shared_ptr<const Mesh> mesh;

  std::shared_ptr<const Mesh> sharedMesh() const { return mesh; }
  void setMesh(std::shared_ptr<const Mesh> m) { mesh = std::move(m); }
  // Primitive name or resource path; false (mesh unchanged) when neither exists.
  bool SetMesh(const std::string& nameOrPath);
};

// Draws the mesh of the MeshFilter on the same object.
class MeshRenderer : public Renderer {
 public:
  RendererKind kind() const override { return RendererKind::Mesh; }
  const MeshFilter* filter() const;
  std::shared_ptr<const Mesh> mesh() const;
  BoundingBox bounds() const override;

 private:
  mutable Ref<MeshFilter> m_filter;
};

// A mesh whose vertices follow bones. Each vertex names one bone (Mesh::boneIndices, an index
// into `bones`); a vertex with -1, or whose bone is missing, stays with the renderer. The bind
// pose (where each bone stood relative to the renderer when the mesh fitted) is taken when the
// renderer wakes, so templates place their bones in the pose the mesh was made for.
class SkinnedMeshRenderer : public Renderer {
 public:
  std::shared_ptr<const Mesh> sharedMesh;  // serialised as "mesh"
  std::vector<Ref<SceneObject>> bones;     // serialised as "bones"; sockets are found through them
  Ref<SceneObject> rootBone;               // serialised as "rootBone"
  // Per bone: renderer space to bone space in the bind pose. Serialised as "bindPoses" (16
  // numbers each, column by column); when absent it is taken from the bones as the renderer wakes.
  std::vector<Matrix4x4> bindPoses;

  RendererKind kind() const override { return RendererKind::SkinnedMesh; }
  std::shared_ptr<const Mesh> mesh() const { return sharedMesh; }
  // Takes the current pose of the bones as the bind pose (after bones were set by code).
  void RebindPose();
  // Per bone: world matrix now x inverse bind matrix, so bone i moves its vertices by
  // out[i] * vertex. Appends to `out`.
  void AppendBoneMatrices(std::vector<Matrix4x4>& out) const;
  BoundingBox bounds() const override;

  void Awake() override;

 private:
  Matrix4x4 BoneMatrix(size_t i, const Matrix4x4& rendererMatrix) const;
};

enum class LightType { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// Lights shine along their transform's forward (+z).
class Light : public Component {
 public:
  LightType type = LightType::Point;
  Color color = Color::white();
  float intensity = 1.f;
  float range = 10.f;      // point and spot
  float spotAngle = 30.f;  // full cone angle, degrees
  LightShadows shadows = LightShadows::None;
  int cullingMask = -1;  // layers lit

  Vector3 direction() const { return transform().forward(); }
  void OnEnable() override;
  void OnDisable() override;
};

// Scene-wide light settings.
struct RenderSettings {
  static inline Color ambientLight = Color(0.35f, 0.37f, 0.42f, 1.f);
  // A light from opposite the first directional light (the key), without shadows or highlights,
  // so what the key does not reach still shows its shape. Black turns it off.
  static inline Color fillLight = Color(0.2f, 0.22f, 0.27f, 1.f);
};

// One mesh to draw.
struct RenderItem {
  const Renderer* renderer = nullptr;
  const Mesh* mesh = nullptr;
  Matrix4x4 localToWorld;  // for vertices without a bone
  BoundingBox worldBounds;
  std::span<const std::shared_ptr<Material>> materials;
  int layer = 0;
  // Skinned meshes: bone i of this item is RenderFrame::boneMatrices[boneOffset + i].
  uint32_t boneOffset = 0;
  uint32_t boneCount = 0;
};

// A frame's worth of render data; reuse one between frames to keep its memory.
// A mark a hit leaves on a surface (a scorch, a bullet hole): a square lying on the plane through
// `position` across `normal`, faded out over the end of its life.
struct Decal {
  Vector3 position;
  Vector3 normal;
  float size = 0.f;  // edge, metres
  float age = 0.f;
  float life = 0.f;
  Color color;       // alpha blended; fades with age
  Color glow;        // added on top while it is fresh (a hot core), gone in the first second
};

struct RenderFrame {
  std::vector<RenderItem> meshes;
  std::vector<Matrix4x4> boneMatrices;
  std::vector<const Light*> lights;
  std::vector<const Camera*> cameras;  // in drawing order (rising depth)
  std::vector<const ParticleSystem*> particleSystems;  // with live particles
  std::vector<const TrailRenderer*> trails;
  std::vector<Decal> decals;  // live ones, oldest first
  void Clear();
};

class RenderSystem : public WorldSystem {
 public:
  // Everything enabled on an active object, in the order it was enabled (cameras by depth).
  // Renderers without a mesh are left out. Cheap: walks the registered lists only.
  void Collect(RenderFrame& out) const;
  // Indices into frame.meshes of the items `camera` draws: its culling mask and its frustum.
  static void Cull(const Camera& camera, const RenderFrame& frame, std::vector<uint32_t>& out);

  const std::vector<Renderer*>& renderers() const { return m_renderers; }
  const std::vector<Light*>& lights() const { return m_lights; }
  const std::vector<Camera*>& cameras() const { return m_cameras; }
  const std::vector<ParticleSystem*>& particleSystems() const { return m_particles; }

  // Particles and trails keep their own positions only when this is on (the desktop turns it on);
  // headless runs keep just the timing and counts, which is all game logic reads.
  bool simulateEffects() const { return m_simulateEffects; }
  void setSimulateEffects(bool on) { m_simulateEffects = on; }
  // Something draws this world (the desktop's window, screenshot tests). Work that only decides
  // where things are drawn, such as keeping floating HUD pieces off the fixed panels, is left out
  // of a world that nothing draws; nothing that game logic reads may depend on it.
  bool drawn() const { return m_drawn; }
  void setDrawn(bool on) { m_drawn = on; }

  // Advances particle systems and records trail points, after everything else has moved.
  void AfterLateUpdate() override;

  // Leaves a mark where a hit landed. Only where effects are simulated (nothing headless); the
  // oldest mark gives way once kDecalCapacity are on show, so a long fight allocates nothing.
  static constexpr int kDecalCapacity = 96;
  void AddDecal(Vector3 position, Vector3 normal, float size, Color color, Color glow, float life);
  int decalCount() const { return m_decalCount; }

  // Registration (the components' OnEnable/OnDisable).
  void Add(Renderer* r);
  void Remove(Renderer* r);
  void Add(Light* l);
  void Remove(Light* l);
  void Add(Camera* c);
  void Remove(Camera* c);
  void Add(ParticleSystem* p);
  void Remove(ParticleSystem* p);

  // The world's render system (none when there is no world).
  static RenderSystem* Current();

 private:
  std::vector<Renderer*> m_renderers;
  std::vector<Light*> m_lights;
  std::vector<Camera*> m_cameras;
  std::vector<ParticleSystem*> m_particles;
  std::array<Decal, kDecalCapacity> m_decals{};
  int m_decalFirst = 0;  // oldest
  int m_decalCount = 0;
  bool m_simulateEffects = false;
  bool m_drawn = false;
};

}  // namespace engine
