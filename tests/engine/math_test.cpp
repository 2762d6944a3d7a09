/*
 * Checks quaternion, vector and angle helpers against small tables of hand-worked results. Whole
 * rotations are judged by where they carry vectors, not by their four components. The tables pin
 * down the conventions: left-handed axes, angles in degrees, and Euler triples applied as roll,
 * then pitch, then yaw. The loops use non-fatal EXPECT checks, so one bad row does not hide the
 * rows after it.
 */
#include "engine/math.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

constexpr float kTol = 1e-4f;

// The tolerance is absolute and applies to each component on its own, so a failure shows which
// axis is off.
void ExpectVecNear(Vector3 actual, Vector3 expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Compares the rotated basis: q and -q are the same rotation, and the dot product of two
// quaternions is too flat near 1 to see a fraction of a degree.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tol = kTol) {
  for (Vector3 axis : {Vector3::right(), Vector3::up(), Vector3::forward()}) ExpectVecNear(a * axis, b * axis, tol);
}

struct EulerCase {
  float x, y, z;
};

}  // namespace

TEST(Quaternion, EulerFollowsTheLeftHandedZThenXThenYConvention) {
  struct Case {
    Vector3 euler, v, expected;
  } cases[] = {
      {{0, 90, 0}, Vector3::forward(), Vector3::right()},  // yaw turns forward to the right
      {{90, 0, 0}, Vector3::forward(), Vector3::down()},   // positive pitch looks down
      {{0, 0, 90}, Vector3::right(), Vector3::up()},       // positive roll lifts the right side
      {{0, 90, 90}, Vector3::right(), Vector3::up()},      // z before y
      {{90, 90, 0}, Vector3::up(), Vector3::right()},      // x before y
      {{90, 0, 90}, Vector3::right(), Vector3::forward()},  // z before x
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    // The two-angle rows fix the order. For {0, 90, 90}, roll first lifts right to up, and yaw
    // then leaves up alone; yaw first would turn right to back, which roll cannot move.
    ExpectVecNear(Quaternion::Euler(c.euler) * c.v, c.expected);
  }
}

TEST(Quaternion, EulerAnglesRoundTripWithYIn0To360) {
  // Pitch inside (-90, 90), written the way eulerAngles reports it (0..360).
  const EulerCase cases[] = {
      {0, 0, 0},      {10, 30, 180},  {45, 200, 20},  {80, 359, 300}, {85, 180, 90},  {89.5f, 30, 20},
      {89.9f, 120, 45}, {300, 10, 0}, {270.5f, 90, 90}, {271, 200, 300}, {350, 270, 1}, {0, 359.5f, 0},
      {0.01f, 0.01f, 0.01f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.x << "," << c.y << "," << c.z);
    const Quaternion q = Quaternion::Euler(c.x, c.y, c.z);
    const Vector3 e = q.eulerAngles();
    // The range is half-open: a full turn has to be reported as 0, never as 360.
    for (float a : {e.x, e.y, e.z}) {
      EXPECT_GE(a, 0.f);
      EXPECT_LT(a, 360.f);
    }
    // Compared through DeltaAngle because a plain difference breaks at the wrap: 359.999 against
    // an input of 0 is off by 0.001 degrees, not by 359.999.
    EXPECT_NEAR(Mathf::DeltaAngle(e.x, c.x), 0.f, 0.01f);
    EXPECT_NEAR(Mathf::DeltaAngle(e.y, c.y), 0.f, 0.01f);
    EXPECT_NEAR(Mathf::DeltaAngle(e.z, c.z), 0.f, 0.01f);
    ExpectSameRotation(Quaternion::Euler(e), q);
  }
}

TEST(Quaternion, EulerAnglesOfAnyRotationRebuildTheSameRotation) {
  // Straight up or down, pitch past vertical, negative and multi-turn inputs: the triple may
  // differ but must describe the same rotation, with every angle in 0..360.
  const EulerCase cases[] = {
      {90, 30, 20}, {270, 200, 45}, {-90, 10, 10}, {120, 30, 0}, {180, 0, 0},
      {-30, -45, -10}, {400, 725, -30}, {89.99f, 10, 80}, {-89.99f, 300, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.x << "," << c.y << "," << c.z);
    const Quaternion q = Quaternion::Euler(c.x, c.y, c.z);
    const Vector3 e = q.eulerAngles();
    for (float a : {e.x, e.y, e.z}) {
      EXPECT_GE(a, 0.f);
      EXPECT_LT(a, 360.f);
    }
    // The angles themselves cannot be compared here. Pitch 120 with yaw 30 is the same rotation as
    // pitch 60, yaw 210, roll 180, and at pitch 90 yaw and roll turn about the same axis, so many
    // triples fit.
    ExpectSameRotation(Quaternion::Euler(e), q);
  }
  EXPECT_NEAR(Quaternion::Euler(0, -45, 0).eulerAngles().y, 315.f, 1e-3f);
}

TEST(Quaternion, LookRotationMapsForwardOntoTheDirectionAndKeepsUpUp) {
  const Vector3 dirs[] = {Vector3::forward(), Vector3::back(), Vector3::right(), Vector3::left(),
                          {1, 2, 3},          {-0.3f, -0.1f, -2}, {0.001f, 5, 0.002f}, {4, -1, 0}};
  for (Vector3 d : dirs) {
    SCOPED_TRACE(testing::Message() << "dir " << d.x << "," << d.y << "," << d.z);
    const Quaternion q = Quaternion::LookRotation(d);
    // The directions are not all unit length, so the expected vector is normalized; a rotation
    // keeps the length of forward at 1.
    ExpectVecNear(q * Vector3::forward(), d.normalized());
    // Up stays on the side of world up, right stays level.
    EXPECT_GT((q * Vector3::up()).y, 0.f);
    EXPECT_NEAR((q * Vector3::right()).y, 0.f, kTol);
  }
  // Straight up and down are parallel to world up, which leaves the roll undetermined, so only the
  // forward axis is checked.
  for (Vector3 d : {Vector3::up(), Vector3::down()}) {
    ExpectVecNear(Quaternion::LookRotation(d) * Vector3::forward(), d);
  }
  // With an explicit up hint at right angles to the direction, the rotated up must match the hint
  // exactly.
  const Quaternion rolled = Quaternion::LookRotation(Vector3::forward(), Vector3::right());
  ExpectVecNear(rolled * Vector3::forward(), Vector3::forward());
  ExpectVecNear(rolled * Vector3::up(), Vector3::right());
  // A zero direction gives no heading, and the result is the identity.
  ExpectSameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, RotateTowardsLimitsTheStepAndTakesTheShortWay) {
  struct Case {
    float fromY, toY, maxDeg, expectedY;
  } cases[] = {
      {0, 90, 10, 10},    {0, 90, 0, 0},     {0, 90, 90, 90},   {0, 90, 500, 90},
      {350, 10, 5, 355},  {10, 350, 5, 5},   {0, 180.5f, 30, 330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromY << " -> " << c.toY << " by " << c.maxDeg);
    const Quaternion from = Quaternion::Euler(0, c.fromY, 0), to = Quaternion::Euler(0, c.toY, 0);
    const Quaternion r = Quaternion::RotateTowards(from, to, c.maxDeg);
    // From 350 to 10 the short way is 20 degrees through 0, so a step of 5 lands on 355. From 0 to
    // 180.5 the short way is 179.5 degrees backwards, so a step of 30 lands on 330.
    ExpectSameRotation(r, Quaternion::Euler(0, c.expectedY, 0));
    // A limit larger than the gap must stop at the target: 500 allowed over a 90 degree gap still
    // turns 90.
    EXPECT_NEAR(Quaternion::Angle(from, r), std::min(c.maxDeg, Quaternion::Angle(from, to)), 0.01f);
  }
  // Off-axis: the step is still the limit.
  const Quaternion a = Quaternion::Euler(10, 20, 30), b = Quaternion::Euler(-40, 100, 5);
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 7)), 7.f, 0.01f);
}

TEST(Quaternion, LerpIsNormalizedClampedAndShortest) {
  const Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
  // Same rotation as b with the opposite sign. Blending towards it without flipping the sign would
  // take the 270 degree arc and give -135 at t 0.5 instead of 45.
  const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
  struct Case {
    Quaternion to;
    float t, expectedY;
  } cases[] = {{b, 0.5f, 45}, {b, 0, 0}, {b, 1, 90}, {b, -1, 0}, {b, 2, 90}, {negB, 0.5f, 45}, {negB, 1, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t);
    const Quaternion r = Quaternion::Lerp(a, c.to, c.t);
    // A plain component blend of two unit quaternions is shorter than 1, so the result must be
    // rescaled. The t values -1 and 2 check clamping to the two ends.
    EXPECT_NEAR(std::sqrt(Quaternion::Dot(r, r)), 1.f, 1e-6f);
    ExpectSameRotation(r, Quaternion::Euler(0, c.expectedY, 0));
  }
}

TEST(Quaternion, RotatesVectorsAndComposes) {
  struct Case {
    Vector3 axis;
    float deg;
    Vector3 v, expected;
  } cases[] = {
      {Vector3::up(), 90, Vector3::forward(), Vector3::right()},
      {Vector3::up(), -90, Vector3::forward(), Vector3::left()},
      {Vector3::right(), 90, Vector3::forward(), Vector3::down()},
      {Vector3::forward(), 90, Vector3::right(), Vector3::up()},
      {{1, 1, 0}, 180, Vector3::right(), Vector3::up()},
      {{0, 2, 0}, 360, {1, 2, 3}, {1, 2, 3}},
      {Vector3::up(), 45, {2, 7, 0}, {std::sqrt(2.f), 7, -std::sqrt(2.f)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.deg << " deg about " << c.axis.x << "," << c.axis.y << "," << c.axis.z);
    const Quaternion q = Quaternion::AngleAxis(c.deg, c.axis);
    // The axes {1, 1, 0} and {0, 2, 0} are not unit length and must still give pure rotations. In
    // the last row, 45 degrees about up takes x = 2 to 2cos45 and -2sin45 on x and z, while y
    // stays 7.
    ExpectVecNear(q * c.v, c.expected);
    ExpectVecNear(Quaternion::Inverse(q) * (q * c.v), c.v);
  }
  const Quaternion p = Quaternion::Euler(10, 20, 30), q = Quaternion::Euler(-50, 140, 5);
  const Vector3 v{0.3f, -2, 5};
  // In a product the right factor acts first, so p * q means q, then p.
  ExpectVecNear((p * q) * v, p * (q * v));
}

TEST(Vector3, AngleIsUnsignedDegrees) {
  struct Case {
    Vector3 a, b;
    float expected;
  } cases[] = {
      {Vector3::right(), Vector3::up(), 90}, {Vector3::forward(), Vector3::back(), 180},
      {{1, 1, 0}, {3, 0, 0}, 45},            {{0, 0, 2}, {0, -1, -1}, 135},
      {{1, 2, 3}, {2, 4, 6}, 0},             {Vector3::zero(), Vector3::up(), 0},
  };
  for (const auto& c : cases) {
    // Length must not matter: {0, 0, 2} and {0, -1, -1} have cosine -2 / (2 * sqrt 2), which is
    // 135 degrees. A zero vector has no direction and is expected to give 0.
    EXPECT_NEAR(Vector3::Angle(c.a, c.b), c.expected, 1e-3f);
    EXPECT_NEAR(Vector3::Angle(c.b, c.a), c.expected, 1e-3f);
  }
}

TEST(Vector3, MoveTowardsStepsAtMostMaxDelta) {
  struct Case {
    Vector3 cur, target;
    float maxDelta;
    Vector3 expected;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
      {{0, 0, 0}, {3, 4, 0}, 10, {3, 4, 0}},
      {{0, 0, 0}, {0, 0, 5}, 5, {0, 0, 5}},
      {{1, 1, 1}, {4, 5, 1}, 2.5f, {2.5f, 3, 1}},
      {{1, 1, 1}, {1, 1, 1}, 1, {1, 1, 1}},
      {{0, 0, 0}, {0, 9, 0}, 0, {0, 0, 0}},
  };
  // From {1, 1, 1} to {4, 5, 1} the distance is 5, so a step of 2.5 goes halfway to {2.5, 3, 1}. A
  // step longer than the distance lands on the target, and equal points stay put although there is
  // no direction to move in.
  for (const auto& c : cases) ExpectVecNear(Vector3::MoveTowards(c.cur, c.target, c.maxDelta), c.expected, 1e-5f);
}

TEST(Mathf, DeltaAngleIsTheShortestSignedDifference) {
  struct Case {
    float current, target, expected;
  } cases[] = {
      {10, 30, 20}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180},   {0, 190, -170},
      {720, 0, 0},  {0, -181, 179}, {-90, 90, 180}, {45, 45 + 1080, 0}, {359.5f, 0.5f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " -> " << c.target);
    // Results lie above -180 and up to 180: 0 to 190 wraps to 190 - 360 = -170, while an exact
    // half turn comes out as +180. Whole turns drop out, so 45 to 45 + 1080 gives 0.
    EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.expected, 1e-4f);
  }
}
