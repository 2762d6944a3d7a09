/*
 * Checks 4x4 matrices by what they do to points, mostly against the same result worked out with
 * quaternions and vectors. A shared set of poses feeds the transform and inverse tests, and the
 * projection tests check known spots of the view volume. Together they fix the conventions: the
 * right factor acts first, and both projections map depth to -1 at the near plane and 1 at the far
 * plane.
 */
#include <gtest/gtest.h>

#include "engine/math.h"

using namespace engine;

namespace {

void ExpectVecNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-4f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

struct Pose {
  Vector3 t;
  Vector3 euler;
  Vector3 s;
};

// No scale factor may be zero here, because the inverse test expects every pose to be invertible.
const Pose kPoses[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
    {{-4, 0.5f, 7}, {30, -45, 10}, {2, 0.5f, 3}},
    {{0, 10, -2}, {53.13f, -53.13f, 0}, {1, 1, 1}},
    {{5, -5, 5}, {170, 20, -80}, {0.1f, 4, 1}},
};

}  // namespace

TEST(Matrix4x4, TrsMovesPointsLikeScaleThenRotateThenTranslate) {
  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2, 3.5f, 0.25f}};
  for (const auto& pose : kPoses) {
    Quaternion q = Quaternion::Euler(pose.euler);
    Matrix4x4 m = Matrix4x4::TRS(pose.t, q, pose.s);
    for (Vector3 p : points) {
      ExpectVecNear(m.MultiplyPoint3x4(p), pose.t + q * Vector3::Scale(pose.s, p));
      // The bottom row of such a matrix leaves w at 1, so the version for projections must agree
      // with the 3x4 one.
      ExpectVecNear(m.MultiplyPoint(p), pose.t + q * Vector3::Scale(pose.s, p));
      ExpectVecNear(Matrix4x4::Rotate(q).MultiplyVector(p), q * p);
    }
    ExpectVecNear(m.GetPosition(), pose.t);
  }
}

TEST(Matrix4x4, ProductAppliesTheRightFactorFirst) {
  Matrix4x4 a = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
  Matrix4x4 b = Matrix4x4::TRS({-1, 0, 4}, Quaternion::Euler(45, 0, 30), {1, 3, 1});
  Vector3 p{0.5f, -1.f, 2.f};
  ExpectVecNear((a * b).MultiplyPoint3x4(p), a.MultiplyPoint3x4(b.MultiplyPoint3x4(p)));
  // Translate then scale differs from scale then translate.
  Matrix4x4 ts = Matrix4x4::Translate({1, 0, 0}) * Matrix4x4::Scale({2, 2, 2});
  // Scaling takes x from 1 to 2 and the shift makes it 3; the other order would give (1 + 1) * 2 =
  // 4.
  ExpectVecNear(ts.MultiplyPoint3x4({1, 0, 0}), {3, 0, 0});
}

TEST(Matrix4x4, InverseUndoesTheMatrixAndSingularGivesZero) {
  for (const auto& pose : kPoses) {
    Matrix4x4 m = Matrix4x4::TRS(pose.t, Quaternion::Euler(pose.euler), pose.s);
    ExpectMatrixNear(m * m.inverse(), Matrix4x4::identity());
    ExpectMatrixNear(m.inverse() * m, Matrix4x4::identity());
    // Rotation and translation leave volume unchanged, so only the scale counts: {2, 0.5, 3} gives
    // 3.
    EXPECT_NEAR(m.determinant(), pose.s.x * pose.s.y * pose.s.z, 1e-3f);
  }
  Matrix4x4 p = Matrix4x4::Perspective(60.f, 16.f / 9.f, 0.3f, 1000.f);
  ExpectMatrixNear(p * p.inverse(), Matrix4x4::identity(), 1e-3f);
  // A flattened axis makes the determinant 0, and the result is exactly the zero matrix.
  EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).inverse(), Matrix4x4::zero());
  ExpectMatrixNear(Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {1, 1, 1}).transpose().transpose(),
                   Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {1, 1, 1}));
}

TEST(Matrix4x4, PerspectiveMapsTheViewVolumeToOpenGlClipSpace) {
  const float fov = 60.f, aspect = 2.f, n = 0.5f, f = 100.f;
  Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, n, f);
  // Half the view height at depth 1, about 0.577 for 60 degrees. At depth 10 the top edge is at
  // 5.77 and, with aspect 2, the right edge at 11.55.
  float t = std::tan(fov * 0.5f * Mathf::Deg2Rad);
  // Centre of the near and far planes; top and right edges of the view at depth 10.
  ExpectVecNear(p.MultiplyPoint({0, 0, n}), {0, 0, -1});
  ExpectVecNear(p.MultiplyPoint({0, 0, f}), {0, 0, 1}, 1e-3f);
  // Projected depth is not linear, so the expected z is taken from the centre point at the same
  // depth.
  ExpectVecNear(p.MultiplyPoint({0, 10 * t, 10}), {0, 1, p.MultiplyPoint({0, 0, 10}).z});
  EXPECT_NEAR(p.MultiplyPoint({10 * t * aspect, 0, 10}).x, 1.f, 1e-5f);
  // Clip w is the view depth, so points behind the eye come out with negative w.
  EXPECT_NEAR((p * Vector4(1, 2, 7, 1)).w, 7.f, 1e-6f);
  EXPECT_LT((p * Vector4(0, 0, -3, 1)).w, 0.f);
}

TEST(Matrix4x4, OrthoMapsTheBoxToClipSpace) {
  Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 1, 11);
  ExpectVecNear(o.MultiplyPoint({-4, -2, 1}), {-1, -1, -1});
  ExpectVecNear(o.MultiplyPoint({4, 2, 11}), {1, 1, 1});
  ExpectVecNear(o.MultiplyPoint({0, 0, 6}), {0, 0, 0});
  // An off-centre box: 7.5 of 10 maps to 0.75 * 2 - 1 = 0.5, and 1.25 of 5 to -0.5.
  ExpectVecNear(Matrix4x4::Ortho(0, 10, 0, 5, 0, 1).MultiplyPoint({7.5f, 1.25f, 0.5f}), {0.5f, -0.5f, 0});
}
