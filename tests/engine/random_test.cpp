/*
 * Checks the static Random generator by seeding it, or by setting its state directly, and then
 * looking at the draws. Seeded runs test repeatability, spread and bounds, while hand-built states
 * force the lowest and highest raw draw so that range ends are hit for certain. The generator's
 * state is shared between calls, so a test sets it before drawing.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

using namespace engine;

namespace {

// A mixed run of every kind of draw, as raw bits, so "equal" means bit for bit.
std::vector<uint32_t> Draws(int32_t seed) {
  Random::InitState(seed);
  std::vector<uint32_t> out;
  auto bits = [](float f) {
    uint32_t u;
    // Copies the bits, since comparing floats would treat 0 and -0 as equal.
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  for (int i = 0; i < 200; ++i) {
    out.push_back(static_cast<uint32_t>(Random::Range(-1000, 1000)));
    out.push_back(bits(Random::Range(-3.5f, 12.f)));
    Vector3 s = Random::insideUnitSphere();
    out.push_back(bits(s.x));
    out.push_back(bits(s.z));
    out.push_back(bits(Random::insideUnitCircle().y));
  }
  return out;
}

// The generator is xoshiro128**, whose output is rotl(s1 * 5, 7) * 9. These invert it so a test
// can make the next raw draw any value it wants, the extremes above all.
constexpr uint32_t InverseOdd(uint32_t a) {
  // For an odd number, a * a is 1 modulo 8, so a is its own inverse in the low 3 bits. A pass
  // doubles the correct bits: 3, 6, 12, 24, 48, which covers all 32. An even number has no
  // inverse.
  uint32_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}
Random::State StateWhoseNextDrawIs(uint32_t out) {
  // Undoes the output steps from last to first: the factor 9, the rotation by 7, then the factor
  // 5.
  uint32_t r = out * InverseOdd(9u);
  r = (r >> 7) | (r << 25);
  // A wanted draw of 0 makes the second word 0, but the other words keep the state from being all
  // zero.
  return {{1u, r * InverseOdd(5u), 2u, 3u}};
}

}  // namespace

TEST(Random, SameSeedGivesTheSameSequence) {
  EXPECT_EQ(Draws(1234), Draws(1234));
  EXPECT_EQ(Draws(-7), Draws(-7));
  EXPECT_NE(Draws(1234), Draws(1235));

  Random::InitState(99);
  Random::Range(0, 10);
  const Random::State saved = Random::GetState();
  const float a = Random::value(), b = Random::value();
  Random::SetState(saved);
  EXPECT_EQ(Random::value(), a);
  EXPECT_EQ(Random::value(), b);
}

TEST(Random, IntRangeIncludesLowerAndExcludesUpper) {
  struct Case {
    int lo, hi;
  } cases[] = {{0, 10}, {-5, 5}, {0, 1}, {100, 103}, {-1000000, 1000000}, {INT_MIN, INT_MAX}, {INT_MAX - 1, INT_MAX}};
  Random::InitState(42);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << ")");
    for (int i = 0; i < 20000; ++i) {
      const int v = Random::Range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
    }
    // The extreme raw draws land on lo and hi - 1.
    Random::SetState(StateWhoseNextDrawIs(0));
    EXPECT_EQ(Random::Range(c.lo, c.hi), c.lo);
    Random::SetState(StateWhoseNextDrawIs(UINT32_MAX));
    EXPECT_EQ(Random::Range(c.lo, c.hi), c.hi - 1);
  }
  // Empty and reversed ranges must give the first argument back.
  for (auto [lo, hi] : {std::pair{5, 5}, {5, 3}, {0, INT_MIN}, {-2, -3}}) EXPECT_EQ(Random::Range(lo, hi), lo);
}

TEST(Random, SmallIntRangeReachesEveryValueEvenly) {
  Random::InitState(7);
  int counts[6] = {};
  const int n = 60000;
  for (int i = 0; i < n; ++i) ++counts[Random::Range(0, 6)];
  // Expects 10000 hits per value with a margin of 500.
  for (int c : counts) EXPECT_NEAR(c, n / 6, n / 6 / 20);
}

TEST(Random, FloatRangeStaysWithinBothEndsAndReachesThem) {
  struct Case {
    float lo, hi;
  } cases[] = {{0, 1}, {-1, 1}, {2.5f, 3.75f}, {-0.57490015f, 0.427399814f}, {-0.465300083f, 0.561799943f},
               {1e-3f, 1e6f}, {5, 5}};
  // The comma operator sets the state before value() draws from it.
  ASSERT_EQ((Random::SetState(StateWhoseNextDrawIs(UINT32_MAX)), Random::value()), 1.f);
  ASSERT_EQ((Random::SetState(StateWhoseNextDrawIs(0)), Random::value()), 0.f);
  Random::InitState(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
    for (int i = 0; i < 20000; ++i) {
      const float v = Random::Range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LE(v, c.hi);
    }
    Random::SetState(StateWhoseNextDrawIs(0));
    EXPECT_EQ(Random::Range(c.lo, c.hi), c.lo);
    Random::SetState(StateWhoseNextDrawIs(UINT32_MAX));
    EXPECT_EQ(Random::Range(c.lo, c.hi), c.hi);
  }
}

TEST(Random, InsideUnitSphereAndCircleFillTheUnitBall) {
  Random::InitState(11);
  float maxSphere = 0.f, maxCircle = 0.f;
  std::set<int> octants, quadrants;
  for (int i = 0; i < 5000; ++i) {
    const Vector3 s = Random::insideUnitSphere();
    const Vector2 c = Random::insideUnitCircle();
    ASSERT_LE(s.sqrMagnitude(), 1.f);
    ASSERT_LE(c.sqrMagnitude(), 1.f);
    maxSphere = std::max(maxSphere, s.magnitude());
    maxCircle = std::max(maxCircle, c.magnitude());
    // One bit per sign: negative x and z with positive y give 1 | 4 = 5.
    octants.insert((s.x < 0) | (s.y < 0) << 1 | (s.z < 0) << 2);
    quadrants.insert((c.x < 0) | (c.y < 0) << 1);
  }
  EXPECT_GT(maxSphere, 0.95f);
  EXPECT_GT(maxCircle, 0.95f);
  EXPECT_EQ(octants.size(), 8u);
  EXPECT_EQ(quadrants.size(), 4u);
}
