#pragma once
// Draws the world's render data with OpenGL 3.3: every camera in depth order (cameras with a
// target texture first, so the screen can show what they drew), the meshes each camera keeps
// after culling, grouped by shader, texture and mesh into instanced draws; skinned meshes read
// their bone matrices from a buffer texture in the vertex shader. One directional light casts a
// shadow map fitted to the main camera's near view. Particles and trails are camera-facing
// quads and strips. What each built-in shader does is docs/RENDER_DATA.md's table.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/desktop/gl.h"
#include "engine/desktop/gl_util.h"
#include "engine/math.h"
#include "engine/particles.h"
#include "engine/render.h"

namespace engine {

class Camera;
class Material;
class Mesh;
class Shader;

struct SceneRenderStats {
  int cameras = 0;
  int items = 0;      // mesh items drawn (after culling), all cameras
  int drawCalls = 0;  // including the shadow pass
  int instances = 0;
  int shadowCasters = 0;
  int64_t triangles = 0;  // camera passes
  int64_t shadowTriangles = 0;
  int particles = 0;
  int trails = 0;
  int decals = 0;
};

struct SceneRendererOptions {
  int shadowMapSize = 768;
  float shadowDistance = 35.f;  // metres of the main camera's view that receive shadows
  bool softShadows = false;     // four filtered lookups per pixel instead of one
};

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Needs a current GL context. False (logged) when a shader does not build.
  bool Init(TextureCache* textures, const SceneRendererOptions& options = {});
  void Shutdown();

  // Draws every camera of the frame. Screen cameras draw into the default framebuffer of the
  // given size; without any camera the screen is cleared to a dark grey. The shadows are the ones
  // PrepareShadows drew after the last frame, or drawn now when it was not called.
  void Render(const RenderFrame& frame, int screenWidth, int screenHeight);
  // Draws the shadow map the next Render uses, from this frame's scene. Called once everything
  // else of the frame is drawn, the light's pass overlaps with the rasterising of the frame (the
  // shadows trail the scene by one frame).
  void PrepareShadows(const RenderFrame& frame);

  const SceneRenderStats& stats() const { return m_stats; }
  // The view-projection of the main camera as last drawn (world-space canvases use it).
  const Matrix4x4& mainViewProjection() const { return m_mainViewProj; }
  bool hasMainCamera() const { return m_hasMain; }

 private:
  enum class Kind : uint8_t { Standard, Dissolve, Highlight, Additive, Tinted, Unlit, UiDefault, Count };

  // Meshes with at most this many vertices are drawn merged, moved into the world on the CPU.
  static constexpr size_t kMergeMaxVertices = 1200;
  struct Geometry {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    std::vector<float> cpuVertices;  // small meshes: the uploaded vertices (9 floats each) and indices
    std::vector<uint32_t> cpuIndices;
  };
  // A mesh on the GPU with up to three coarser versions for when it is small on screen.
  static constexpr int kLods = 4;
  struct GpuMesh {
    Geometry lods[kLods];
    int lodCount = 1;  // versions that differ enough from the one before to be worth keeping
    Geometry shadow;   // what the light's pass draws: the outline is enough
    bool ownShadow = false;
    // What the cache entry was made from: a new mesh at a freed mesh's address differs here.
    const void* vertexData = nullptr;
    size_t vertexCount = 0, indexCountSource = 0;
    int64_t lastUsed = 0;
    int lodLevel[kLods] = {0, 1, 2, 3};  // which level each kept version stands for
    // The finest kept version at or below level i.
    const Geometry& lod(int i) const {
      int k = 0;
      while (k + 1 < lodCount && lodLevel[k + 1] <= i) ++k;
      return lods[k];
    }
  };

  struct Instance {
    float model[16];
    float c0[4], c1[4], c2[4], p[4];
    float x[4];  // bone offset, bone count, receives shadows, layer
  };

  struct DrawEntry {
    uint32_t item = 0;
    int lod = 0;
    const Material* material = nullptr;
    Kind kind = Kind::Standard;
    GLuint texture = 0;
    bool mirrored = false;
    int queue = 2000;
    float distance = 0.f;
  };

  struct Batch {
    const Geometry* mesh = nullptr;
    Kind kind = Kind::Standard;
    GLuint texture = 0;
    bool mirrored = false;
    bool skinned = false;
    bool large = false;  // much of the view: material and position as varyings
    size_t first = 0;  // into m_instances
    size_t count = 0;
  };

  struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
  };

  struct EffectVertex {
    float pos[3];
    float uv[2];
    float color[4];
  };

  GpuMesh* MeshFor(const Mesh* mesh);
  static void Upload(Geometry& g, const std::vector<float>& vertices, const std::vector<uint32_t>& indices);
  static void Release(GpuMesh& g);
  // 0 when the item fills much of the view, then coarser as it shrinks on screen.
  static int LodFor(const RenderItem& item, const Camera& cam);
  Kind KindOf(const Shader* shader) const;
  void FillInstance(Instance& out, const RenderItem& item, const Material* m, Kind kind) const;
  void UploadBones(const RenderFrame& frame);
  void SetupLights(const RenderFrame& frame, const Camera& cam);
  void RenderShadowMap(const RenderFrame& frame, const Camera& mainCamera, int target);
  void RenderCamera(const RenderFrame& frame, const Camera& cam, int screenWidth, int screenHeight);
  void DrawSky(const Camera& cam);
  static Color HorizonColor(const Camera& cam);
  void DrawMeshes(const RenderFrame& frame, const Camera& cam, const Matrix4x4& viewProj, bool transparent);
  void DrawBatches(const std::vector<Batch>& batches, const Matrix4x4& viewProj, Vector3 camPos, bool shadowPass);
  GlProgram* ProgramFor(Kind kind, int dirs, int points, bool shadows, bool textured, bool masks, bool skinned,
                        bool merged, bool perVertex);
  bool BindProgram(Kind kind, bool textured, bool skinned, bool merged, bool perVertex, const Matrix4x4& viewProj,
                   Vector3 camPos);
  void AppendMerged(const Geometry& g, const Instance& inst, uint32_t instance, bool mirrored, bool shadowPass);
  void SetBlend(Kind kind);
  void DrawEffects(const RenderFrame& frame, const Camera& cam, const Matrix4x4& viewProj);
  void AppendParticles(const std::vector<ParticleState>& particles, float velocityStretch, Vector3 camPos,
                       Vector3 forward, Vector3 right, Vector3 up, std::vector<EffectVertex>& out);
  void AppendTrail(const TrailRenderer& trail, Vector3 camPos, std::vector<EffectVertex>& out);
  static void AppendQuad(Vector3 centre, Vector3 across, Vector3 along, const Color& color,
                         std::vector<EffectVertex>& out);
  // The mark itself (alpha blended) or its fresh hot core (added).
  static void AppendDecal(const Decal& d, bool glow, std::vector<EffectVertex>& out);
  Target& TargetFor(const Camera& cam);
  void EvictMeshes();

  TextureCache* m_textures = nullptr;
  SceneRendererOptions m_options;
  bool m_ready = false;
  int64_t m_frame = 0;

  // Built on first use, per kind and light set-up.
  std::unordered_map<uint32_t, std::unique_ptr<GlProgram>> m_programs;
  GlProgram m_shadowProgram, m_shadowMergedProgram, m_skyProgram, m_effectProgram;
  GLuint m_mergedVao = 0, m_mergedVbo = 0, m_mergedIbo = 0;
  size_t m_mergedVertexCapacity = 0, m_mergedIndexCapacity = 0;
  std::vector<float> m_mergedVertices;
  std::vector<uint32_t> m_mergedIndices;
  const RenderFrame* m_currentFrame = nullptr;
  std::unordered_map<const Mesh*, GpuMesh> m_meshes;
  std::unordered_map<const Shader*, Kind> m_kinds;
  std::shared_ptr<Material> m_defaultMaterial;

  GLuint m_instanceBuffer = 0, m_instanceTexture = 0;
  GlProgram* m_bound = nullptr;  // the mesh program in use
  float m_viewport[4] = {0, 0, 1, 1};
  float m_fog[4] = {0, 0, 0, 0};  // the camera being drawn: haze colour, density
  Matrix4x4 m_invViewProj;
  size_t m_instanceCapacity = 0;
  GLuint m_boneBuffer = 0, m_boneTexture = 0;
  size_t m_boneCapacity = 0;
  struct ShadowMap {
    GLuint fbo = 0, texture = 0;
    bool on = false;  // holds a light's shadows
    Matrix4x4 viewProj;
    float texel = 0.f;
  };
  ShadowMap m_shadowMaps[2];
  int m_shadowRead = 0;         // the map the cameras sample
  bool m_shadowPending = false;  // the other map was drawn for the next frame
  int m_shadowLight = -1;
  GLuint m_emptyVao = 0;
  GLuint m_effectVao = 0, m_effectVbo = 0;
  size_t m_effectCapacity = 0;

  std::unordered_map<std::string, Target> m_targets;

  // Per pass scratch, kept to reuse memory.
  std::vector<uint32_t> m_visible;
  std::vector<DrawEntry> m_entries;
  std::vector<Instance> m_instances;
  std::vector<Batch> m_batches;
  std::vector<EffectVertex> m_effectVertices;
  std::vector<ParticleState> m_particleScratch;
  // Effects gathered per (blend, texture); the lists stay, emptied, so their memory is reused.
  struct EffectGroup {
    Kind kind;
    GLuint texture;
    std::vector<EffectVertex> vertices;
  };
  std::vector<EffectGroup> m_effectGroups;
  struct EffectDraw {
    Kind kind;
    GLuint texture;
    size_t first, count;
  };
  std::vector<EffectDraw> m_effectDraws;
  struct TrailPoint {
    Vector3 position;
    float t;  // 0 newest .. 1 oldest
  };
  std::vector<TrailPoint> m_trailPoints;
  std::vector<EffectVertex> m_trailStrip;

  struct Lights {
    int dirCount = 0;
    float dirToLight[4][3];
    float dirColor[4][3];
    int dirMask[4];
    int pointCount = 0;
    float pointPos[8][4];
    float pointColor[8][3];
    float pointSpot[8][4];
    int pointMask[8];
    float ambient[3];
    float fillDir[3];  // towards the fill: opposite the key light
    float fillColor[3];
    bool masks = false;  // some light leaves layers out
  } m_lights;
  // The lights each frame shades with: the first directional lights, and the point and spot
  // lights nearest the camera.
  static constexpr int kMaxDirLights = 2;
  static constexpr int kMaxPointLights = 4;

  Matrix4x4 m_mainViewProj;
  bool m_hasMain = false;
  SceneRenderStats m_stats;
};

}  // namespace engine
