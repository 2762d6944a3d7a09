/*
 * Emits particles, ages them out and records trail points. Advance moves a system's clock, retires
 * what has outlived startLifetime through Expire, works out how many births fall in the step and
 * passes that number to EmitNow, which stores either whole particles or just a count per birth
 * time. m_count covers both stores, and the play state depends on it, so timing is alike in both
 * modes. GetParticles later computes each particle's state from its stored birth values.
 */
#include "engine/particles.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/type_registry.h"

namespace engine {

// Either key may be left out and then keeps the value v came with. An unknown key is refused
// rather than skipped, so a misspelt one is reported. On false, v may already hold the new time.
bool FieldCodec<ParticleBurst>::Read(const nlohmann::json& j, ParticleBurst& v, BuildContext&, std::string& err) {
  if (!j.is_object()) {
    err = "expected {\"time\": seconds, \"count\": particles}";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "time" && it.key() != "count") {
      err = "unknown burst key \"" + it.key() + "\"";
      return false;
    }
  if (j.contains("time")) {
    if (!j["time"].is_number() || j["time"].get<float>() < 0.f) {
      err = "a burst's \"time\" must be a number of seconds, 0 or more";
      return false;
    }
    v.time = j["time"].get<float>();
  }
  if (j.contains("count")) {
    // A count written as 10.0 is refused too, since the parser stores it as floating point.
    if (!j["count"].is_number_integer() || j["count"].get<int>() < 0) {
      err = "a burst's \"count\" must be a whole number, 0 or more";
      return false;
    }
    v.count = j["count"].get<int>();
  }
  return true;
}

// ---- ParticleSystem ----

template <typename F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
  // This system goes first and the search then starts at each child, so it is not visited twice.
  // Callbacks that call back into a system pass false, or the nested call would walk the subtree
  // again.
  f(*this);
  if (!withChildren || !gameObject()) return;
  Transform& t = transform();
  for (int i = 0; i < t.childCount(); ++i)
    for (ParticleSystem* p : t.GetChild(i)->gameObject()->GetComponentsInChildren<ParticleSystem>()) f(*p);
}

// A paused system just resumes, and one already playing is left alone, so a second Play does not
// restart the cycle. A fresh start rewinds m_playTime but not m_clock, because particles still
// alive from before measure their age on it.
void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    if (p.m_paused) {
      p.m_paused = false;
      return;
    }
    if (p.m_playing) return;
    p.m_playing = true;
    p.m_emitting = true;
    p.m_playTime = 0.f;
    p.m_accumulator = 0.f;
  });
}

// Lifts a pause as well, so after StopEmitting the remaining particles go on ageing in Advance
// until they die.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForEach(withChildren, [behavior](ParticleSystem& p) {
    p.m_playing = false;
    p.m_emitting = false;
    p.m_paused = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p.Clear(false);
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    // A stopped system can be paused while particles remain. Their ages freeze because Advance
    // returns before it moves m_clock.
    if (p.m_playing || p.m_count > 0) p.m_paused = true;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    // Both stores and the count are emptied together: m_count must equal the particles plus the
    // sum of the batch counts, as Expire subtracts from it when entries leave.
    p.m_particles.clear();
    p.m_batches.clear();
    p.m_count = 0;
  });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  bool alive = false;
  const_cast<ParticleSystem*>(this)->ForEach(withChildren, [&alive](ParticleSystem& p) {
    if (p.m_emitting || p.m_count > 0) alive = true;
  });
  return alive;
}

// With a duration of 5 and a delay of 1, a play time of 8 gives (8 - 1) mod 5 = 2 when looping,
// and 5 when not. A duration of zero returns early, as fmod by zero is not a number.
float ParticleSystem::time() const {
  float t = std::max(0.f, m_playTime - startDelay);
  if (duration <= 0.f) return 0.f;
  return loop ? std::fmod(t, duration) : std::min(t, duration);
}

// Sets no play state: a stopped system ages these particles out and stays stopped. Without a
// RenderSystem they are only counted.
void ParticleSystem::Emit(int count) {
  RenderSystem* s = RenderSystem::Current();
  EmitNow(count, s && s->simulateEffects());
}

// A span of 0.05 s runs as one step of 1/30 and a shorter one of about 0.017. Without restart, a
// paused system does not move, since Advance ignores it.
void ParticleSystem::Simulate(float seconds, bool withChildren, bool restart) {
  RenderSystem* s = RenderSystem::Current();
  bool simulate = s && s->simulateEffects();
  ForEach(withChildren, [&](ParticleSystem& p) {
    if (restart) {
      // Stop must come first: it drops the paused and playing flags, with which Play would return
      // before rewinding.
      p.Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
      p.Play(false);
    }
    // Small steps, so births spread over the time as they would frame by frame.
    for (float left = seconds; left > 0.f; left -= 1.f / 30.f) p.Advance(std::min(left, 1.f / 30.f), simulate);
  });
}

// The state must not be 0, from which this sequence gives only zeros; OnEnable and EmitNow see to
// that.
uint32_t ParticleSystem::NextRandom() {
  // xorshift32: the system's own sequence.
  m_rng ^= m_rng << 13;
  m_rng ^= m_rng >> 17;
  m_rng ^= m_rng << 5;
  return m_rng;
}

// Keeps the upper 24 bits, which a float holds exactly, so the result starts at 0 and stays below
// 1.
float ParticleSystem::Random01() { return static_cast<float>(NextRandom() >> 8) / 16777216.f; }

// Births are cut to the room under maxParticles: with 990 alive of 1000, a request for 30 makes
// 10.
void ParticleSystem::EmitNow(int count, bool simulate) {
  count = std::min(count, std::max(0, maxParticles) - m_count);
  if (count <= 0) return;
  m_count += count;
  if (!simulate) {
    // Births at the same clock value join the last batch, so repeated Emit calls between two steps
    // share one entry.
    if (!m_batches.empty() && m_batches.back().birth == m_clock) m_batches.back().count += count;
    else m_batches.push_back({m_clock, count});
    return;
  }
  // Emit may come before OnEnable has seeded the generator.
  if (m_rng == 0) m_rng = 0x9e3779b9u;
  const Matrix4x4 toWorld = gameObject() ? LocalToWorldMatrix(transform()) : Matrix4x4::identity();
  const Quaternion rot = gameObject() ? transform().rotation() : Quaternion::identity();
  // The clamp stays short of 90 degrees, where the tangent has no finite value.
  const float tanAngle = std::tan(Mathf::Clamp(shapeAngle, 0.f, 89.f) * Mathf::Deg2Rad);
  for (int i = 0; i < count; ++i) {
    auto unitVector = [this] {
      // Uniform on the sphere: z uniform in -1..1, angle uniform.
      float z = Random01() * 2.f - 1.f, a = Random01() * 2.f * Mathf::PI, r = std::sqrt(std::max(0.f, 1.f - z * z));
      return Vector3{r * std::cos(a), r * std::sin(a), z};
    };
    Vector3 pos, dir;
    switch (shape) {
      case ParticleSystemShapeType::Point:
        dir = unitVector();
        break;
      case ParticleSystemShapeType::Sphere:
      case ParticleSystemShapeType::Hemisphere: {
        dir = unitVector();
        // Mirroring keeps the directions evenly spread and costs no further random draws.
        if (shape == ParticleSystemShapeType::Hemisphere && dir.z < 0.f) dir.z = -dir.z;
        // The cube root fills the volume evenly, since volume grows with the cube of the radius: a
        // draw of 0.125 lands at half the radius.
        pos = dir * (shapeRadius * std::cbrt(Random01()));
        break;
      }
      case ParticleSystemShapeType::Cone: {
        // The square root fills the disc evenly: a draw of 0.25 lands at half the radius.
        float a = Random01() * 2.f * Mathf::PI, r = std::sqrt(Random01());
        Vector2 u{r * std::cos(a), r * std::sin(a)};
        pos = {u.x * shapeRadius, u.y * shapeRadius, 0.f};
        // The lean grows with distance from the axis: a start at the centre flies straight along
        // z, one at the rim at the full shapeAngle.
        dir = Vector3(u.x * tanAngle, u.y * tanAngle, 1.f).normalized();
        break;
      }
      case ParticleSystemShapeType::Box:
        pos = {(Random01() - 0.5f) * shapeBoxSize.x, (Random01() - 0.5f) * shapeBoxSize.y, (Random01() - 0.5f) * shapeBoxSize.z};
        dir = Vector3::forward();
        break;
    }
    Particle p;
    // Variation only lowers the value: a startSpeed of 5 with variation 0.4 gives speeds above 3
    // and up to 5.
    float speed = startSpeed * (1.f - Mathf::Clamp01(speedVariation) * Random01());
    p.size = startSize * (1.f - Mathf::Clamp01(sizeVariation) * Random01());
    p.birth = m_clock;
    // World particles take the pose at birth and stay behind when the object moves. Local ones are
    // stored untransformed, and GetParticles applies the pose of the moment.
    if (simulationSpace == ParticleSystemSimulationSpace::World) {
      p.position = toWorld.MultiplyPoint3x4(pos);
      p.velocity = rot * dir * speed;
    } else {
      p.position = pos;
      p.velocity = dir * speed;
    }
    m_particles.push_back(p);
  }
}

// Looping with rate 10, lifetime 5, duration 2 and one burst of 20: 2 + 50 + 20 x (3 + 1) + 4 =
// 136, then capped at maxParticles.
size_t ParticleSystem::PeakCount() const {
  const float life = std::max(0.f, startLifetime);
  double n = 2.0;  // the rate's carried fraction and the frame a particle dies in
  if (emissionEnabled && rateOverTime > 0.f) n += std::ceil(static_cast<double>(rateOverTime) * life);
  if (emissionEnabled && !bursts.empty() && duration > 1e-4f) {
    const double cycles = loop ? std::ceil(life / duration) + 1.0 : 1.0;
    for (const auto& b : bursts) n += std::max(0, b.count) * cycles;
  }
  n += 4.0;  // a few Emit calls from game code
  return static_cast<size_t>(std::min(n, static_cast<double>(std::max(0, maxParticles))));
}

void ParticleSystem::OnFieldsSet() {
  // Headless, each frame's births are one entry; drawn, each particle is one. Either way at most
  // the peak count is alive, so the rings never grow while the effect plays.
  const size_t peak = PeakCount();
  m_batches.reserve(peak);
  RenderSystem* s = RenderSystem::Current();
  if (s && s->simulateEffects()) m_particles.reserve(peak);
}

// Entries are oldest first and share one lifetime, so each loop stops at the first survivor. Both
// stores are checked because the mode is chosen per call. Changing startLifetime also affects
// particles already born.
void ParticleSystem::Expire() {
  const float life = startLifetime;
  while (!m_particles.empty() && m_clock - m_particles.front().birth >= life) {
    m_particles.pop_front();
    --m_count;
  }
  while (!m_batches.empty() && m_clock - m_batches.front().birth >= life) {
    m_count -= m_batches.front().count;
    m_batches.pop_front();
  }
}

void ParticleSystem::Advance(float dt, bool simulate) {
  if (m_paused || dt <= 0.f) return;
  if (!m_playing && !m_emitting && m_count == 0) return;
  m_clock += dt;
  // Expiry precedes emission so that the dead make room under maxParticles for this step's births.
  Expire();
  if (m_emitting) {
    // e0 and e1 bound the step in emission time, with the delay taken off: a delay of 1 and a step
    // from 0.9 to 1.1 emits for 0 to 0.1.
    float e0 = m_playTime - startDelay;
    m_playTime += dt;
    float e1 = m_playTime - startDelay;
    if (e1 > 0.f) {
      e0 = std::max(e0, 0.f);
      const bool ending = !loop && e1 >= duration;
      // The last step is cut at the duration: from 4.98 to 5.01 with a duration of 5, only 0.02 s
      // emits. The max keeps the span from going negative if the duration was shortened meanwhile.
      if (ending) e1 = std::max(e0, duration);
      int n = 0;
      if (emissionEnabled) {
        if (rateOverTime > 0.f) {
          // The fraction is carried over: at 10 per second, steps of 0.0625 s give 0.625, then
          // 1.25, which is one birth with 0.25 kept.
          m_accumulator += (e1 - e0) * rateOverTime;
          int whole = static_cast<int>(std::floor(m_accumulator));
          m_accumulator -= static_cast<float>(whole);
          n += whole;
        }
        if (!bursts.empty() && duration > 1e-4f) {
          // Bursts in [e0, e1), cycle by cycle.
          int c0 = static_cast<int>(std::floor(e0 / duration));
          // A step can touch two cycles: with duration 2, a step from 3.9 to 4.1 checks cycles 1
          // and 2, and a burst at time 0 fires at 4.
          int c1 = loop ? static_cast<int>(std::floor(e1 / duration)) : 0;
          for (int c = c0; c <= c1; ++c)
            for (const auto& b : bursts) {
              if (b.time >= duration) continue;
              float at = static_cast<float>(c) * duration + b.time;
              // The half-open test gives a burst on the border of two steps to the later one
              // alone.
              if (at >= e0 && at < e1) n += b.count;
            }
        }
      }
      EmitNow(n, simulate);
      if (ending) m_emitting = false;
    }
  }
  // A system that does not loop counts as playing until its last particle has died.
  if (!m_emitting && m_count == 0) m_playing = false;
}

void ParticleSystem::GetParticles(std::vector<ParticleState>& out) const {
  out.clear();
  if (m_particles.empty()) return;
  const bool local = simulationSpace == ParticleSystemSimulationSpace::Local && gameObject();
  const Matrix4x4 toWorld = local ? LocalToWorldMatrix(transform()) : Matrix4x4::identity();
  const Vector3 g{0.f, -Gravity(), 0.f};
  // Avoids dividing by zero when the lifetime is zero or negative.
  const float life = startLifetime > 0.f ? startLifetime : 1.f;
  out.reserve(m_particles.size());
  for (const Particle& p : m_particles) {
    ParticleState s;
    s.age = m_clock - p.birth;
    s.lifetime = life;
    float t = Mathf::Clamp01(s.age / life);
    Vector3 moved = p.position + p.velocity * s.age;
    if (local) {
      s.position = toWorld.MultiplyPoint3x4(moved);
      s.velocity = toWorld.MultiplyVector(p.velocity);
    } else {
      s.position = moved;
      s.velocity = p.velocity;
    }
    // Gravity is added after the change to world space, so particles fall along world y however
    // the object is turned. With gravityModifier 1, the drop after 2 s is 19.62.
    s.position += g * (0.5f * s.age * s.age);
    s.velocity += g * s.age;
    // At half its life, a particle of size 2 with endSizeMultiplier 0.5 measures 2 x 0.75 = 1.5.
    s.size = p.size * (1.f + (endSizeMultiplier - 1.f) * t);
    s.color = colorOverLifetime ? Color::Lerp(startColor, endColor, t) : startColor;
    out.push_back(s);
  }
}

void ParticleSystem::OnEnable() {
  // Seeded only while the state is 0, so an object that is enabled again continues its sequence
  // instead of repeating it.
  if (m_rng == 0) {
    uint32_t seed = randomSeed != 0 ? static_cast<uint32_t>(randomSeed) : static_cast<uint32_t>(GetInstanceID()) * 2654435761u;
    m_rng = seed != 0 ? seed : 0x9e3779b9u;
  }
  if (auto* s = RenderSystem::Current()) s->Add(this);
  // Only this system: those on child objects start from their own OnEnable, by their own
  // playOnAwake.
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  if (auto* s = RenderSystem::Current()) s->Remove(this);
  Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
}

// ---- TrailRenderer ----

Vector3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) return {};
  return m_points[static_cast<size_t>(index)].position;
}

float TrailRenderer::GetAge(int index) const {
  if (index < 0 || index >= positionCount()) return 0.f;
  return m_points[static_cast<size_t>(index)].age;
}

// Points age and drop out even when not emitting, so a trail that was switched off still fades
// away.
void TrailRenderer::Record(float dt) {
  for (auto& p : m_points) p.age += dt;
  while (!m_points.empty() && m_points.front().age >= time) m_points.pop_front();
  if (!emitting) {
    // When emission resumes, the first point is laid at once, whatever the distance.
    m_hasLast = false;
    return;
  }
  Vector3 here = transform().position();
  if (!m_hasLast) {
    m_points.push_back({here, 0.f});
  } else if (Vector3::Distance(here, m_last) >= minVertexDistance) {
    // Moving again after the trail died away at rest: start from the resting place.
    if (m_points.empty()) m_points.push_back({m_last, 0.f});
    m_points.push_back({here, 0.f});
  } else {
    // m_last stays put, so slow movement adds up: with a minimum of 0.1, straight moves of 0.04
    // lay a point on the third call.
    return;
  }
  m_last = here;
  m_hasLast = true;
}

void TrailRenderer::OnEnable() {
  Renderer::OnEnable();
  m_hasLast = false;  // a pooled object comes back elsewhere
}

BoundingBox TrailRenderer::bounds() const {
  BoundingBox b;
  for (const auto& p : m_points) b.Encapsulate(p.position);
  // The ribbon is drawn up to the object itself, which may have moved since the last point; this
  // also gives an empty trail a place.
  b.Encapsulate(transform().position());
  float r = std::max(startWidth, endWidth) * 0.5f;
  return {b.min - Vector3(r, r, r), b.max + Vector3(r, r, r)};
}

// ---- registration ----

ENGINE_REGISTER_COMPONENT(ParticleSystem) {
  // These names are the keys that resource files use, so renaming one makes files with the old key
  // name an unknown field.
  t.Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("speedVariation", &ParticleSystem::speedVariation)
      .Field("sizeVariation", &ParticleSystem::sizeVariation)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
      .Field("endColor", &ParticleSystem::endColor)
      .Field("endSizeMultiplier", &ParticleSystem::endSizeMultiplier)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("bursts", &ParticleSystem::bursts)
      .Field("shape", &ParticleSystem::shape)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("shapeAngle", &ParticleSystem::shapeAngle)
      .Field("shapeBoxSize", &ParticleSystem::shapeBoxSize)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
      .Field("randomSeed", &ParticleSystem::randomSeed)
      .Field("velocityStretch", &ParticleSystem::velocityStretch)
      .Field("material", &ParticleSystem::material);
}

ENGINE_REGISTER_COMPONENT(TrailRenderer) {
  t.Field("materials", &TrailRenderer::m_materials)
      .Field("castShadows", &TrailRenderer::castShadows)
      .Field("receiveShadows", &TrailRenderer::receiveShadows)
      .Field("time", &TrailRenderer::time)
      .Field("startWidth", &TrailRenderer::startWidth)
      .Field("endWidth", &TrailRenderer::endWidth)
      .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
      .Field("emitting", &TrailRenderer::emitting)
      .Field("startColor", &TrailRenderer::startColor)
      .Field("endColor", &TrailRenderer::endColor);
}

}  // namespace engine
