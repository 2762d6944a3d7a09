#pragma once
// Particle systems and trails.
//
// A particle system keeps its timing exactly in every run: playing, emitting, how many
// particles are alive and until when. Each particle moves on a closed-form path (start position
// and velocity, plus gravity), so its state at any moment is computed on demand and nothing is
// integrated per frame. The start values are drawn only when the RenderSystem simulates effects
// (the desktop turns that on) and come from the system's own generator, never from the game's
// Random, so drawing particles cannot change a battle. Trails record points only then too.
//
// The RenderSystem advances both in AfterLateUpdate, after everything has moved this frame.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/field_codec.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/ring_buffer.h"

namespace engine {

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
// Where particles start and which way they fly: Point (all directions), Sphere and Hemisphere
// (outwards; the hemisphere towards +z), Cone (along +z, spreading by shapeAngle), Box (along +z).
enum class ParticleSystemShapeType { Point = 0, Sphere = 1, Hemisphere = 2, Cone = 3, Box = 4 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

struct ParticleBurst {
  float time = 0.f;  // seconds into each cycle
  int count = 1;
};

template <>
struct FieldCodec<ParticleBurst> {
  // {"time": 0.0, "count": 10}
  static bool Read(const nlohmann::json& j, ParticleBurst& v, BuildContext&, std::string& err);
  static void Copy(ParticleBurst& d, const ParticleBurst& s, const CloneMap&) { d = s; }
};

// One particle as the renderer draws it (billboards facing the camera).
struct ParticleState {
  Vector3 position;  // world space
  Vector3 velocity;  // world space
  float size = 1.f;
  Color color;
  float age = 0.f;
  float lifetime = 1.f;
};

class ParticleSystem : public Component {
 public:
  // Serialised settings.
  float duration = 5.f;  // one cycle of emission
  bool loop = true;
  bool playOnAwake = true;  // plays whenever the object becomes active
  float startDelay = 0.f;
  float startLifetime = 5.f;
  float startSpeed = 5.f;
  float startSize = 1.f;
  float speedVariation = 0.f;  // 0..1: each particle's speed is startSpeed x (1 - variation x r)
  float sizeVariation = 0.f;   // 0..1: the same for size
  Color startColor = Color::white();
  bool colorOverLifetime = false;  // blend towards endColor over each particle's life
  Color endColor = Color(1.f, 1.f, 1.f, 0.f);
  float endSizeMultiplier = 1.f;  // size at the end of life, as a multiple of the start size
  float gravityModifier = 0.f;    // times the engine gravity (9.81 down)
  int maxParticles = 1000;
  bool emissionEnabled = true;
  float rateOverTime = 10.f;  // particles per second
  std::vector<ParticleBurst> bursts;
  ParticleSystemShapeType shape = ParticleSystemShapeType::Cone;
  float shapeRadius = 1.f;
  float shapeAngle = 25.f;               // cone half angle, degrees
  Vector3 shapeBoxSize = Vector3::one();  // box
  ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
  bool useUnscaledTime = false;
  int randomSeed = 0;  // 0: derived from the object, still the same in every run
  // 0 draws each particle as a square facing the camera. Above 0 the square is stretched along
  // the particle's flight as the camera sees it, by this many seconds of its speed (sparks,
  // streaks, flames); the texture's v runs along the flight.
  float velocityStretch = 0.f;
  std::shared_ptr<Material> material;

  // Room for a few emissions is taken when the system is made (with its effect's pool, at set-up),
  // so a one-shot effect's first use in a battle allocates nothing.
  ParticleSystem() { m_batches.reserve(8); }

  // Control. withChildren also applies to the active particle systems below this object.
  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Emits count particles now (also when stopped).
  void Emit(int count);
  // Runs the system forward by `seconds` at once (from the start when `restart`).
  void Simulate(float seconds, bool withChildren = true, bool restart = true);

  // State. isPlaying turns false at Stop, and for a system that does not loop once its cycle
  // has ended and its last particle has died.
  bool isPlaying() const { return m_playing && !m_paused; }
  bool isPaused() const { return m_paused; }
  bool isEmitting() const { return m_emitting && !m_paused; }
  bool isStopped() const { return !m_playing && !m_paused && particleCount() == 0; }
  // Live particles, or more to come.
  bool IsAlive(bool withChildren = true) const;
  int particleCount() const { return m_count; }
  // Seconds into the current cycle.
  float time() const;
  // Current state of every live particle (empty unless the RenderSystem simulates effects).
  void GetParticles(std::vector<ParticleState>& out) const;

  // Called by the RenderSystem once per frame.
  void Advance(float dt, bool simulate);

  void OnEnable() override;
  void OnDisable() override;
  // Room for the most particles (or births) the settings can keep alive at once.
  void OnFieldsSet() override;

 private:
  struct Particle {
    Vector3 position;  // at birth: world or local by simulationSpace
    Vector3 velocity;
    float birth = 0.f;
    float size = 1.f;
  };
  struct Batch {
    float birth;
    int count;
  };
  template <typename F>
  void ForEach(bool withChildren, F&& f);
  void EmitNow(int count, bool simulate);
  void Expire();
  uint32_t NextRandom();
  float Random01();
  float Gravity() const { return 9.81f * gravityModifier; }
  // The most particles alive at once that the emission settings allow (Emit from code aside).
  size_t PeakCount() const;

  bool m_playing = false;
  bool m_emitting = false;
  bool m_paused = false;
  float m_clock = 0.f;     // ages are measured on this clock
  float m_playTime = 0.f;  // seconds since Play, delay included
  float m_accumulator = 0.f;
  int m_count = 0;
  uint32_t m_rng = 0;
  RingBuffer<Particle> m_particles;  // when simulating, oldest first
  RingBuffer<Batch> m_batches;       // when not, births per frame, oldest first
};

// A ribbon behind a moving object. Points are recorded only while the RenderSystem simulates
// effects; the renderer draws them followed by the object's current position.
class TrailRenderer : public Renderer {
 public:
  float time = 5.f;  // how long a point lasts, seconds
  float startWidth = 1.f;
  float endWidth = 0.f;
  float minVertexDistance = 0.1f;
  bool emitting = true;
  Color startColor = Color::white();
  Color endColor = Color(1.f, 1.f, 1.f, 0.f);

  RendererKind kind() const override { return RendererKind::Trail; }
  // Drops every point; the trail starts again from wherever the object is next.
  void Clear() {
    m_points.clear();
    m_hasLast = false;
  }
  int positionCount() const { return static_cast<int>(m_points.size()); }
  Vector3 GetPosition(int index) const;
  // Age of point i in seconds.
  float GetAge(int index) const;
  BoundingBox bounds() const override;

  // Called by the RenderSystem once per frame.
  void Record(float dt);
  void OnEnable() override;

 private:
  struct Point {
    Vector3 position;
    float age;
  };
  RingBuffer<Point> m_points;  // oldest first
  Vector3 m_last;  // where the last point was laid
  bool m_hasLast = false;
};

}  // namespace engine
