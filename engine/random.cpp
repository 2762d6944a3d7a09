#include "engine/random.h"

namespace engine {
namespace {

Random::State g_state{{0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x12345678u}};

}  // namespace

void Random::InitState(int32_t seed) {
  // splitmix32 spreads one seed over the four words so that nearby seeds diverge at once.
  uint32_t x = static_cast<uint32_t>(seed);
  for (auto& w : g_state.s) {
    x += 0x9E3779B9u;
    uint32_t z = x;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    w = z ^ (z >> 16);
  }
  if ((g_state.s[0] | g_state.s[1] | g_state.s[2] | g_state.s[3]) == 0) g_state.s[0] = 1;
}

uint32_t Random::Next() {
  // xoshiro128**
  uint32_t* s = g_state.s;
  const uint32_t result = ((s[1] * 5u) << 7 | (s[1] * 5u) >> 25) * 9u;
  const uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = (s[3] << 11) | (s[3] >> 21);
  return result;
}

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  // Multiply-shift keeps the draw unbiased enough for game use and free of division.
  const uint64_t r = (static_cast<uint64_t>(Next()) * span) >> 32;
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(r));
}

float Random::value() {
  // 24 random bits scaled onto [0, 1], both ends included.
  const uint32_t bits = Next() >> 8;
  return static_cast<float>(bits) / static_cast<float>(0xFFFFFF);
}

float Random::Range(float lo, float hi) {
  // lo + (hi - lo) can round to either side of hi, so the top draw returns hi itself and the
  // others are kept inside both ends.
  const float t = value();
  if (t == 1.f) return hi;
  const float v = lo + (hi - lo) * t;
  return lo <= hi ? Mathf::Clamp(v, lo, hi) : Mathf::Clamp(v, hi, lo);
}

Vector3 Random::insideUnitSphere() {
  for (;;) {
    Vector3 v(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (v.sqrMagnitude() <= 1.f) return v;
  }
}

Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 v(Range(-1.f, 1.f), Range(-1.f, 1.f));
    if (v.sqrMagnitude() <= 1.f) return v;
  }
}

Random::State Random::GetState() { return g_state; }
void Random::SetState(const State& state) { g_state = state; }

}  // namespace engine
