/*
 * Draws a frame with OpenGL: a depth pass from the shadow-casting light, then for each camera the
 * opaque meshes, the sky if it has one, the blended meshes and the effect quads. Visible items
 * become sorted entries, then batches over one shared instance array, which DrawBatches uploads
 * and draws either instanced or merged on the CPU. Programs, mesh buffers and camera targets are
 * made on first use and kept in maps. Nothing is drawn until Init has succeeded. PrepareShadows,
 * called after Render, fills the spare shadow map, and the next Render swaps to it.
 */
#include "engine/desktop/scene_renderer.h"

#include "engine/desktop/mesh_lod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/particles.h"

namespace engine {

namespace {

// ---- shaders ----

// The programs share one source; defines pick what a kind needs, as every varying costs a
// software rasteriser time per triangle: KIND (0 standard, 1 dissolve, 2 highlight, 3 additive,
// 4 tinted, 5 unlit, 6 UI), SKINNED, TEXTURED, SHADOWS and the light counts.
const char* kMeshCommon = R"(
#define LIT (KIND <= 1)
#define USES_WORLD (KIND <= 2)
#define USES_C1 (KIND <= 2)
#define USES_C2 (KIND <= 1)
#define USES_P (KIND <= 2)
)";

// Has no #version line of its own, as ProgramFor puts that and the defines in front. Attribute
// locations are a contract with the C++ side: 0 to 3 come from the nine floats per vertex that
// Interleave writes, 4 to 12 from the instance buffer as DrawBatches points them. In a MERGED
// build the instance attributes are not read, and location 3 carries an index into the instance
// buffer instead of a bone.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aBone;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iC0;
layout(location = 9) in vec4 iC1;
layout(location = 10) in vec4 iC2;
layout(location = 11) in vec4 iP;
layout(location = 12) in vec4 iX;
uniform mat4 uViewProj;
uniform samplerBuffer uBones;
uniform int uInstanceBase;
uniform mat4 uShadowViewProj;
uniform float uShadowNormalOffset;
// Two ways to hand the fragment shader its material and world position. Items large on screen
// (PER_VERTEX) pass them as varyings: few triangles, many pixels. Small ones pass only the
// instance, and each pixel reads the material from the instance buffer and finds its world
// position from the depth: every varying costs the rasteriser per triangle.
#if USES_WORLD
out vec3 vNormal;
#endif
#if PER_VERTEX
#if USES_WORLD
out vec3 fWorld;
#endif
#if SHADOWS
out vec4 fShadow;
#endif
flat out vec4 fC0;
flat out vec4 fC1;
flat out vec4 fC2;
flat out vec4 fP;
flat out vec2 fX;
#endif
#if TEXTURED
out vec2 vUv;
#endif
#if KIND == 1
out vec3 vObject;
#endif
flat out int vInst;
mat4 Bone(int i) {
  int b = i * 4;
  return mat4(texelFetch(uBones, b), texelFetch(uBones, b + 1), texelFetch(uBones, b + 2), texelFetch(uBones, b + 3));
}
void main() {
#if MERGED
  // Moved into the world on the CPU: many small meshes in one draw; the bone slot holds the instance.
  vec4 world = vec4(aPos, 1.0);
#if USES_WORLD
  vNormal = aNormal;
#endif
  vInst = int(aBone + 0.5);
#else
  mat4 m = mat4(iM0, iM1, iM2, iM3);
#if SKINNED
  int bone = int(floor(aBone + 0.5));
  if (bone >= 0 && bone < int(iX.y + 0.5)) m = Bone(int(iX.x + 0.5) + bone);
#endif
  vec4 world = m * vec4(aPos, 1.0);
  vInst = uInstanceBase + gl_InstanceID;
#if USES_WORLD
  mat3 a = mat3(m);
  // The cofactor matrix is the inverse transpose up to the determinant, which flips mirrored normals.
  mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
  float det = dot(a[0], cross(a[1], a[2]));
  vNormal = cof * aNormal * (det < 0.0 ? -1.0 : 1.0);
#endif
#endif
#if TEXTURED
  vUv = aUv;
#endif
#if KIND == 1
  vObject = aPos;  // dissolving parts are never merged: the noise stays on the part
#endif
#if PER_VERTEX
#if USES_WORLD
  fWorld = world.xyz;
#endif
#if SHADOWS
  // Pushed out along the normal by about a shadow texel, so lit faces do not shadow themselves.
  fShadow = uShadowViewProj * vec4(world.xyz + normalize(vNormal) * uShadowNormalOffset, 1.0);
#endif
  fC0 = iC0;
  fC1 = iC1;
  fC2 = iC2;
  fP = iP;
  fX = iX.zw;
#endif
  gl_Position = uViewProj * world;
}
)";

// Each program is built for a number of directional and point lights, with or without the
// shadow map and a texture: fixed counts unroll, and a software rasteriser pays for every
// instruction of every pixel.
const char* kLighting = R"(
uniform sampler2D uTex;
uniform sampler2DShadow uShadowMap;
uniform vec3 uAmbient;
uniform vec3 uFillDir;
uniform vec3 uFillColor;
uniform vec3 uCamPos;
uniform vec3 uDirToLight[4];
uniform vec3 uDirColor[4];
uniform int uDirMask[4];
uniform vec4 uPointPos[8];
uniform vec3 uPointColor[8];
uniform vec4 uPointSpot[8];
uniform int uPointMask[8];
uniform samplerBuffer uInstances;
uniform mat4 uInvViewProj;
uniform vec4 uViewport;
uniform mat4 uShadowViewProj;
uniform float uShadowNormalOffset;
uniform vec4 uFog;  // horizon colour, density
#if USES_WORLD
in vec3 vNormal;
vec3 vWorld;
#endif
#if TEXTURED
in vec2 vUv;
#endif
#if KIND == 1
in vec3 vObject;
#endif
flat in int vInst;
#if PER_VERTEX
#if USES_WORLD
in vec3 fWorld;
#endif
#if SHADOWS
in vec4 fShadow;
#endif
flat in vec4 fC0;
flat in vec4 fC1;
flat in vec4 fC2;
flat in vec4 fP;
flat in vec2 fX;
#endif
vec4 vC0;
vec4 vC1;
vec4 vC2;
vec4 vP;
vec2 vX;  // receives shadows, layer
vec4 vShadow;

// Each instance's material values, and where the pixel is in the world (from its depth).
void Prepare() {
#if PER_VERTEX
  vC0 = fC0;
  vC1 = fC1;
  vC2 = fC2;
  vP = fP;
  vX = fX;
#if USES_WORLD
  vWorld = fWorld;
#endif
#if SHADOWS
  vShadow = fShadow;
#endif
#else
  int b = vInst * 9;
  vC0 = texelFetch(uInstances, b + 4);
#if USES_C1
  vC1 = texelFetch(uInstances, b + 5);
#endif
#if USES_C2
  vC2 = texelFetch(uInstances, b + 6);
#endif
#if USES_P
  vP = texelFetch(uInstances, b + 7);
#endif
#if LIT
  vX = texelFetch(uInstances, b + 8).zw;
#endif
#if USES_WORLD
  vec4 ndc = vec4((gl_FragCoord.xy - uViewport.xy) / uViewport.zw * 2.0 - 1.0, gl_FragCoord.z * 2.0 - 1.0, 1.0);
  vec4 w = uInvViewProj * ndc;
  vWorld = w.xyz / w.w;
#endif
#if SHADOWS
  // Pushed out along the normal by about a shadow texel, so lit faces do not shadow themselves.
  vShadow = uShadowViewProj * vec4(vWorld + normalize(vNormal) * uShadowNormalOffset, 1.0);
#endif
#endif
}
out vec4 fragColor;

vec4 MainTex() {
#if TEXTURED
  return texture(uTex, vUv);
#else
  return vec4(1.0);
#endif
}

#if LIT
float LightOn(int mask) {
#if LIGHT_MASKS
  return float((mask >> int(vX.y + 0.5)) & 1);
#else
  return 1.0;
#endif
}

float ShadowFactor() {
#if SHADOWS
  vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
#if SOFT_SHADOWS
  vec2 t = 1.0 / vec2(textureSize(uShadowMap, 0));
  float s = texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * t, p.z));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.75, -0.75) * t, p.z));
  s += texture(uShadowMap, vec3(p.xy + vec2(-0.75, 0.75) * t, p.z));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.75, 0.75) * t, p.z));
  s *= 0.25;
#else
  // One lookup: the depth comparison filtered over the four nearest texels.
  float s = texture(uShadowMap, p);
#endif
  // Outside the map, or on a renderer that does not receive shadows, nothing is shadowed.
  bool inside = all(greaterThan(p, vec3(0.0))) && all(lessThan(p, vec3(1.0)));
  return inside && vX.x > 0.5 ? 0.1 + 0.9 * s : 1.0;
#else
  return 1.0;
#endif
}

vec3 Lit(vec3 albedo, float gloss, float metallic, vec3 n) {
  vec3 v = normalize(uCamPos - vWorld);
  vec3 diffuse = albedo * (1.0 - 0.6 * metallic);
  vec3 specular = mix(vec3(0.04), albedo, metallic);
  float shininess = exp2(1.0 + gloss * 9.0);
  float norm = (shininess + 8.0) / 25.0 * gloss;
  // Ambient from above reads brighter than from below; metal picks up some of it as reflection.
  vec3 sum = uAmbient * (diffuse * (0.8 + 0.2 * n.y) + specular * metallic * 0.6);
  // A fill from the side away from the key light, wrapped so it fades out round the object
  // instead of ending at a line: sides the key does not reach show their shape, not a flat grey.
  // Faces turned to the key get none of it.
  float fill = dot(n, uFillDir) * 0.5 + 0.5;
  sum += uFillColor * diffuse * (fill * fill);
#if DIR_LIGHTS > 0
  for (int i = 0; i < DIR_LIGHTS; ++i) {
    vec3 l = uDirToLight[i];
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float specAmount = pow(max(dot(n, h), 0.0), shininess) * norm;
    float sh = i == 0 ? ShadowFactor() : 1.0;  // the shadow caster comes first
    sum += uDirColor[i] * (LightOn(uDirMask[i]) * sh * ndl) * (diffuse + specular * specAmount);
  }
#endif
#if POINT_LIGHTS > 0
  for (int i = 0; i < POINT_LIGHTS; ++i) {
    vec3 d = uPointPos[i].xyz - vWorld;
    float dist = length(d);
    vec3 l = d / max(dist, 1e-4);
    float r = min(dist / uPointPos[i].w, 1.0);
    float att = (1.0 - r * r) * (1.0 - r * r) / (1.0 + 8.0 * r * r);
    float cone = dot(-l, uPointSpot[i].xyz);
    att *= uPointSpot[i].w > -1.5 ? smoothstep(uPointSpot[i].w, mix(uPointSpot[i].w, 1.0, 0.2), cone) : 1.0;
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float specAmount = pow(max(dot(n, h), 0.0), shininess) * norm;
    sum += uPointColor[i] * (LightOn(uPointMask[i]) * att * ndl) * (diffuse + specular * specAmount);
  }
#endif
  return sum;
}
#endif

#if USES_WORLD
// The first 12 m stay clear, so the fight around the player never hazes.
vec3 Fogged(vec3 c) {
  float d = max(length(vWorld - uCamPos) - 12.0, 0.0);
  return mix(c, uFog.rgb, 1.0 - exp(-uFog.w * d));
}
#endif
)";


// The texture's alpha marks what takes the parts colour (painted panels, not seams or bare metal).
const char* kStandardFragment = R"(
void main() {
  Prepare();
  vec4 tex = MainTex();
  vec3 albedo = tex.rgb * vC0.rgb * mix(vec3(1.0), vC2.rgb, tex.a);
  vec3 n = normalize(vNormal);
  fragColor = vec4(Fogged(Lit(albedo, vP.x, vP.y, n) + vC1.rgb), 1.0);
}
)";

// A fixed value noise over the object-space position: the same part always breaks up the same way.
const char* kDissolveFragment = R"(
float Hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.71, 0.113, 0.419));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float Noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(Hash(i), Hash(i + vec3(1, 0, 0)), f.x), mix(Hash(i + vec3(0, 1, 0)), Hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(Hash(i + vec3(0, 0, 1)), Hash(i + vec3(1, 0, 1)), f.x), mix(Hash(i + vec3(0, 1, 1)), Hash(i + vec3(1, 1, 1)), f.x), f.y),
             f.z);
}
void main() {
  Prepare();
  float progress = vP.z;
  float edge = vP.w;
  float nz = clamp((Noise(vObject * 3.1) * 0.65 + Noise(vObject * 7.3) * 0.35 - 0.2) / 0.6, 0.0, 1.0);
  if (progress <= 0.0 || nz > progress) discard;
  vec3 albedo = MainTex().rgb * vC0.rgb;
  vec3 n = normalize(vNormal);
  vec3 c = Lit(albedo, vP.x, vP.y, n) + vC2.rgb;
  if (progress < 1.0) {
    // Scorched just inside the glowing rim, and the rim hottest right at the cut.
    c *= 1.0 - 0.75 * smoothstep(progress - edge * 4.0, progress - edge, nz);
    if (nz > progress - edge) {
      float heat = (nz - (progress - edge)) / max(edge, 1e-4);
      c = min(vC1.rgb * (1.0 + 1.5 * heat * heat), vec3(1.0));
    }
  }
  fragColor = vec4(c, 1.0);
}
)";

// The rim is (1 - n.v) raised to the power in vP.x: zero where the surface faces the camera, one
// at the outline. With power 2 and n.v = 0.5 it is 0.25. The floor of 0.01 on the power matters
// because GLSL leaves pow(0, 0) undefined. The rim also adds to alpha, so an outline can show on a
// base colour that is fully transparent.
const char* kHighlightFragment = R"(
void main() {
  Prepare();
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uCamPos - vWorld);
  float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), max(vP.x, 0.01));
  vec4 base = MainTex() * vC0;
  fragColor = vec4(base.rgb + vC1.rgb * rim, clamp(base.a + rim * vC1.a, 0.0, 1.0));
}
)";

// The factor of two makes a tint of 0.5 neutral, so tints above it brighten the texture.
// DrawEffects doubles the tint on the CPU for the same reason, and the two have to agree for a
// material to look alike on a mesh and on a particle.
const char* kEffectFragment = R"(
void main() {
  Prepare();
  fragColor = MainTex() * 2.0 * vC0;
}
)";

// Alpha is forced to one because SetBlend draws this kind with blending off; what the texture
// holds in alpha has no effect here.
const char* kUnlitFragment = R"(
void main() {
  Prepare();
  vec4 c = MainTex() * vC0;
  fragColor = vec4(c.rgb, 1.0);
}
)";

// Unlike the unlit kind this one keeps its alpha, which SetBlend's source-alpha blending then
// uses.
const char* kUiFragment = R"(
void main() {
  Prepare();
  fragColor = MainTex() * vC0;
}
)";

// One program serves rigid and skinned casters: a rigid item has a bone count of 0 in iX.y, so the
// test fails and the instance matrix stays. With iX = (12, 5) and bone 3 the matrix is number 15,
// read from texels 60 to 63. The locations match those of the mesh shader, so the same vertex
// arrays can be drawn.
const char* kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in float aBone;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 12) in vec4 iX;
uniform mat4 uViewProj;
uniform samplerBuffer uBones;
mat4 Bone(int i) {
  int b = i * 4;
  return mat4(texelFetch(uBones, b), texelFetch(uBones, b + 1), texelFetch(uBones, b + 2), texelFetch(uBones, b + 3));
}
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  int bone = int(floor(aBone + 0.5));
  if (bone >= 0 && bone < int(iX.y + 0.5)) m = Bone(int(iX.x + 0.5) + bone);
  gl_Position = uViewProj * (m * vec4(aPos, 1.0));
}
)";

// AppendMerged has already applied the model or bone matrix, so only the light's view-projection
// is left to do.
const char* kShadowMergedVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
void main() {
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Writes no colour: the shadow framebuffers have a depth attachment alone, and depth is written
// without any help from the fragment shader.
const char* kShadowFragment = R"(#version 330 core
void main() {}
)";

// A gradient sky from the view ray of each pixel.
const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = b.xyz / b.w - a.xyz / a.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Exponents below one make the gradient leave the horizon colour quickly: at d.y = 0.1 the upper
// half is already 0.1^0.6, about 0.25, of the way to the zenith. The sun is a sum of two lobes. At
// a cosine of 0.99 the tight one has dropped to about 0.002 while the wide one is still at 0.92,
// which gives a small disc in a broad glow.
const char* kSkyFragment = R"(#version 330 core
in vec3 vDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
  vec3 d = normalize(vDir);
  vec3 c = d.y >= 0.0 ? mix(uHorizon, uZenith, pow(d.y, 0.6)) : mix(uHorizon, uGround, pow(-d.y, 0.4));
  float sun = max(dot(d, uSunDir), 0.0);
  c += uSunColor * (pow(sun, 600.0) * 2.0 + pow(sun, 8.0) * 0.15);
  fragColor = vec4(c, 1.0);
}
)";

// Each sampler keeps a unit to itself, since GL refuses a draw in which samplers of different
// types share one. The code that binds to the other units switches back to unit 0 afterwards, so a
// plain glBindTexture elsewhere lands on the main unit and leaves the shadow map, bones and
// instances in place.
constexpr GLuint kTexUnitMain = 0;
constexpr GLuint kTexUnitShadow = 1;
constexpr GLuint kTexUnitBones = 2;
constexpr GLuint kTexUnitInstances = 3;

void Copy4(float* out, Color c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// Multiplies alpha as well, so a half transparent tint also halves the opacity of what it colours.
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The one place that divides opaque from blended: queue 2499 is opaque, 2500 is blended.
// DrawMeshes tests it in both of its passes, so each material slot falls into exactly one of them,
// and blended items are left out of the shadow map.
bool Transparent(int queue) { return queue >= 2500; }

}  // namespace

// Deletes GL objects if Init had succeeded, so the context must still be current when the renderer
// is destroyed.
SceneRenderer::~SceneRenderer() { Shutdown(); }

// Needs a current OpenGL context. The texture cache is kept as a plain pointer and not owned, so
// it has to outlive its use here. Any shader that does not build makes this return false with
// m_ready still unset, and Render then does nothing.
bool SceneRenderer::Init(TextureCache* textures, const SceneRendererOptions& options) {
  // Lets Init be called again, for instance with other options: what an earlier successful call
  // made is given back before the handles are overwritten.
  Shutdown();
  m_textures = textures;
  // The soft shadow option is written into the shader source but is not part of the key in
  // ProgramFor. Programs built under earlier options would therefore be found and reused if they
  // stayed in the map.
  m_programs.clear();
  // Has to come before the first ProgramFor call, which reads softShadows from it.
  m_options = options;
  // One program to check the shaders build at all; the others follow on first use.
  if (!ProgramFor(Kind::Standard, 1, 0, false, false, false, false, false, false)) return false;
  if (!m_shadowProgram.Build("shadow", kShadowVertex, kShadowFragment)) return false;
  if (!m_shadowMergedProgram.Build("shadow", kShadowMergedVertex, kShadowFragment)) return false;
  glGenVertexArrays(1, &m_mergedVao);
  glGenBuffers(1, &m_mergedVbo);
  glGenBuffers(1, &m_mergedIbo);
  // The vertex array remembers the index buffer bound while it is current, and each attribute
  // pointer remembers the array buffer. DrawBatches relies on this when it uploads indices after
  // binding nothing but this vertex array.
  glBindVertexArray(m_mergedVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_mergedVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_mergedIbo);
  // Same nine floats per vertex as Upload uses: position at 0, normal at 3, texture coordinate at
  // 6 and the bone slot at 8. The instance attributes 4 to 12 stay off, because merged vertices
  // find their instance through the bone slot.
  for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(0));
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(8 * sizeof(float)));
  glBindVertexArray(0);
  if (!m_skyProgram.Build("sky", kSkyVertex, kSkyFragment)) return false;
  if (!m_effectProgram.Build("effect", kTintedTextureVertex, kTintedTextureFragment)) return false;

  // A shader name that is not found is passed over; materials whose shader has no entry are then
  // drawn as Standard by KindOf.
  auto kindOf = [&](const char* name, Kind k) {
    if (const Shader* s = Shader::Find(name)) m_kinds[s] = k;
  };
  kindOf("Standard", Kind::Standard);
  kindOf("Kestrix/DissolveEdge", Kind::Dissolve);
  kindOf("Kestrix/Highlight", Kind::Highlight);
  kindOf("Effects/Additive", Kind::Additive);
  kindOf("Effects/Tinted", Kind::Tinted);
  kindOf("Unlit/Color", Kind::Unlit);
  kindOf("UI/Default", Kind::UiDefault);
  // Stands in for a missing material in DrawMeshes and RenderShadowMap, which is why neither
  // checks its material pointer for null.
  m_defaultMaterial = std::make_shared<Material>(Shader::Find("Standard"));

  // One buffer is seen two ways: as per-instance vertex attributes in instanced draws, and through
  // the buffer texture by fragment shaders that look their material up by instance number.
  glGenBuffers(1, &m_instanceBuffer);
  glBindBuffer(GL_TEXTURE_BUFFER, m_instanceBuffer);
  glBufferData(GL_TEXTURE_BUFFER, sizeof(Instance), nullptr, GL_STREAM_DRAW);
  m_instanceCapacity = sizeof(Instance);
  glGenTextures(1, &m_instanceTexture);
  glBindTexture(GL_TEXTURE_BUFFER, m_instanceTexture);
  // Links the texture to the buffer object and not to its present storage, so DrawBatches can
  // reallocate the buffer without attaching it again. A texel is four floats, and the shaders step
  // nine texels per instance: four for the matrix, then c0, c1, c2, p and x. A change to Instance
  // has to be matched by those numbers.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, m_instanceBuffer);
  glGenBuffers(1, &m_boneBuffer);
  glGenTextures(1, &m_boneTexture);
  glBindBuffer(GL_TEXTURE_BUFFER, m_boneBuffer);
  glBufferData(GL_TEXTURE_BUFFER, sizeof(Matrix4x4), nullptr, GL_DYNAMIC_DRAW);
  // Counted in matrices, whereas m_instanceCapacity is counted in bytes.
  m_boneCapacity = 1;
  glBindTexture(GL_TEXTURE_BUFFER, m_boneTexture);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, m_boneBuffer);

  // Two shadow maps: one is read while the next frame's is drawn, so the light's pass overlaps
  // with the rasterising of the frame. Always bound, so lit shaders sample a depth texture.
  int sm = std::max(256, m_options.shadowMapSize);
  // Both maps have to be complete, since the two swap roles from frame to frame.
  bool complete = true;
  for (ShadowMap& map : m_shadowMaps) {
    glGenTextures(1, &map.texture);
    glBindTexture(GL_TEXTURE_2D, map.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, sm, sm, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The shaders read this through a sampler2DShadow, which is defined only with comparison
    // switched on. With the LEQUAL function below a lookup gives 1 where the pixel is no farther
    // from the light than the stored depth, so 1 means lit and 0 shadowed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &map.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture, 0);
    // There is no colour attachment. Left at its default, the draw buffer would name one that is
    // absent, which can make the framebuffer incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) LogWarning("[SceneRenderer::Init] the shadow map framebuffer is incomplete; no shadows");
  // Keeps the size really used, so an option of 100 is stored as 256. Zero switches shadows off:
  // RenderShadowMap returns early on it and leaves the map's on flag false.
  m_options.shadowMapSize = complete ? sm : 0;

  // The core profile wants some vertex array bound for any draw, even for the sky triangle, whose
  // corners come from gl_VertexID alone.
  glGenVertexArrays(1, &m_emptyVao);
  glGenVertexArrays(1, &m_effectVao);
  glGenBuffers(1, &m_effectVbo);
  glBindVertexArray(m_effectVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_effectVbo);
  glEnableVertexAttribArray(0);
  // Offsets are taken from the struct, so fields of EffectVertex may move; what is fixed is that
  // position, texture coordinate and colour go to locations 0, 1 and 2.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(offsetof(EffectVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(offsetof(EffectVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(EffectVertex), reinterpret_cast<void*>(offsetof(EffectVertex, color)));
  glBindVertexArray(0);
  // Set last, as it is the flag that lets Render and PrepareShadows run and tells Shutdown there
  // is something to delete.
  m_ready = true;
  return true;
}

// Needs the GL context current. A second call returns at once, because the flag is cleared at the
// end.
void SceneRenderer::Shutdown() {
  if (!m_ready) return;
  for (auto& [mesh, g] : m_meshes) Release(g);
  m_meshes.clear();
  for (auto& [name, t] : m_targets) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
  }
  m_targets.clear();
  glDeleteBuffers(1, &m_instanceBuffer);
  glDeleteTextures(1, &m_instanceTexture);
  m_instanceTexture = 0;
  glDeleteBuffers(1, &m_boneBuffer);
  glDeleteTextures(1, &m_boneTexture);
  for (ShadowMap& map : m_shadowMaps) {
    glDeleteTextures(1, &map.texture);
    glDeleteFramebuffers(1, &map.fbo);
    // Also clears the on flag, so no later frame takes the deleted map for a drawn one.
    map = {};
  }
  glDeleteVertexArrays(1, &m_emptyVao);
  glDeleteVertexArrays(1, &m_mergedVao);
  glDeleteBuffers(1, &m_mergedVbo);
  glDeleteBuffers(1, &m_mergedIbo);
  m_mergedVao = m_mergedVbo = m_mergedIbo = 0;
  // Init does not set these two, so they start over here; otherwise the next merged buffers would
  // be allocated at the size the old scene had grown to.
  m_mergedVertexCapacity = m_mergedIndexCapacity = 0;
  glDeleteVertexArrays(1, &m_effectVao);
  glDeleteBuffers(1, &m_effectVbo);
  m_instanceBuffer = m_boneBuffer = m_boneTexture = 0;
  m_emptyVao = m_effectVao = m_effectVbo = 0;
  m_instanceCapacity = m_boneCapacity = m_effectCapacity = 0;
  m_ready = false;
}

// Shaders that Init did not register count as Standard, so an unknown material is still drawn,
// lit, from whatever standard properties it has.
SceneRenderer::Kind SceneRenderer::KindOf(const Shader* shader) const {
  auto it = m_kinds.find(shader);
  return it == m_kinds.end() ? Kind::Standard : it->second;
}

// Expects data in Interleave's layout and a Geometry that holds no GL objects yet, as its handles
// are overwritten.
void SceneRenderer::Upload(Geometry& g, const std::vector<float>& data, const std::vector<uint32_t>& indices) {
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  const GLsizei stride = 9 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
  // Must happen while g.vao is bound, because the index buffer binding is stored in the vertex
  // array. The glBindVertexArray(0) further down then keeps later index buffer bindings from
  // changing this one.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  // A divisor of 1 advances these nine attributes once per instance instead of once per vertex.
  // Their pointers are left unset here: DrawBatches aims them at the range of each batch just
  // before drawing it.
  for (GLuint a = 4; a <= 12; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  g.indexCount = static_cast<GLsizei>(indices.size());
  // Small meshes are also kept on the CPU: many of them are merged into one draw each frame.
  if (data.size() / 9 <= kMergeMaxVertices) {
    // For larger meshes the two CPU copies stay empty, and an empty cpuVertices is what
    // DrawBatches takes as the sign that a mesh cannot be merged.
    g.cpuVertices = data;
    g.cpuIndices = indices;
  }
}

// Without ownShadow the shadow geometry is a copy of the coarsest level's handles, which the loop
// below deletes, so deleting it here as well would free the same names twice. Clearing the flag
// and the count makes a repeated call do nothing.
void SceneRenderer::Release(GpuMesh& g) {
  if (g.ownShadow) {
    glDeleteVertexArrays(1, &g.shadow.vao);
    glDeleteBuffers(1, &g.shadow.vbo);
    glDeleteBuffers(1, &g.shadow.ibo);
    g.ownShadow = false;
  }
  for (int i = 0; i < g.lodCount; ++i) {
    glDeleteVertexArrays(1, &g.lods[i].vao);
    glDeleteBuffers(1, &g.lods[i].vbo);
    glDeleteBuffers(1, &g.lods[i].ibo);
  }
  g.lodCount = 0;
}

namespace {

// The number of positions decides the length. Shorter side arrays are filled up: normals with up,
// texture coordinates with zero, bones with -1. The bone goes in as a float, and both the shaders
// and AppendMerged round it back to an integer.
std::vector<float> Interleave(const std::vector<Vector3>& pos, const std::vector<Vector3>& normals,
                              const std::vector<Vector2>& uv, const std::vector<int>& bones) {
  size_t n = pos.size();
  std::vector<float> data(n * 9);
  for (size_t i = 0; i < n; ++i) {
    float* d = &data[i * 9];
    Vector3 nn = i < normals.size() ? normals[i] : Vector3::up();
    Vector2 t = i < uv.size() ? uv[i] : Vector2{};
    d[0] = pos[i].x, d[1] = pos[i].y, d[2] = pos[i].z;
    d[3] = nn.x, d[4] = nn.y, d[5] = nn.z;
    d[6] = t.x, d[7] = t.y;
    d[8] = i < bones.size() ? static_cast<float>(bones[i]) : -1.f;
  }
  return data;
}

}  // namespace

// Finds or builds the GPU copy of a mesh, and marks it as used in this frame so that EvictMeshes
// leaves it alone. Returns null for a missing mesh or one without vertices or indices. Batches
// keep pointers into the returned entry until they are drawn, so entries must not move when
// further meshes are added to m_meshes.
SceneRenderer::GpuMesh* SceneRenderer::MeshFor(const Mesh* mesh) {
  if (!mesh || mesh->indices.empty() || mesh->vertices.empty()) return nullptr;
  auto it = m_meshes.find(mesh);
  if (it != m_meshes.end()) {
    GpuMesh& g = it->second;
    // A mesh counts as changed when its vertex array has moved or either count differs. The old
    // buffers are then released and everything below runs again for it.
    if (g.vertexData == mesh->vertices.data() && g.vertexCount == mesh->vertices.size() &&
        g.indexCountSource == mesh->indices.size()) {
      g.lastUsed = m_frame;
      return &g;
    }
    Release(g);
    m_meshes.erase(it);
  }
  ++CurrentFirstUseWork().meshes;
  // Runs until the function returns, so the time covers the simplifying and all uploads of this
  // mesh.
  FirstUseTimer timer(CurrentFirstUseWork().meshMs);
  GpuMesh g;
  size_t n = mesh->vertices.size();
  std::vector<uint32_t> indices;
  indices.reserve(mesh->indices.size());
  for (uint32_t idx : mesh->indices)
    if (idx < n) indices.push_back(idx);
  // Cuts a tail that does not make a whole triangle: 3002 indices become 3000.
  indices.resize(indices.size() / 3 * 3);
  // Level 0 is the mesh in full; the loop below appends the coarser versions behind it.
  Upload(g.lods[0], Interleave(mesh->vertices, mesh->normals, mesh->uv, mesh->boneIndices), indices);
  // Coarser versions, each part in 10, 6 and 3.5 cells across; one that saves little over the
  // version before, or loses much of the surface, is not kept.
  size_t previous = indices.size();
  // The length of a cross product is twice the triangle's area. The sums are compared with one
  // another and not used as areas, so the half is left out.
  auto area = [](const std::vector<Vector3>& v, const std::vector<uint32_t>& idx) {
    float a = 0.f;
    for (size_t t = 0; t + 2 < idx.size(); t += 3)
      a += Vector3::Cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]]).magnitude();
    return a;
  };
  float fullArea = area(mesh->vertices, indices);
  // A version that lost much of the surface (thin parts gone) changes the look: the middle one
  // must keep most of it; the coarsest, seen only from afar, may lose more.
  // Coarser steps also merge across sharper bends: curved parts flatten, boxes keep their faces.
  const struct {
    // Cells across each part, the cosine above which normals may merge, and the share of the full
    // surface that has to remain. A step allowed to lose more surface comes with fewer cells.
    float cells, normalLimit, keptArea;
  } steps[] = {{10.f, 0.7f, 0.75f}, {6.f, 0.45f, 0.6f}, {3.5f, 0.2f, 0.4f}};
  for (const auto& step : steps) {
    MeshLod lod = SimplifyMesh(*mesh, step.cells, step.normalLimit);
    // Measured against the last version kept, not the full mesh. From 3000 indices a result of
    // 2200 is dropped, being over 2100, and one of 1800 is kept; the next must then come down to
    // 1260. A dropped step does not end the loop, since a coarser one may still save enough.
    if (lod.indices.empty() || static_cast<float>(lod.indices.size()) > 0.7f * static_cast<float>(previous)) continue;
    // Compared with the full mesh each time, so losses cannot add up unnoticed from step to step.
    if (area(lod.vertices, lod.indices) < step.keptArea * fullArea) continue;
    Upload(g.lods[g.lodCount], Interleave(lod.vertices, lod.normals, lod.uv, lod.boneIndices), lod.indices);
    previous = lod.indices.size();
    // Records which step this was, counted from 1, because a skipped step leaves no gap in lods:
    // the slot number and the level can differ. The subtraction needs step to be a reference into
    // the array, so the loop must not copy it.
    g.lodLevel[g.lodCount] = static_cast<int>(&step - steps) + 1;
    ++g.lodCount;
  }
  // The light's pass needs the outline only: a coarse version of its own, as long as it saves.
  {
    // A limit of -2 lies below any cosine, so faces of a box may merge across its edges here.
    MeshLod lod = SimplifyMesh(*mesh, 2.5f, -2.f);  // depth has no use for normals
    const Geometry& coarsest = g.lods[g.lodCount - 1];
    // Worth buffers of its own only when it has under 0.7 of the coarsest level's indices: with
    // 600 there, fewer than 420.
    if (!lod.indices.empty() && static_cast<float>(lod.indices.size()) < 0.7f * static_cast<float>(coarsest.indexCount)) {
      Upload(g.shadow, Interleave(lod.vertices, lod.normals, lod.uv, lod.boneIndices), lod.indices);
      g.ownShadow = true;
    } else {
      // Shares the coarsest level's GL objects. ownShadow stays false, and that is how Release
      // knows not to delete them twice.
      g.shadow = coarsest;
    }
  }
  // The three values the lookup at the top compares to tell whether the mesh has changed.
  g.vertexData = mesh->vertices.data();
  g.vertexCount = n;
  g.indexCountSource = mesh->indices.size();
  g.lastUsed = m_frame;
  return &m_meshes.emplace(mesh, g).first->second;
}

// Picks the level from the size on screen, not from distance alone. Level 0 has a second effect:
// DrawMeshes marks its batches as large, which keeps them out of the merged draws and passes their
// material as varyings.
int SceneRenderer::LodFor(const RenderItem& item, const Camera& cam) {
  float radius = item.worldBounds.extents().magnitude();
  float share;  // radius as a fraction of half the view's height
  if (cam.orthographic) {
    share = radius / std::max(0.01f, cam.orthographicSize);
  } else {
    float d = (item.worldBounds.center() - cam.transform().position()).magnitude();
    // With radius 1, distance 10 and a 60 degree view this is 1 / (10 * 0.577), about 0.17, so
    // level 1. At distance 30 it is about 0.058, level 2, and at 60 about 0.029, level 3. The
    // floor of 0.01 avoids a division by zero when the camera sits in the centre of the bounds.
    share = radius / (std::max(0.01f, d) * std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad));
  }
  return share > 0.25f ? 0 : share > 0.1f ? 1 : share > 0.035f ? 2 : 3;
}

// Runs at the end of Render, when the frame's batches have been drawn and their pointers into
// m_meshes are done with. Since it looks once in 600 frames and wants more than 600 unused ones, a
// mesh goes between 601 and 1200 frames after its last use.
void SceneRenderer::EvictMeshes() {
  // Meshes nobody drew for a while (unloaded assets) give their buffers back.
  if (m_frame % 600 != 0) return;
  for (auto it = m_meshes.begin(); it != m_meshes.end();) {
    if (m_frame - it->second.lastUsed > 600) {
      Release(it->second);
      // Continues from the iterator erase returns, as the erased one can no longer be advanced.
      it = m_meshes.erase(it);
    } else {
      ++it;
    }
  }
}

// Packs a material into the slots of one Instance. What c1, c2 and p mean depends on the kind, so
// each case has to match the fragment shader of that kind.
void SceneRenderer::FillInstance(Instance& out, const RenderItem& item, const Material* m, Kind kind) const {
  std::memcpy(out.model, item.localToWorld.m, sizeof out.model);
  // Twenty floats are c0, c1, c2, p and x, four each, which relies on these fields lying next to
  // one another in that order. Slots a kind does not fill are then zero.
  std::memset(out.c0, 0, sizeof(float) * 20);
  switch (kind) {
    case Kind::Standard:
      Copy4(out.c0, m->GetColor("_Color"));
      Copy4(out.c1, m->GetColor("_EmissionColor"));
      // Kept apart from the base colour, because the standard shader applies it by the texture's
      // alpha, pixel by pixel.
      Copy4(out.c2, m->GetColor("_PartsColor"));
      out.p[0] = m->GetFloat("_Glossiness");
      out.p[1] = m->GetFloat("_Metallic");
      break;
    case Kind::Dissolve:
      // Here the parts colour is folded into the base colour, as c1 and c2 are taken by the edge
      // and the emission. It therefore tints the whole surface and ignores the texture's alpha.
      Copy4(out.c0, Mul(m->GetColor("_Color"), m->GetColor("_PartsColor")));
      Copy4(out.c1, m->GetColor("_EdgeColor"));
      Copy4(out.c2, m->GetColor("_EmissionColor"));
      out.p[0] = m->GetFloat("_Glossiness");
      out.p[1] = m->GetFloat("_Metallic");
      // At 0 the shader discards every pixel; at 1 it discards none, and the glowing rim is off as
      // well.
      out.p[2] = m->GetFloat("_Progress");
      out.p[3] = m->GetFloat("_EdgeWidth");
      break;
    case Kind::Highlight:
      Copy4(out.c0, m->GetColor("_Color"));
      Copy4(out.c1, m->GetColor("_RimColor"));
      out.p[0] = m->GetFloat("_RimPower");
      break;
    case Kind::Additive:
    case Kind::Tinted:
      Copy4(out.c0, m->GetColor("_TintColor"));
      break;
    case Kind::Unlit:
    case Kind::UiDefault:
    case Kind::Count:
      Copy4(out.c0, m->GetColor("_Color"));
      break;
  }
  // Bone range, shadow flag and layer travel as floats in one vector. The shaders add 0.5 and
  // truncate to get the integers back, and an item without a renderer receives no shadows.
  out.x[0] = static_cast<float>(item.boneOffset);
  out.x[1] = static_cast<float>(item.boneCount);
  out.x[2] = item.renderer && item.renderer->receiveShadows ? 1.f : 0.f;
  out.x[3] = static_cast<float>(item.layer);
}

// Puts all bone matrices of the frame into one buffer; each item finds its own by offset and
// count. Render calls it once before any drawing. PrepareShadows does not, so its skinned casters
// are posed by whatever Render uploaded last.
void SceneRenderer::UploadBones(const RenderFrame& frame) {
  // At least one, so the buffer keeps some storage in a frame without skinned meshes.
  size_t n = std::max<size_t>(1, frame.boneMatrices.size());
  glBindBuffer(GL_TEXTURE_BUFFER, m_boneBuffer);
  if (n > m_boneCapacity) {
    // Grows by half more than needed: 100 matrices reserve room for 150. A scene that gains bones
    // slowly then does not reallocate each frame.
    m_boneCapacity = n + n / 2;
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(m_boneCapacity * sizeof(Matrix4x4)), nullptr, GL_DYNAMIC_DRAW);
  }
  if (!frame.boneMatrices.empty())
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(frame.boneMatrices.size() * sizeof(Matrix4x4)),
                    frame.boneMatrices.data());
  glActiveTexture(GL_TEXTURE0 + kTexUnitBones);
  // Stays bound on its own unit for the rest of the frame, for the shadow pass as well as the
  // cameras.
  glBindTexture(GL_TEXTURE_BUFFER, m_boneTexture);
  glActiveTexture(GL_TEXTURE0);
}

// Rebuilds m_lights for one camera, since the choice of point lights depends on where the camera
// is. It has to run before DrawMeshes and DrawSky, which read the result.
void SceneRenderer::SetupLights(const RenderFrame& frame, const Camera& cam) {
  Lights& L = m_lights;
  L.dirCount = 0;
  L.pointCount = 0;
  Color amb = RenderSettings::ambientLight;
  L.ambient[0] = amb.r, L.ambient[1] = amb.g, L.ambient[2] = amb.b;
  m_shadowLight = -1;
  L.masks = false;
  Vector3 camPos = cam.transform().position();
  // The nearest point and spot lights count; directional lights in the order they came.
  std::vector<std::pair<float, const Light*>> points;
  std::vector<const Light*> dirs;
  for (const Light* l : frame.lights) {
    if (l->intensity <= 0.f) continue;
    if (l->type == LightType::Directional) {
      dirs.push_back(l);
    } else {
      // Distance to the edge of the light's reach, negative when the camera is inside it. A light
      // 30 away with range 25 scores 5 and comes before one 12 away with range 4, which scores 8.
      float d = (l->transform().position() - camPos).magnitude() - l->range;
      points.emplace_back(d, l);
    }
  }
  // The light that casts the shadow map goes first: the shaders shadow light 0.
  auto caster = std::find_if(dirs.begin(), dirs.end(), [](const Light* l) { return l->shadows != LightShadows::None; });
  // Moves the caster to the front and leaves the others in their order: A, B, C with C casting
  // becomes C, A, B. Being first, it also cannot be cut off by the limit below.
  if (caster != dirs.end()) std::rotate(dirs.begin(), caster, caster + 1);
  for (const Light* l : dirs) {
    {
      // The shader arrays hold 4 directional and 8 point lights, so kMaxDirLights and
      // kMaxPointLights must not go beyond those sizes.
      if (L.dirCount >= kMaxDirLights) break;
      int i = L.dirCount++;
      // Turned round, as the shader wants the direction from the surface to the light.
      Vector3 d = -l->direction();
      L.dirToLight[i][0] = d.x, L.dirToLight[i][1] = d.y, L.dirToLight[i][2] = d.z;
      L.dirColor[i][0] = l->color.r * l->intensity;
      L.dirColor[i][1] = l->color.g * l->intensity;
      L.dirColor[i][2] = l->color.b * l->intensity;
      L.dirMask[i] = l->cullingMask;
      // A mask of -1 has all bits set and reaches every layer. The shader tests masks only if some
      // chosen light has another value, which saves the work in the usual case.
      if (l->cullingMask != -1) L.masks = true;
      // Stays at -1 when the map being read was not drawn, and BindProgram then picks programs
      // without shadow lookups.
      if (i == 0 && l->shadows != LightShadows::None && m_shadowMaps[m_shadowRead].on) m_shadowLight = 0;
    }
  }
  // The fill shines the other way from the key: it reaches what the key leaves dark, and not the
  // faces the key lights, so shadows cast on those stay as deep as they were.
  Vector3 fill = Vector3::up();
  // Without a directional light the fill comes from straight above, the value set just before.
  if (L.dirCount > 0) fill = {-L.dirToLight[0][0], -L.dirToLight[0][1], -L.dirToLight[0][2]};
  Color fc = RenderSettings::fillLight;
  L.fillDir[0] = fill.x, L.fillDir[1] = fill.y, L.fillDir[2] = fill.z;
  L.fillColor[0] = fc.r, L.fillColor[1] = fc.g, L.fillColor[2] = fc.b;
  // Compares distances alone, so the light pointers have no say in the order.
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [d, l] : points) {
    if (L.pointCount >= kMaxPointLights) break;
    int i = L.pointCount++;
    Vector3 p = l->transform().position();
    // The range goes in the fourth component and the shader divides by it, hence the floor of
    // 0.01.
    L.pointPos[i][0] = p.x, L.pointPos[i][1] = p.y, L.pointPos[i][2] = p.z, L.pointPos[i][3] = std::max(0.01f, l->range);
    L.pointColor[i][0] = l->color.r * l->intensity;
    L.pointColor[i][1] = l->color.g * l->intensity;
    L.pointColor[i][2] = l->color.b * l->intensity;
    Vector3 f = l->direction();
    L.pointSpot[i][0] = f.x, L.pointSpot[i][1] = f.y, L.pointSpot[i][2] = f.z;
    // Cosine of half the cone: a 60 degree spot gives cos 30, about 0.866, and the shader fades
    // its edge from there to about 0.893. Point lights get -2, which no cosine can be; the shader
    // takes anything up to -1.5 as having no cone.
    L.pointSpot[i][3] = l->type == LightType::Spot ? std::cos(l->spotAngle * 0.5f * Mathf::Deg2Rad) : -2.f;
    L.pointMask[i] = l->cullingMask;
    if (l->cullingMask != -1) L.masks = true;
  }
}

// Returns the program for one combination of features, building it on first use. Null means that
// combination did not build, and callers skip what they wanted to draw with it.
GlProgram* SceneRenderer::ProgramFor(Kind kind, int dirs, int points, bool shadows, bool textured, bool masks,
                                     bool skinned, bool merged, bool perVertex) {
  // Merged vertices carry no instance attributes to pass on, so their material has to come from
  // the instance buffer.
  if (merged) perVertex = false;
  bool lit = kind == Kind::Standard || kind == Kind::Dissolve;
  // Kinds that are not lit ignore the lights. Clearing these before the key is made lets one
  // program serve them however the lights change.
  if (!lit) dirs = points = 0, shadows = masks = false;
  // Four bits each for kind, directional and point lights, then one bit per flag from 12 up.
  // Standard with 1 directional and 2 point lights, shadows and a texture is 16 + 512 + 4096 +
  // 8192 = 12816. A count above 15 would run into the next field.
  uint32_t key = static_cast<uint32_t>(kind) | static_cast<uint32_t>(dirs) << 4 | static_cast<uint32_t>(points) << 8 |
                 (shadows ? 1u << 12 : 0u) | (textured ? 1u << 13 : 0u) | (masks ? 1u << 14 : 0u) |
                 (skinned ? 1u << 15 : 0u) | (merged ? 1u << 16 : 0u) | (perVertex ? 1u << 17 : 0u);
  auto it = m_programs.find(key);
  // Also answers for failed builds, whose entry holds null.
  if (it != m_programs.end()) return it->second.get();
  const char* fragment = kStandardFragment;
  switch (kind) {
    case Kind::Dissolve: fragment = kDissolveFragment; break;
    case Kind::Highlight: fragment = kHighlightFragment; break;
    case Kind::Additive:
    case Kind::Tinted: fragment = kEffectFragment; break;
    case Kind::Unlit: fragment = kUnlitFragment; break;
    case Kind::UiDefault: fragment = kUiFragment; break;
    default: break;
  }
  // The #version line has to come first in a GLSL source, so the defines go in front of the shared
  // text. KIND is the number of the enum value, so the order of Kind must stay in step with the
  // numbers the shaders test.
  std::string defines = fmt::format(
      "#version 330 core\n#define SOFT_SHADOWS {}\n#define KIND {}\n#define DIR_LIGHTS {}\n#define POINT_LIGHTS {}\n#define SHADOWS {}\n"
      "#define TEXTURED {}\n#define LIGHT_MASKS {}\n#define SKINNED {}\n#define MERGED {}\n#define PER_VERTEX {}\n",
      m_options.softShadows ? 1 : 0, static_cast<int>(kind), dirs, points, shadows ? 1 : 0, textured ? 1 : 0, masks ? 1 : 0, skinned ? 1 : 0, merged ? 1 : 0, perVertex ? 1 : 0);
  defines += kMeshCommon;
  auto program = std::make_unique<GlProgram>();
  // Both stages get the same defines; the varyings they declare depend on them, and the link would
  // fail if the two sides differed.
  if (!program->Build("mesh", defines + kMeshVertex, defines + kLighting + fragment)) program.reset();
  // Taken before the move on the next line empties the pointer.
  GlProgram* raw = program.get();
  m_programs.emplace(key, std::move(program));  // a failed build is not tried again
  return raw;
}

// Selects the program for a look and sets all its per-camera values. It reads m_lights,
// m_invViewProj, m_viewport and m_fog, so RenderCamera has to fill those first. On false no
// program was bound and the batch must not be drawn.
bool SceneRenderer::BindProgram(Kind kind, bool textured, bool skinned, bool merged, bool perVertex,
                                const Matrix4x4& viewProj, Vector3 camPos) {
  const Lights& L = m_lights;
  GlProgram* prog =
      ProgramFor(kind, L.dirCount, L.pointCount, m_shadowMaps[m_shadowRead].on && m_shadowLight == 0, textured, L.masks,
                 skinned, merged, perVertex);
  if (!prog) return false;
  GlProgram& p = *prog;
  p.Use();
  // Remembered so DrawBatches can set uInstanceBase for each batch on the same program.
  m_bound = prog;
  // Many variants lack some of these uniforms. Loc then gives -1, which glUniform calls ignore by
  // definition, so the list needs no conditions.
  glUniformMatrix4fv(p.Loc("uViewProj"), 1, GL_FALSE, viewProj.m);
  const ShadowMap& shadow = m_shadowMaps[m_shadowRead];
  glUniform1i(p.Loc("uInstances"), kTexUnitInstances);
  glUniformMatrix4fv(p.Loc("uInvViewProj"), 1, GL_FALSE, m_invViewProj.m);
  glUniform4fv(p.Loc("uViewport"), 1, m_viewport);
  glUniformMatrix4fv(p.Loc("uShadowViewProj"), 1, GL_FALSE, shadow.viewProj.m);
  // One and a half shadow texels in world units: a texel of 0.04 moves the lookup 0.06 out along
  // the normal.
  glUniform1f(p.Loc("uShadowNormalOffset"), shadow.texel * 1.5f);
  glUniform1i(p.Loc("uBones"), kTexUnitBones);
  glUniform1i(p.Loc("uTex"), kTexUnitMain);
  glUniform1i(p.Loc("uShadowMap"), kTexUnitShadow);
  glUniform3f(p.Loc("uCamPos"), camPos.x, camPos.y, camPos.z);
  glUniform3fv(p.Loc("uAmbient"), 1, L.ambient);
  glUniform3fv(p.Loc("uFillDir"), 1, L.fillDir);
  glUniform3fv(p.Loc("uFillColor"), 1, L.fillColor);
  glUniform4fv(p.Loc("uFog"), 1, m_fog);
  if (L.dirCount) {
    glUniform3fv(p.Loc("uDirToLight"), L.dirCount, &L.dirToLight[0][0]);
    glUniform3fv(p.Loc("uDirColor"), L.dirCount, &L.dirColor[0][0]);
    glUniform1iv(p.Loc("uDirMask"), L.dirCount, L.dirMask);
  }
  if (L.pointCount) {
    glUniform4fv(p.Loc("uPointPos"), L.pointCount, &L.pointPos[0][0]);
    glUniform3fv(p.Loc("uPointColor"), L.pointCount, &L.pointColor[0][0]);
    glUniform4fv(p.Loc("uPointSpot"), L.pointCount, &L.pointSpot[0][0]);
    glUniform1iv(p.Loc("uPointMask"), L.pointCount, L.pointMask);
  }
  return true;
}

// Blended kinds test depth but do not write it, so they cannot hide blended surfaces drawn after
// them. The depth mask also governs glClear, so callers switch it back on when their blended draws
// are done.
void SceneRenderer::SetBlend(Kind kind) {
  switch (kind) {
    case Kind::Additive:
      glEnable(GL_BLEND);
      // Adds to what is there, weighted by alpha, so overlapping quads give the same sum in any
      // order.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glDepthMask(GL_FALSE);
      break;
    case Kind::Tinted:
    case Kind::Highlight:
    case Kind::UiDefault:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    default:
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      break;
  }
}

// Copies a small mesh into the shared merged arrays with its vertices already in world space. The
// ninth float of each vertex is replaced by the instance number, through which the fragment shader
// finds the material. Bones come from m_currentFrame, so that pointer has to be set before any
// batch is drawn.
void SceneRenderer::AppendMerged(const Geometry& g, const Instance& inst, uint32_t instance, bool mirrored,
                                 bool shadowPass) {
  Matrix4x4 model;
  std::memcpy(model.m, inst.model, sizeof inst.model);
  int boneOffset = static_cast<int>(inst.x[0]), boneCount = static_cast<int>(inst.x[1]);
  const std::vector<Matrix4x4>* bones = m_currentFrame ? &m_currentFrame->boneMatrices : nullptr;
  auto matrixFor = [&](int bone) -> const Matrix4x4& {
    // Mirrors the test in the vertex shaders: a bone outside the item's range falls back to the
    // item's own matrix. The last check also keeps the lookup inside the frame's matrix array.
    if (bone >= 0 && bone < boneCount && bones && static_cast<size_t>(boneOffset + bone) < bones->size())
      return (*bones)[static_cast<size_t>(boneOffset + bone)];
    return model;
  };
  // The normal matrix (cofactors, signed by the determinant) of each matrix met, computed once.
  struct NormalMatrix {
    const Matrix4x4* of = nullptr;
    Vector3 c0, c1, c2;
  };
  // Four entries, replaced in turn and found by the matrix's address. That works because neither
  // the local model nor the frame's bones move during the call.
  NormalMatrix cache[4];
  int cacheNext = 0;
  auto normalFor = [&](const Matrix4x4& m) -> const NormalMatrix& {
    for (const NormalMatrix& n : cache)
      if (n.of == &m) return n;
    NormalMatrix& n = cache[cacheNext];
    cacheNext = (cacheNext + 1) % 4;
    // The matrix is stored column by column, so elements 0 to 2, 4 to 6 and 8 to 10 are its three
    // axes.
    Vector3 a0{m.m[0], m.m[1], m.m[2]}, a1{m.m[4], m.m[5], m.m[6]}, a2{m.m[8], m.m[9], m.m[10]};
    float det = Vector3::Dot(a0, Vector3::Cross(a1, a2));
    // The same sign the vertex shader applies, so a mirrored part is lit alike whether it is
    // merged or drawn instanced.
    float sign = det < 0.f ? -1.f : 1.f;
    n.of = &m;
    n.c0 = Vector3::Cross(a1, a2) * sign;
    n.c1 = Vector3::Cross(a2, a0) * sign;
    n.c2 = Vector3::Cross(a0, a1) * sign;
    return n;
  };
  // Number of vertices already there, read before the resize; the indices written below are
  // shifted by it.
  const size_t base = m_mergedVertices.size() / 9;
  const std::vector<float>& v = g.cpuVertices;
  const size_t n = v.size() / 9;
  m_mergedVertices.resize(m_mergedVertices.size() + n * 9);
  // Taken after the resize, which may have moved the array.
  float* out = &m_mergedVertices[base * 9];
  for (size_t i = 0; i < n; ++i, out += 9) {
    const float* in = &v[i * 9];
    const Matrix4x4& m = matrixFor(static_cast<int>(std::lround(in[8])));
    Vector3 p = m.MultiplyPoint3x4({in[0], in[1], in[2]});
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    // The merged shadow program reads positions only, so the light's pass leaves normals and
    // texture coordinates as the resize made them.
    if (!shadowPass) {
      const NormalMatrix& nm = normalFor(m);
      // Not of unit length; the shaders normalize it before use.
      Vector3 nn = nm.c0 * in[3] + nm.c1 * in[4] + nm.c2 * in[5];
      out[3] = nn.x, out[4] = nn.y, out[5] = nn.z;
      out[6] = in[6], out[7] = in[7];
    }
    // A float holds whole numbers exactly up to 16777216, far more than the instances of a pass.
    out[8] = static_cast<float>(instance);
  }
  // A mirrored instance turns its corners round, so its fronts still face out in one shared draw.
  const std::vector<uint32_t>& idx = g.cpuIndices;
  size_t first = m_mergedIndices.size();
  m_mergedIndices.resize(first + idx.size());
  uint32_t* o = &m_mergedIndices[first];
  for (size_t t = 0; t + 2 < idx.size(); t += 3, o += 3) {
    o[0] = static_cast<uint32_t>(base) + idx[t];
    // With base 100, corners 0, 1, 2 become 100, 101, 102, or 100, 102, 101 when mirrored.
    o[1] = static_cast<uint32_t>(base) + idx[mirrored ? t + 2 : t + 1];
    o[2] = static_cast<uint32_t>(base) + idx[mirrored ? t + 1 : t + 2];
  }
}

// Draws the batches in the order given, which the blended pass depends on. It first uploads
// m_instances, then gathers runs of small neighbouring batches into one vertex array, and last
// walks the batches again, drawing a run at its first batch and the others instanced. In the
// shadow pass it uses the two depth programs and leaves blending alone.
void SceneRenderer::DrawBatches(const std::vector<Batch>& batches, const Matrix4x4& viewProj, Vector3 camPos,
                                bool shadowPass) {
  if (batches.empty()) return;
  // One upload for the pass; each batch points its instance attributes at its own range, and the
  // fragment shaders read every instance's material from the same buffer.
  size_t bytes = m_instances.size() * sizeof(Instance);
  glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
  if (bytes > m_instanceCapacity) m_instanceCapacity = bytes + bytes / 2;
  // Reallocating with a null pointer lets the driver hand out new memory while earlier draws still
  // read the old, so the CPU need not wait for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instanceCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_instances.data());
  glActiveTexture(GL_TEXTURE0 + kTexUnitInstances);
  glBindTexture(GL_TEXTURE_BUFFER, m_instanceTexture);
  glActiveTexture(GL_TEXTURE0);
  m_bound = nullptr;

  // Small meshes of one look are moved into the world here and drawn together: a software
  // rasteriser pays for every instance of an instanced draw as for a draw of its own.
  struct Run {
    // A stretch of neighbouring batches drawn by one call, together with its range in
    // m_mergedIndices.
    size_t firstBatch, lastBatch;  // batches [first, last)
    size_t firstIndex, indexCount;
  };
  std::vector<Run> runs;
  m_mergedVertices.clear();
  m_mergedIndices.clear();
  auto mergeable = [&](const Batch& b) {
    // Dissolving parts stay out because their noise needs the object-space position, which merging
    // loses. Large items stay out of the camera passes so that they keep their material in
    // varyings; for the light's pass size does not matter.
    return !b.mesh->cpuVertices.empty() && b.kind != Kind::Dissolve && (shadowPass || !b.large);
  };
  for (size_t i = 0; i < batches.size();) {
    if (!mergeable(batches[i])) {
      ++i;
      continue;
    }
    Run r{i, i, m_mergedIndices.size(), 0};
    // Joins neighbours only, so the order of drawing is kept. Mesh, level and mirroring may differ
    // within a run, but kind and texture must be equal, as one program and one texture serve the
    // whole draw. The first test holds for batch i itself, so a run has at least one batch and the
    // outer loop moves on.
    while (r.lastBatch < batches.size() && mergeable(batches[r.lastBatch]) &&
           (shadowPass || (batches[r.lastBatch].kind == batches[i].kind && batches[r.lastBatch].texture == batches[i].texture))) {
      const Batch& b = batches[r.lastBatch];
      for (size_t k = 0; k < b.count; ++k)
        AppendMerged(*b.mesh, m_instances[b.first + k], static_cast<uint32_t>(b.first + k), b.mirrored, shadowPass);
      ++r.lastBatch;
    }
    r.indexCount = m_mergedIndices.size() - r.firstIndex;
    runs.push_back(r);
    i = r.lastBatch;
  }
  if (!m_mergedIndices.empty()) {
    glBindVertexArray(m_mergedVao);
    // Has to be bound by hand: the array buffer target is not part of the vertex array, while the
    // index buffer comes with it.
    glBindBuffer(GL_ARRAY_BUFFER, m_mergedVbo);
    size_t vb = m_mergedVertices.size() * sizeof(float), ib = m_mergedIndices.size() * sizeof(uint32_t);
    if (vb > m_mergedVertexCapacity) m_mergedVertexCapacity = vb + vb / 2;
    if (ib > m_mergedIndexCapacity) m_mergedIndexCapacity = ib + ib / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_mergedVertexCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), m_mergedVertices.data());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_mergedIndexCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), m_mergedIndices.data());
    glBindVertexArray(0);
  }

  // Program and texture are switched only when they differ from the last batch. The starting
  // values here match no real state, so the first batch sets everything.
  int boundKind = -1;
  // A batch with the plain white texture uses a program that does not sample at all; multiplying
  // by white would give the same colour.
  GLuint white = m_textures ? m_textures->White().id : 0;
  bool usable = true;
  GLuint boundTex = ~0u;
  // Brings program, blending and texture in line with a batch. False means there is no program for
  // it.
  auto bind = [&](const Batch& b, bool merged) {
    if (shadowPass) {
      GlProgram& p = merged ? m_shadowMergedProgram : m_shadowProgram;
      int k = merged ? 1 : 0;
      if (boundKind != k) {
        p.Use();
        glUniformMatrix4fv(p.Loc("uViewProj"), 1, GL_FALSE, viewProj.m);
        if (!merged) glUniform1i(p.Loc("uBones"), kTexUnitBones);
        boundKind = k;
      }
      return true;
    }
    bool perVertex = !merged && b.large;
    // Packs what decides the program into a number: kind times 16 plus four flags. A merged,
    // textured batch of kind 4 is 64 + 1 + 4 = 69. Lights and shadows are missing because they do
    // not change within a pass.
    int k = static_cast<int>(b.kind) * 16 + (b.texture != white ? 1 : 0) + (b.skinned && !merged ? 2 : 0) + (merged ? 4 : 0) +
            (perVertex ? 8 : 0);
    if (boundKind != k) {
      // The result is kept along with the key, so later batches of a look that failed to build are
      // turned away without asking again.
      usable = BindProgram(b.kind, b.texture != white, b.skinned && !merged, merged, perVertex, viewProj, camPos);
      SetBlend(b.kind);
      boundKind = k;
    }
    if (usable && boundTex != b.texture) {
      glActiveTexture(GL_TEXTURE0 + kTexUnitMain);
      glBindTexture(GL_TEXTURE_2D, b.texture);
      boundTex = b.texture;
    }
    return usable;
  };
  size_t nextRun = 0;
  for (size_t i = 0; i < batches.size();) {
    // Runs were collected in batch order, so one counter is enough to find the next.
    if (nextRun < runs.size() && runs[nextRun].firstBatch == i) {
      const Run& r = runs[nextRun++];
      if (bind(batches[i], true) && r.indexCount > 0) {
        // Mirrored instances had their corners swapped in AppendMerged, so a single winding fits
        // the whole run.
        glFrontFace(GL_CW);
        glBindVertexArray(m_mergedVao);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(r.firstIndex * sizeof(uint32_t)));
        ++m_stats.drawCalls;
        (shadowPass ? m_stats.shadowTriangles : m_stats.triangles) += static_cast<int64_t>(r.indexCount / 3);
        for (size_t k = r.firstBatch; k < r.lastBatch; ++k) m_stats.instances += static_cast<int>(batches[k].count);
      }
      // Steps over all batches of the run even when it could not be drawn, so none of them is
      // taken for an instanced one.
      i = r.lastBatch;
      continue;
    }
    const Batch& b = batches[i++];
    if (!bind(b, false)) continue;
    // A negative scale turns the winding round on screen. Without the switch, face culling would
    // drop the outside of mirrored items and show their inside.
    glFrontFace(b.mirrored ? GL_CCW : GL_CW);
    // gl_InstanceID starts at 0 in each draw. With a batch starting at instance 40, its third copy
    // gets 40 + 2 = 42 and reads the right material.
    if (!shadowPass && m_bound) glUniform1i(m_bound->Loc("uInstanceBase"), static_cast<GLint>(b.first));
    glBindVertexArray(b.mesh->vao);
    // The pointer calls below capture the buffer bound at this moment. Moving the pointers to the
    // batch's first instance does the work of a base instance, which GL 3.3 draws do not have.
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    size_t base = b.first * sizeof(Instance);
    const GLsizei stride = sizeof(Instance);
    // A mat4 attribute fills four locations of one vec4 each, here at 0, 16, 32 and 48 bytes; this
    // needs the matrix to be the first field of Instance.
    for (GLuint a = 0; a < 4; ++a)
      glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + a * 4 * sizeof(float)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, c0)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, c1)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, c2)));
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, p)));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, x)));
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.count));
    ++m_stats.drawCalls;
    (shadowPass ? m_stats.shadowTriangles : m_stats.triangles) += static_cast<int64_t>(b.mesh->indexCount / 3) * static_cast<int64_t>(b.count);
    m_stats.instances += static_cast<int>(b.count);
  }
  glBindVertexArray(0);
  // Back to the winding RenderCamera sets up, as the last batch may have been mirrored.
  glFrontFace(GL_CW);
}

// Draws the depth map of the first shadow-casting directional light into slot target, fitted to
// what the main camera sees. It refills m_entries, m_instances and m_batches, the same scratch
// arrays DrawMeshes uses, so the two cannot be interleaved.
void SceneRenderer::RenderShadowMap(const RenderFrame& frame, const Camera& mainCamera, int target) {
  ShadowMap& map = m_shadowMaps[target];
  // Off until the map is finished, so both early returns leave it marked as not to be read.
  map.on = false;
  const Light* caster = nullptr;
  // Takes the first match in frame order, and so does SetupLights when it puts the caster first.
  // The two choices have to agree, or the shader would apply this map to another light.
  for (const Light* l : frame.lights)
    if (l->type == LightType::Directional && l->shadows != LightShadows::None && l->intensity > 0.f) {
      caster = l;
      break;
    }
  if (!caster || m_options.shadowMapSize <= 0) return;

  // The slice of the main camera's view that receives shadows, seen from the light.
  float nearZ = mainCamera.nearClipPlane;
  // A shorter range covers less ground with the same number of texels, which makes the shadows
  // sharper.
  float farZ = std::min(mainCamera.farClipPlane, m_options.shadowDistance);
  Vector3 dir = caster->direction().normalized();
  // Up cannot guide the rotation when the light points almost straight up or down, within about 8
  // degrees, so forward takes its place.
  Quaternion rot = Quaternion::LookRotation(dir, std::fabs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up());
  // The light's space turns with the light but has its origin at the world's. Its axes therefore
  // do not shift with the camera, which the snapping below needs.
  Matrix4x4 lightToWorld = Matrix4x4::TRS(Vector3{}, rot, Vector3::one());
  Matrix4x4 worldToLight = lightToWorld.inverse();
  Vector3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
  for (float z : {nearZ, farZ})
    for (float x : {0.f, 1.f})
      for (float y : {0.f, 1.f}) {
        // The eight corners of the view slice, in the light's space, give the box the map has to
        // cover.
        Vector3 p = worldToLight.MultiplyPoint3x4(mainCamera.ViewportToWorldPoint({x, y, z}));
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
      }
  // Square and snapped to whole texels, so the shadows do not crawl as the camera moves.
  float size = std::max(mx.x - mn.x, mx.y - mn.y);
  // A slice 60 across on a map of 2048 gives texels of about 0.029.
  float texel = size / static_cast<float>(m_options.shadowMapSize);
  Vector3 c = (mn + mx) * 0.5f;
  // With texels of 0.03 a centre of 10.01 becomes 333 * 0.03 = 9.99, and it stays there until the
  // camera has moved into the next texel.
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  // Snapping moves the centre by up to a texel, so one is added on each side to keep the slice's
  // edge inside.
  float half = size * 0.5f + texel;
  map.texel = texel;
  // Starts 120 in front of the slice, toward the light, so that tall or distant things outside the
  // view can still throw shadows into it.
  Matrix4x4 proj = Matrix4x4::Ortho(c.x - half, c.x + half, c.y - half, c.y + half, mn.z - 120.f, mx.z + 5.f);
  map.viewProj = proj * worldToLight;
  Frustum lightFrustum = Frustum::FromMatrix(map.viewProj);

  m_entries.clear();
  m_instances.clear();
  m_batches.clear();
  // Goes through all meshes of the frame and not the camera's visible ones, because an item out of
  // sight may cast a shadow that is in sight.
  for (uint32_t i = 0; i < frame.meshes.size(); ++i) {
    const RenderItem& item = frame.meshes[i];
    if (!item.renderer || !item.renderer->castShadows) continue;
    if (caster->cullingMask != -1 && !(caster->cullingMask & (1 << item.layer))) continue;
    if (!lightFrustum.Intersects(item.worldBounds)) continue;
    // The first material decides for the whole item.
    const Material* m = item.materials.empty() || !item.materials[0] ? m_defaultMaterial.get() : item.materials[0].get();
    if (Transparent(m->renderQueue())) continue;
    Kind k = KindOf(m->shader());
    // The depth program cannot cut the dissolve pattern out and would draw the full shape, so a
    // part casts nothing until at least half of it shows.
    if (k == Kind::Dissolve && m->GetFloat("_Progress") < 0.5f) continue;
    DrawEntry e;
    e.item = i;
    const Matrix4x4& w = item.localToWorld;
    // Determinant of the upper 3x3 part; it is negative when the item is mirrored along an odd
    // number of axes.
    float det = w(0, 0) * (w(1, 1) * w(2, 2) - w(2, 1) * w(1, 2)) - w(0, 1) * (w(1, 0) * w(2, 2) - w(1, 2) * w(2, 0)) +
                w(0, 2) * (w(1, 0) * w(2, 1) - w(1, 1) * w(2, 0));
    e.mirrored = det < 0.f;
    m_entries.push_back(e);
  }
  // Brings equal meshes with equal mirroring together, since the loop below only extends the last
  // batch. Which mesh comes first does not matter for depth.
  std::sort(m_entries.begin(), m_entries.end(), [&](const DrawEntry& a, const DrawEntry& b) {
    return std::tie(frame.meshes[a.item].mesh, a.mirrored) < std::tie(frame.meshes[b.item].mesh, b.mirrored);
  });
  for (const DrawEntry& e : m_entries) {
    const RenderItem& item = frame.meshes[e.item];
    GpuMesh* gm = MeshFor(item.mesh);
    if (!gm) continue;
    const Geometry* g = &gm->shadow;
    if (m_batches.empty() || m_batches.back().mesh != g || m_batches.back().mirrored != e.mirrored)
      m_batches.push_back(Batch{g, Kind::Standard, 0, e.mirrored, item.mesh->skinned(), false, m_instances.size(), 0});
    // Only the matrix and the bone range are filled, as the depth programs read nothing else.
    Instance inst;
    std::memcpy(inst.model, item.localToWorld.m, sizeof inst.model);
    inst.x[0] = static_cast<float>(item.boneOffset);
    inst.x[1] = static_cast<float>(item.boneCount);
    inst.x[2] = inst.x[3] = 0.f;
    m_instances.push_back(inst);
    ++m_batches.back().count;
  }
  m_stats.shadowCasters = static_cast<int>(m_instances.size());

  glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
  glViewport(0, 0, m_options.shadowMapSize, m_options.shadowMapSize);
  // glClear obeys the scissor box and the depth mask, so both are set before it; a rectangle left
  // from a camera would otherwise clear just a part of the map.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  // Fronts away from the light would be cleaner, but thin parts would then cast nothing.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Moves the stored depth away from the light, by more on steep surfaces. Together with the
  // offset along the normal in the shaders this keeps lit faces from shadowing themselves.
  glPolygonOffset(2.f, 4.f);
  DrawBatches(m_batches, map.viewProj, {}, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Set last, once the map holds this frame's depth.
  map.on = true;
}

// Finds or makes the framebuffer for a camera's named texture. When it has to build or resize, it
// leaves framebuffer 0 bound, so the caller binds the target after this call.
SceneRenderer::Target& SceneRenderer::TargetFor(const Camera& cam) {
  Target& t = m_targets[cam.targetTexture];
  int w = std::max(1, cam.targetTextureWidth), h = std::max(1, cam.targetTextureHeight);
  if (t.fbo && t.width == w && t.height == h) return t;
  // A change of size gives the same GL names new storage instead of making new objects, so the
  // texture's id stays as it was.
  if (!t.fbo) {
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
  }
  t.width = w;
  t.height = h;
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    LogWarning("[SceneRenderer::Render] the target texture \"{}\" is incomplete", cam.targetTexture);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Rows of a render target run bottom first; the texture is addressed like any other.
  if (m_textures) m_textures->SetRenderTarget(cam.targetTexture, GlTexture{t.color, w, h});
  return t;
}

// Lightens the background colour, red most and blue least, and caps it at 1: a grey of 0.2 gives
// 0.45, 0.43, 0.39. The sky and the fog both use it, so distant objects fade into the colour
// behind them.
Color SceneRenderer::HorizonColor(const Camera& cam) {
  const Color bg = cam.backgroundColor;
  return Color(std::min(1.f, bg.r * 1.5f + 0.15f), std::min(1.f, bg.g * 1.4f + 0.15f), std::min(1.f, bg.b * 1.2f + 0.15f), 1.f);
}

// Takes the sun from light 0 of m_lights, so SetupLights must have run for this camera.
void SceneRenderer::DrawSky(const Camera& cam) {
  Matrix4x4 inv = cam.viewProjectionMatrix().inverse();
  m_skyProgram.Use();
  glUniformMatrix4fv(m_skyProgram.Loc("uInvViewProj"), 1, GL_FALSE, inv.m);
  Color bg = cam.backgroundColor;
  // The camera's background colour sets the mood; the gradient runs around it.
  const Color horizon = HorizonColor(cam);
  glUniform3f(m_skyProgram.Loc("uZenith"), bg.r * 0.55f, bg.g * 0.65f, bg.b * 0.85f);
  glUniform3f(m_skyProgram.Loc("uHorizon"), horizon.r, horizon.g, horizon.b);
  glUniform3f(m_skyProgram.Loc("uGround"), bg.r * 0.35f, bg.g * 0.35f, bg.b * 0.35f);
  Vector3 sun{0, 1, 0};
  // Black adds nothing, so without a directional light the sky has no sun whatever direction is
  // set.
  Color sunColor = Color::black();
  if (m_lights.dirCount > 0) {
    sun = {m_lights.dirToLight[0][0], m_lights.dirToLight[0][1], m_lights.dirToLight[0][2]};
    sunColor = {m_lights.dirColor[0][0], m_lights.dirColor[0][1], m_lights.dirColor[0][2], 1.f};
  }
  glUniform3f(m_skyProgram.Loc("uSunDir"), sun.x, sun.y, sun.z);
  glUniform3f(m_skyProgram.Loc("uSunColor"), sunColor.r, sunColor.g, sunColor.b);
  // Drawn after the opaque geometry at the far plane: only the pixels nothing covers pay for it.
  glEnable(GL_DEPTH_TEST);
  // The shader puts the sky at depth 1, the value the buffer was cleared to. A strict less-than
  // test would reject it everywhere.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(m_emptyVao);
  // Three corners at (-1, -1), (3, -1) and (-1, 3) make one triangle that covers the whole
  // viewport.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  ++m_stats.drawCalls;
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

// Gathers the visible items of one pass, sorts them, turns them into batches and draws.
// RenderCamera calls it twice from the same m_visible, for the opaque and then the blended
// materials; an item with both kinds of slot takes part in both.
void SceneRenderer::DrawMeshes(const RenderFrame& frame, const Camera& cam, const Matrix4x4& viewProj, bool transparent) {
  Vector3 camPos = cam.transform().position();
  m_entries.clear();
  for (uint32_t idx : m_visible) {
    const RenderItem& item = frame.meshes[idx];
    // An item without materials still gets one slot, filled by the default material. Each slot
    // draws the whole mesh, so further materials are layers over the first.
    size_t slots = std::max<size_t>(1, item.materials.size());
    for (size_t s = 0; s < slots; ++s) {
      const Material* m = s < item.materials.size() && item.materials[s] ? item.materials[s].get() : m_defaultMaterial.get();
      int queue = m->renderQueue();
      if (Transparent(queue) != transparent) continue;
      DrawEntry e;
      e.item = idx;
      e.lod = LodFor(item, cam);
      e.material = m;
      e.kind = KindOf(m->shader());
      e.queue = queue;
      // An empty or missing name gives the white texture, which DrawBatches recognises by its id
      // and draws without sampling.
      e.texture = m_textures ? m_textures->Get(m->mainTexture()).id : 0;
      const Matrix4x4& w = item.localToWorld;
      float det = w(0, 0) * (w(1, 1) * w(2, 2) - w(2, 1) * w(1, 2)) - w(0, 1) * (w(1, 0) * w(2, 2) - w(1, 2) * w(2, 0)) +
                  w(0, 2) * (w(1, 0) * w(2, 1) - w(1, 1) * w(2, 0));
      e.mirrored = det < 0.f;
      if (transparent) e.distance = (item.worldBounds.center() - camPos).sqrMagnitude();
      m_entries.push_back(e);
    }
  }
  if (m_entries.empty()) return;
  if (!transparent) {
    // Within a batch nearest first, so hidden pixels fail the depth test before they are shaded.
    for (DrawEntry& e : m_entries) e.distance = (frame.meshes[e.item].worldBounds.center() - camPos).sqrMagnitude();
    // The queue goes first because it is a demand of the material. Kind and texture follow to keep
    // program changes few, then the fields that would break a batch, and distance last, since it
    // may not split equal items.
    std::sort(m_entries.begin(), m_entries.end(), [&](const DrawEntry& a, const DrawEntry& b) {
      return std::make_tuple(a.queue, a.kind, a.texture, frame.meshes[a.item].mesh, a.lod, a.mirrored, a.distance) <
             std::make_tuple(b.queue, b.kind, b.texture, frame.meshes[b.item].mesh, b.lod, b.mirrored, b.distance);
    });
  } else {
    // Back to front; equal neighbours still share a draw.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const DrawEntry& a, const DrawEntry& b) {
      if (a.queue != b.queue) return a.queue < b.queue;
      // Squared distances sort the same as true ones and save the root. The sort is stable, so
      // items at equal distance keep the order they were gathered in and do not swap at random.
      return a.distance > b.distance;
    });
  }
  m_instances.clear();
  m_batches.clear();
  for (const DrawEntry& e : m_entries) {
    const RenderItem& item = frame.meshes[e.item];
    GpuMesh* gm = MeshFor(item.mesh);
    if (!gm) continue;
    const Geometry* g = &gm->lod(e.lod);
    // Any difference the draw cannot absorb starts a new batch. Skinning is not compared, as it
    // follows from the mesh.
    if (m_batches.empty() || m_batches.back().mesh != g || m_batches.back().kind != e.kind ||
        m_batches.back().texture != e.texture || m_batches.back().mirrored != e.mirrored ||
        m_batches.back().large != (e.lod == 0))
      m_batches.push_back(Batch{g, e.kind, e.texture, e.mirrored, item.mesh->skinned(), e.lod == 0, m_instances.size(), 0});
    // Comes after the batch is opened, because the batch took m_instances.size() as the index of
    // this very instance.
    m_instances.emplace_back();
    FillInstance(m_instances.back(), item, e.material, e.kind);
    ++m_batches.back().count;
  }
  m_stats.items += static_cast<int>(m_instances.size());
  // Bound for each pass, since Render may swap the two maps from one frame to the next.
  glActiveTexture(GL_TEXTURE0 + kTexUnitShadow);
  glBindTexture(GL_TEXTURE_2D, m_shadowMaps[m_shadowRead].texture);
  glActiveTexture(GL_TEXTURE0);
  DrawBatches(m_batches, viewProj, camPos, false);
  // The last batch may have left blending on and depth writes off; the sky, the effects and the
  // next camera's clear expect the opposite.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Two triangles spanning centre ± across ± along, the texture's u across and v along.
void SceneRenderer::AppendQuad(Vector3 centre, Vector3 across, Vector3 along, const Color& color,
                               std::vector<EffectVertex>& out) {
  // Corners in units of the half extents, as two triangles. Halving and adding 0.5 turns -1 and 1
  // into the texture coordinates 0 and 1.
  static const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  for (const auto& c : corners) {
    EffectVertex v;
    Vector3 pos = centre + across * c[0] + along * c[1];
    v.pos[0] = pos.x, v.pos[1] = pos.y, v.pos[2] = pos.z;
    v.uv[0] = c[0] * 0.5f + 0.5f;
    v.uv[1] = c[1] * 0.5f + 0.5f;
    Copy4(v.color, color);
    out.push_back(v);
  }
}

// Writes one quad per particle, turned to the camera, or drawn out along its flight when
// velocityStretch is above zero. The shift toward the camera is at most half the distance: a
// particle of size 2 moves 1 when it is 10 away, but 0.5 when it is 1 away, so it cannot pass
// behind the camera.
void SceneRenderer::AppendParticles(const std::vector<ParticleState>& particles, float velocityStretch, Vector3 camPos,
                                    Vector3 forward, Vector3 right, Vector3 up, std::vector<EffectVertex>& out) {
  for (const ParticleState& p : particles) {
    float h = p.size * 0.5f;
    Vector3 across = right * h, along = up * h;
    Vector3 toParticle = p.position - camPos;
    float distance = toParticle.magnitude();
    // A particle right at the camera has no direction to it; the view direction serves instead of
    // a division by zero.
    Vector3 ray = distance > 1e-4f ? toParticle / distance : forward;
    // Drawn half its size nearer the camera than it is, so a large puff or flash on the ground is
    // not cut off in a hard line where it meets it (for a camera looking down 45 degrees or more).
    Vector3 centre = p.position - ray * std::min(h, distance * 0.5f);
    if (velocityStretch > 0.f) {
      // Along the flight as the camera sees it: the part of the velocity across the view ray.
      Vector3 seen = p.velocity - ray * Vector3::Dot(p.velocity, ray);
      float speed = seen.magnitude();
      // One flying straight at or away from the camera shows no direction of flight and keeps its
      // square shape.
      if (speed > 1e-4f) {
        Vector3 axis = seen / speed;
        across = Vector3::Cross(axis, ray).normalized() * h;
        // Size 0.4, speed 10 and stretch 0.05 give 0.2 + 0.5 * 10 * 0.05 = 0.45 each way: a streak
        // 0.9 long and 0.4 wide.
        along = axis * (h + 0.5f * speed * velocityStretch);
      }
    }
    AppendQuad(centre, across, along, p.color, out);
  }
}

// Builds a ribbon through the recorded points and the present position, two vertices per point,
// then spells it out as triangles. Each point's t runs from 0 at the head to 1 at the end of its
// life and drives width, colour and texture.
void SceneRenderer::AppendTrail(const TrailRenderer& trail, Vector3 camPos, std::vector<EffectVertex>& out) {
  int n = trail.positionCount();
  std::vector<TrailPoint>& pts = m_trailPoints;
  pts.clear();
  for (int i = 0; i < n; ++i)
    pts.push_back({trail.GetPosition(i), trail.time > 0.f ? Mathf::Clamp01(trail.GetAge(i) / trail.time) : 1.f});
  Vector3 head = trail.transform().position();
  // The object may have moved on since the last recorded point. It is added as the newest, unless
  // it lies within 0.0001 of that point, where the tangent would have no clear direction.
  if (pts.empty() || (pts.back().position - head).sqrMagnitude() > 1e-8f) pts.push_back({head, 0.f});
  if (pts.size() < 2) return;
  std::vector<EffectVertex>& strip = m_trailStrip;
  strip.resize(pts.size() * 2);
  for (size_t i = 0; i < pts.size(); ++i) {
    // The tangent runs from the point before to the point after, so the ribbon bends evenly; the
    // two ends use the one neighbour they have.
    Vector3 a = pts[i > 0 ? i - 1 : i].position, b = pts[i + 1 < pts.size() ? i + 1 : i].position;
    Vector3 tangent = (b - a).normalized();
    // At right angles to both the trail and the view, so the ribbon shows its full width to the
    // camera.
    Vector3 side = Vector3::Cross(tangent, (camPos - pts[i].position).normalized()).normalized();
    float t = pts[i].t;
    float width = trail.startWidth + (trail.endWidth - trail.startWidth) * t;
    Color c = Color::Lerp(trail.startColor, trail.endColor, t);
    for (int s = 0; s < 2; ++s) {
      Vector3 p = pts[i].position + side * (width * (s ? 0.5f : -0.5f));
      EffectVertex& v = strip[i * 2 + static_cast<size_t>(s)];
      v.pos[0] = p.x, v.pos[1] = p.y, v.pos[2] = p.z;
      v.uv[0] = t;
      v.uv[1] = static_cast<float>(s);
      Copy4(v.color, c);
    }
  }
  // Each pair of neighbouring points makes a quad of two triangles: 5 points give 4 quads and 24
  // vertices.
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const EffectVertex &a = strip[i * 2], &b = strip[i * 2 + 1], &c = strip[i * 2 + 2], &d = strip[i * 2 + 3];
    for (const EffectVertex* v : {&a, &b, &d, &a, &d, &c}) out.push_back(*v);
  }
}

// Adds one mark on a surface, or its glow, depending on the flag. DrawEffects calls it once for
// each. Once faded out it adds nothing, so old glows cost no vertices.
void SceneRenderer::AppendDecal(const Decal& d, bool glow, std::vector<EffectVertex>& out) {
  Color c = glow ? d.glow : d.color;
  if (glow) {
    // The glow is gone after 0.8 seconds: at age 0.4 half of it is left.
    c.a *= Mathf::Clamp01(1.f - d.age / 0.8f);
  } else {
    // The mark fades over its last 2 seconds, or over its whole life if that is shorter. With a
    // life of 10 it is at full strength until 8 and at half at age 9.
    const float fadeTime = std::min(2.f, d.life);
    c.a *= Mathf::Clamp01((d.life - d.age) / fadeTime);
  }
  if (c.a <= 0.f) return;
  Vector3 n = d.normal;
  // The cross product shrinks to nothing when both directions agree, so floors and ceilings use
  // right instead of up.
  Vector3 side = Vector3::Cross(n, std::fabs(n.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
  // Needs side while it is still of unit length, so it is worked out before the next line scales
  // it.
  Vector3 across = Vector3::Cross(n, side) * (d.size * 0.5f);
  side = side * (d.size * (glow ? 0.3f : 0.5f));
  // Half of 0.6 is the 0.3 used for side, so the glow is a square of 60 percent of the mark's
  // width.
  if (glow) across = across * 0.6f;
  // Lifted off the surface a little so the depth test does not cut it up.
  Vector3 centre = d.position + n * 0.03f;
  AppendQuad(centre, side, across, c, out);
}

// Collects particles, trails and decals into one vertex array with a list of ranges, uploads it
// once and draws range by range. It runs last for a camera, so the quads are tested against the
// depth of the opaque scene.
void SceneRenderer::DrawEffects(const RenderFrame& frame, const Camera& cam, const Matrix4x4& viewProj) {
  // Gathered per (blend, texture): additive effects in any order look the same.
  for (EffectGroup& g : m_effectGroups) g.vertices.clear();
  Vector3 camPos = cam.transform().position();
  Vector3 right = cam.transform().right(), up = cam.transform().up();
  Frustum f = cam.frustum();
  // Returns the vertex list for a look. The groups stay from frame to frame with emptied lists.
  // Adding a group can move the others, so a returned reference is good only until the next call.
  auto groupFor = [&](const Material* m, bool particle) -> std::vector<EffectVertex>& {
    Kind k = m ? KindOf(m->shader()) : Kind::Additive;
    // Whatever is not additive is drawn with ordinary alpha blending, including materials meant
    // for solid meshes.
    if (k != Kind::Additive) k = Kind::Tinted;
    GLuint tex = 0;
    if (m && !m->mainTexture().empty() && m_textures) tex = m_textures->Get(m->mainTexture()).id;
    else if (particle && m_textures) tex = m_textures->SoftDot().id;
    else if (m_textures) tex = m_textures->White().id;
    for (EffectGroup& g : m_effectGroups)
      if (g.kind == k && g.texture == tex) return g.vertices;
    // Kept in (blend, texture) order, so the draws come out in the same order every frame.
    auto at = std::find_if(m_effectGroups.begin(), m_effectGroups.end(), [&](const EffectGroup& g) {
      return std::make_pair(static_cast<int>(g.kind), g.texture) > std::make_pair(static_cast<int>(k), tex);
    });
    return m_effectGroups.insert(at, EffectGroup{k, tex, {}})->vertices;
  };
  auto tintOf = [&](const Material* m) {
    // Effects multiply their texture by twice the tint; other materials show their colour as is.
    if (!m) return Color(1, 1, 1, 1);
    Kind k = KindOf(m->shader());
    if (k == Kind::Additive || k == Kind::Tinted) return m->GetColor("_TintColor") * 2.f;
    return m->GetColor("_Color");
  };
  for (const ParticleSystem* ps : frame.particleSystems) {
    if (!cam.DrawsLayer(ps->gameObject()->layer())) continue;
    m_particleScratch.clear();
    ps->GetParticles(m_particleScratch);
    if (m_particleScratch.empty()) continue;
    const Material* m = ps->material.get();
    Color tint = tintOf(m);
    // The tint goes into the vertex colours, so materials that differ in nothing but tint share
    // one group and one draw.
    for (ParticleState& p : m_particleScratch) p.color = Mul(p.color, tint);
    m_stats.particles += static_cast<int>(m_particleScratch.size());
    AppendParticles(m_particleScratch, ps->velocityStretch, camPos, cam.transform().forward(), right, up, groupFor(m, true));
  }
  for (const TrailRenderer* tr : frame.trails) {
    if (!cam.DrawsLayer(tr->gameObject()->layer())) continue;
    BoundingBox b = tr->bounds();
    // A trail with empty bounds is not culled, as there is nothing to test against the view.
    if (!b.empty() && !f.Intersects(b)) continue;
    const Material* m = tr->sharedMaterial().get();
    std::vector<EffectVertex>& g = groupFor(m, false);
    // The group may already hold vertices of other effects, so only those added from here on are
    // tinted.
    size_t before = g.size();
    AppendTrail(*tr, camPos, g);
    Color tint = tintOf(m);
    for (size_t i = before; i < g.size(); ++i) {
      g[i].color[0] *= tint.r, g[i].color[1] *= tint.g, g[i].color[2] *= tint.b, g[i].color[3] *= tint.a;
    }
    if (g.size() > before) ++m_stats.trails;
  }
  m_effectDraws.clear();
  m_effectVertices.clear();
  // Marks on surfaces first, so the effects above them are not darkened by them.
  if (!frame.decals.empty() && m_textures) {
    // A smoke puff's ragged edge reads as soot; the plain dot's soft fall-off would leave a faint smudge.
    GLuint soot = m_textures->Get("Textures/Effect/Smoke").id, hot = m_textures->Get("Textures/Effect/Glow").id;
    if (!soot) soot = m_textures->SoftDot().id;
    if (!hot) hot = m_textures->SoftDot().id;
    const size_t marks = m_effectVertices.size();
    for (const Decal& d : frame.decals) AppendDecal(d, false, m_effectVertices);
    if (m_effectVertices.size() > marks)
      m_effectDraws.push_back(EffectDraw{Kind::Tinted, soot, marks, m_effectVertices.size() - marks});
    const size_t glows = m_effectVertices.size();
    // A second walk over the decals puts all the marks beneath all the glows, so no mark darkens a
    // neighbour's glow.
    for (const Decal& d : frame.decals) AppendDecal(d, true, m_effectVertices);
    if (m_effectVertices.size() > glows)
      m_effectDraws.push_back(EffectDraw{Kind::Additive, hot, glows, m_effectVertices.size() - glows});
    m_stats.decals += static_cast<int>(frame.decals.size());
  }
  // Joins the groups into the one array; each draw keeps its start and length in it.
  for (const EffectGroup& g : m_effectGroups) {
    if (g.vertices.empty()) continue;
    m_effectDraws.push_back(EffectDraw{g.kind, g.texture, m_effectVertices.size(), g.vertices.size()});
    m_effectVertices.insert(m_effectVertices.end(), g.vertices.begin(), g.vertices.end());
  }
  if (m_effectVertices.empty()) return;
  glBindVertexArray(m_effectVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_effectVbo);
  size_t bytes = m_effectVertices.size() * sizeof(EffectVertex);
  if (bytes > m_effectCapacity) m_effectCapacity = bytes + bytes / 2;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_effectCapacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_effectVertices.data());
  m_effectProgram.Use();
  glUniformMatrix4fv(m_effectProgram.Loc("uViewProj"), 1, GL_FALSE, viewProj.m);
  glUniform1i(m_effectProgram.Loc("uTex"), kTexUnitMain);
  // Quads and ribbons may turn either side to the camera, and culling would drop some of them.
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0 + kTexUnitMain);
  for (const EffectDraw& g : m_effectDraws) {
    SetBlend(g.kind);
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(g.first), static_cast<GLsizei>(g.count));
    ++m_stats.drawCalls;
  }
  glBindVertexArray(0);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Draws one camera into the screen or its texture. The steps depend on each other: viewport,
// lights and fog feed BindProgram, and culling feeds both mesh passes. A camera whose rectangle
// comes out empty returns early and is not counted in the statistics.
void SceneRenderer::RenderCamera(const RenderFrame& frame, const Camera& cam, int screenWidth, int screenHeight) {
  int tw = screenWidth, th = screenHeight;
  if (!cam.targetTexture.empty()) {
    Target& t = TargetFor(cam);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    tw = t.width;
    th = t.height;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  Rect r = cam.rect;
  int x = static_cast<int>(std::lround(Mathf::Clamp01(r.x) * static_cast<float>(tw)));
  int y = static_cast<int>(std::lround(Mathf::Clamp01(r.y) * static_cast<float>(th)));
  // The difference of two rounded edges, not a rounded width, so cameras side by side meet
  // exactly. On 1001 pixels two halves become 0 to 501 and 501 to 1001, without a gap or an
  // overlap.
  int w = static_cast<int>(std::lround(Mathf::Clamp01(r.x + r.width) * static_cast<float>(tw))) - x;
  int h = static_cast<int>(std::lround(Mathf::Clamp01(r.y + r.height) * static_cast<float>(th))) - y;
  if (w <= 0 || h <= 0) return;
  glViewport(x, y, w, h);
  // The viewport does not limit glClear but the scissor box does, so a camera in a corner clears
  // its own corner only.
  glScissor(x, y, w, h);
  m_viewport[0] = static_cast<float>(x), m_viewport[1] = static_cast<float>(y);
  m_viewport[2] = static_cast<float>(w), m_viewport[3] = static_cast<float>(h);
  // Used with m_viewport by small and merged items, whose shader works out a pixel's world
  // position from its depth.
  m_invViewProj = cam.viewProjectionMatrix().inverse();
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  SetupLights(frame, cam);
  // Haze toward the sky's horizon colour, or toward the clear colour of a camera without a sky.
  const Color haze = cam.clearFlags == CameraClearFlags::Skybox ? HorizonColor(cam) : cam.backgroundColor;
  // The fourth value is the density; below zero it would thin out where it should thicken, so it
  // stops at 0. With 0.01 a pixel 112 away is 100 past the clear zone and takes 1 - exp(-1), about
  // 63 percent, of the haze.
  m_fog[0] = haze.r, m_fog[1] = haze.g, m_fog[2] = haze.b, m_fog[3] = std::max(cam.fogDensity, 0.f);
  switch (cam.clearFlags) {
    case CameraClearFlags::Skybox:
      // Colour is not cleared, because the sky is drawn over all pixels the opaque pass leaves
      // open.
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::SolidColor:
      glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Depth:
      // Keeps the colours already there, so this camera draws on top of an earlier one.
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Nothing:
      break;
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  Matrix4x4 viewProj = cam.viewProjectionMatrix();
  RenderSystem::Cull(cam, frame, m_visible);
  DrawMeshes(frame, cam, viewProj, false);
  // Goes between the two passes: blended items leave no depth, so a sky drawn after them would
  // cover them.
  if (cam.clearFlags == CameraClearFlags::Skybox) DrawSky(cam);
  // A software rasteriser starts on what it was handed at a flush: the opaque pass is rasterised
  // while the blended one and the effects are still being prepared.
  glFlush();
  DrawMeshes(frame, cam, viewProj, true);
  DrawEffects(frame, cam, viewProj);
  // Switched off so the clears of whole targets that follow are not cut to this camera's
  // rectangle.
  glDisable(GL_SCISSOR_TEST);
  ++m_stats.cameras;
}

// Draws a complete frame into the cameras' textures and the screen. The statistics start over
// here, even if the renderer is not ready. Swapping the buffers is left to the caller.
void SceneRenderer::Render(const RenderFrame& frame, int screenWidth, int screenHeight) {
  m_stats = {};
  ++m_frame;
  m_hasMain = false;
  if (!m_ready) return;
  // A pointer, not a copy: the frame has to stay alive while its batches are drawn, as
  // AppendMerged reads the bones through it.
  m_currentFrame = &frame;
  // Before the shadow map and the cameras, both of which read the matrices.
  UploadBones(frame);
  const Camera* main = Camera::main();
  if (m_shadowPending) {
    // Drawn at the end of the last frame.
    m_shadowRead = 1 - m_shadowRead;
    // Cleared after the swap, so one prepared map is taken up once. If PrepareShadows is not
    // called again, the next frame draws its own map.
    m_shadowPending = false;
  } else if (main) {
    // No map was prepared, as on the first frame, so it is drawn now and read straight away.
    RenderShadowMap(frame, *main, m_shadowRead);
  } else {
    m_shadowMaps[m_shadowRead].on = false;
  }
  // Cameras drawing into textures first: the screen may show what they drew.
  for (int pass = 0; pass < 2; ++pass)
    for (const Camera* cam : frame.cameras) {
      // Pass 0 skips cameras without a target texture, pass 1 those with one.
      if (cam->targetTexture.empty() != (pass == 1)) continue;
      RenderCamera(frame, *cam, screenWidth, screenHeight);
    }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, screenWidth, screenHeight);
  // When no camera drew anything, the screen gets a plain dark colour instead of leftovers from an
  // earlier frame.
  if (m_stats.cameras == 0) {
    glClearColor(0.08f, 0.08f, 0.09f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  if (main) {
    // Kept after the frame together with m_hasMain, which says whether there was a main camera to
    // take it from.
    m_mainViewProj = main->viewProjectionMatrix();
    m_hasMain = true;
  }
  EvictMeshes();
}

// Draws the next frame's shadow map ahead of time, into the slot that is not being read. Call it
// after Render with the same frame: it does not upload bones and uses those already on the GPU.
// The shadows are then seen from this frame's camera and poses, one frame behind the picture they
// appear in.
void SceneRenderer::PrepareShadows(const RenderFrame& frame) {
  if (!m_ready) return;
  m_currentFrame = &frame;
  const Camera* main = Camera::main();
  if (!main) return;
  RenderShadowMap(frame, *main, 1 - m_shadowRead);
  m_shadowPending = true;
}

}  // namespace engine
