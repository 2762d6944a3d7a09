/*
 * Implements the longer rotation and matrix operations declared in the header. Rotations are built
 * from axis and angle, from Euler angles or from a view direction; Matrix4x4::Rotate turns them
 * into matrices, and TRS adds scale and translation. Inputs with no sensible answer, such as a
 * zero axis or a singular matrix, yield an identity, zero or nearby finite result instead of NaN.
 * The functions keep no state, so the order of calls is free.
 */
#include "engine/math.h"

#include <algorithm>

namespace engine {

// Divides the dot product by both lengths at once, so the inputs need not be normalised. For (1,
// 0, 0) and (0, 2, 0) the divisor is 2 and the dot product 0, giving 90 degrees.
float Vector3::Angle(Vector3 from, Vector3 to) {
  float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0.f;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos returns NaN.
  float d = Mathf::Clamp(Dot(from, to) / denom, -1.f, 1.f);
  return static_cast<float>(std::acos(static_cast<double>(d))) * Mathf::Rad2Deg;
}

Vector3 Quaternion::operator*(Vector3 v) const {
  // v' = v + 2w(q×v) + 2q×(q×v)
  Vector3 q(x, y, z);
  // The two-cross-product form is cheaper than q * v * conjugate(q) but holds only for a unit
  // quaternion; another length distorts the result.
  Vector3 t = Vector3::Cross(q, v) * 2.f;
  return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
  Vector3 n = axis.normalized();
  // normalized() returns exactly zero for a very short axis, so the comparison with 0 is reliable.
  // Such an axis means no rotation.
  if (n.sqrMagnitude() == 0.f) return identity();
  float half = deg * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  // A quaternion carries half the angle: 90 degrees about up uses 45 and gives about (0, 0.707, 0,
  // 0.707).
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  // Rotation applied z first, then x, then y: q = qy * qx * qz.
  Quaternion qx = AngleAxis(xDeg, Vector3::right());
  Quaternion qy = AngleAxis(yDeg, Vector3::up());
  Quaternion qz = AngleAxis(zDeg, Vector3::forward());
  // In a product the right-hand factor acts first, so this order must match the z, x, y convention
  // that eulerAngles() undoes.
  return (qy * qx * qz).normalized();
}

Quaternion Quaternion::normalized() const {
  float m = std::sqrt(x * x + y * y + z * z + w * w);
  // Dividing by a length near zero would give huge or NaN components, so identity stands in.
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::eulerAngles() const {
  // Inverse of Euler(): read the rotated basis. Done in double, and the pitch from atan2 rather
  // than asin: near straight up or down the float forms lose most of a degree.
  const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (len < 1e-12) return {};
  const double qx = x / len, qy = y / len, qz = z / len, qw = w / len;
  const double sinX = 2.0 * (qw * qx - qy * qz);
  const double m02 = 2.0 * (qx * qz + qw * qy), m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
  // cosX is the length of the forward axis projected on the ground plane, so it is never negative
  // and the pitch stays within -90 to 90 degrees. It nears 0 when looking straight up or down.
  const double cosX = std::hypot(m02, m22);
  double ex = std::atan2(sinX, cosX), ey, ez;
  // Below this limit both arguments of the yaw atan2 are close to zero and their ratio is mostly
  // rounding noise.
  if (cosX > 1e-6) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(2.0 * (qx * qy + qw * qz), 1.0 - 2.0 * (qx * qx + qz * qz));
  } else {
    // Straight up or down: y and z turn about the same axis, so fold z into y.
    ey = std::atan2(2.0 * (qw * qy - qx * qz), 1.0 - 2.0 * (qy * qy + qz * qz));
    ez = 0.0;
  }
  auto wrap = [](double rad) {
    // fmod keeps the sign, so -90 comes out as -90 and becomes 270 on the next line.
    float r = static_cast<float>(std::fmod(rad * (180.0 / 3.14159265358979323846), 360.0));
    if (r < 0.f) r += 360.f;
    // Adding 360 to a tiny negative angle can round to exactly 360, which is brought back to 0
    // here.
    if (r >= 360.f) r -= 360.f;
    return r;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

// Builds an orthonormal basis with `forward` as its exact z axis, then converts that matrix to a
// quaternion. `up` is only a hint: it fixes the roll and need be neither unit length nor
// perpendicular.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  if (r.sqrMagnitude() < 1e-12f) {
    // forward parallel to up: pick any right axis.
    r = Vector3::Cross(Vector3::forward(), f);
    // The second attempt also fails when forward lies along the z axis itself, for example with
    // `up` parallel to it. The x axis is then certain to be perpendicular.
    if (r.sqrMagnitude() < 1e-12f) r = Vector3::right();
  }
  r = r.normalized();
  Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch takes the square root for a component that is known to be large, so the divisor s
  // stays well away from zero. The identity basis has trace 3, so s is 4 and w is 1.
  if (trace > 0.f) {
    float s = std::sqrt(trace + 1.f) * 2.f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped. The cap keeps acos
  // within its domain.
  float d = std::min(std::fabs(Dot(a, b)), 1.f);
  // The cutoff makes rotations less than about 0.16 degrees apart count as equal, and
  // RotateTowards relies on this 0 to finish on its target.
  if (d > 1.f - 1e-6f) return 0.f;
  return static_cast<float>(2.0 * std::acos(static_cast<double>(d))) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& bIn, float t) {
  t = Mathf::Clamp01(t);
  Quaternion b = bIn;
  float cosT = Dot(a, b);
  // Negating b keeps its rotation but makes the interpolation take the shorter way round.
  if (cosT < 0.f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cosT = -cosT;
  }
  // theta is almost 0 here, and the weights below divide by its sine. Over such a small arc the
  // straight blend is practically the same.
  if (cosT > 0.9995f) return Lerp(a, b, t);
  float theta = std::acos(cosT);
  float s = std::sin(theta);
  float wa = std::sin((1.f - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& bIn, float t) {
  t = Mathf::Clamp01(t);
  Quaternion b = bIn;
  if (Dot(a, b) < 0.f) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDeg) {
  float angle = Angle(from, to);
  // Avoids dividing by zero and lands exactly on `to`, not on an interpolated near miss.
  if (angle == 0.f) return to;
  // With 90 degrees to go and a step of 30, t is 1/3. A step larger than the remaining angle is
  // capped at 1, so it does not overshoot.
  return Slerp(from, to, std::min(1.f, maxDeg / angle));
}

// ---- Matrix4x4 ----

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r = zero();
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.f;
      // Row `row` of this matrix times column `c` of `o`. As storage is by column, k * 4 walks
      // along the row.
      for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * o.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 r = *this * Vector4(p, 1.f);
  float w = r.w;
  // Keeps the sign of w, so a point just behind the eye plane does not jump to the other side.
  if (std::fabs(w) < 1e-12f) w = w < 0.f ? -1e-12f : 1e-12f;
  return {r.x / w, r.y / w, r.z / w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Matrix4x4 Matrix4x4::zero() {
  Matrix4x4 r;
  // A default-constructed matrix is the identity, so it has to be cleared.
  for (float& f : r.m) f = 0.f;
  return r;
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) r.m[c * 4 + row] = m[row * 4 + c];
  return r;
}

namespace {

// Cofactor expansion in double: camera and bone matrices are inverted every frame and float
// cofactors lose several digits on far clip planes.
void Cofactors(const float* a, double* inv) {
  inv[0] = double(a[5]) * a[10] * a[15] - double(a[5]) * a[11] * a[14] - double(a[9]) * a[6] * a[15] +
           double(a[9]) * a[7] * a[14] + double(a[13]) * a[6] * a[11] - double(a[13]) * a[7] * a[10];
  inv[4] = -double(a[4]) * a[10] * a[15] + double(a[4]) * a[11] * a[14] + double(a[8]) * a[6] * a[15] -
           double(a[8]) * a[7] * a[14] - double(a[12]) * a[6] * a[11] + double(a[12]) * a[7] * a[10];
  inv[8] = double(a[4]) * a[9] * a[15] - double(a[4]) * a[11] * a[13] - double(a[8]) * a[5] * a[15] +
           double(a[8]) * a[7] * a[13] + double(a[12]) * a[5] * a[11] - double(a[12]) * a[7] * a[9];
  inv[12] = -double(a[4]) * a[9] * a[14] + double(a[4]) * a[10] * a[13] + double(a[8]) * a[5] * a[14] -
            double(a[8]) * a[6] * a[13] - double(a[12]) * a[5] * a[10] + double(a[12]) * a[6] * a[9];
  inv[1] = -double(a[1]) * a[10] * a[15] + double(a[1]) * a[11] * a[14] + double(a[9]) * a[2] * a[15] -
           double(a[9]) * a[3] * a[14] - double(a[13]) * a[2] * a[11] + double(a[13]) * a[3] * a[10];
  inv[5] = double(a[0]) * a[10] * a[15] - double(a[0]) * a[11] * a[14] - double(a[8]) * a[2] * a[15] +
           double(a[8]) * a[3] * a[14] + double(a[12]) * a[2] * a[11] - double(a[12]) * a[3] * a[10];
  inv[9] = -double(a[0]) * a[9] * a[15] + double(a[0]) * a[11] * a[13] + double(a[8]) * a[1] * a[15] -
           double(a[8]) * a[3] * a[13] - double(a[12]) * a[1] * a[11] + double(a[12]) * a[3] * a[9];
  inv[13] = double(a[0]) * a[9] * a[14] - double(a[0]) * a[10] * a[13] - double(a[8]) * a[1] * a[14] +
            double(a[8]) * a[2] * a[13] + double(a[12]) * a[1] * a[10] - double(a[12]) * a[2] * a[9];
  inv[2] = double(a[1]) * a[6] * a[15] - double(a[1]) * a[7] * a[14] - double(a[5]) * a[2] * a[15] +
           double(a[5]) * a[3] * a[14] + double(a[13]) * a[2] * a[7] - double(a[13]) * a[3] * a[6];
  inv[6] = -double(a[0]) * a[6] * a[15] + double(a[0]) * a[7] * a[14] + double(a[4]) * a[2] * a[15] -
           double(a[4]) * a[3] * a[14] - double(a[12]) * a[2] * a[7] + double(a[12]) * a[3] * a[6];
  inv[10] = double(a[0]) * a[5] * a[15] - double(a[0]) * a[7] * a[13] - double(a[4]) * a[1] * a[15] +
            double(a[4]) * a[3] * a[13] + double(a[12]) * a[1] * a[7] - double(a[12]) * a[3] * a[5];
  inv[14] = -double(a[0]) * a[5] * a[14] + double(a[0]) * a[6] * a[13] + double(a[4]) * a[1] * a[14] -
            double(a[4]) * a[2] * a[13] - double(a[12]) * a[1] * a[6] + double(a[12]) * a[2] * a[5];
  inv[3] = -double(a[1]) * a[6] * a[11] + double(a[1]) * a[7] * a[10] + double(a[5]) * a[2] * a[11] -
           double(a[5]) * a[3] * a[10] - double(a[9]) * a[2] * a[7] + double(a[9]) * a[3] * a[6];
  inv[7] = double(a[0]) * a[6] * a[11] - double(a[0]) * a[7] * a[10] - double(a[4]) * a[2] * a[11] +
           double(a[4]) * a[3] * a[10] + double(a[8]) * a[2] * a[7] - double(a[8]) * a[3] * a[6];
  inv[11] = -double(a[0]) * a[5] * a[11] + double(a[0]) * a[7] * a[9] + double(a[4]) * a[1] * a[11] -
            double(a[4]) * a[3] * a[9] - double(a[8]) * a[1] * a[7] + double(a[8]) * a[3] * a[5];
  inv[15] = double(a[0]) * a[5] * a[10] - double(a[0]) * a[6] * a[9] - double(a[4]) * a[1] * a[10] +
            double(a[4]) * a[2] * a[9] + double(a[8]) * a[1] * a[6] - double(a[8]) * a[2] * a[5];
}

}  // namespace

float Matrix4x4::determinant() const {
  double inv[16];
  Cofactors(m, inv);
  // Expands along the first column; the matching cofactors form the first row of the adjugate,
  // which is why the index steps by 4.
  return static_cast<float>(m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12]);
}

Matrix4x4 Matrix4x4::inverse() const {
  double inv[16];
  Cofactors(m, inv);
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The limit is tiny on purpose-built small scales: a uniform scale of 0.001 has determinant 1e-9
  // and still inverts.
  if (std::fabs(det) < 1e-30) return zero();
  Matrix4x4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
  Matrix4x4 r;
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& qIn) {
  // The formula below yields a pure rotation only for a unit quaternion. With 90 degrees about up,
  // yy and wy are both 0.5, so the z column becomes (1, 0, 0): forward turns to right.
  Quaternion q = qIn.normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 r;
  r(0, 0) = 1.f - 2.f * (yy + zz);
  r(0, 1) = 2.f * (xy - wz);
  r(0, 2) = 2.f * (xz + wy);
  r(1, 0) = 2.f * (xy + wz);
  r(1, 1) = 1.f - 2.f * (xx + zz);
  r(1, 2) = 2.f * (yz - wx);
  r(2, 0) = 2.f * (xz - wy);
  r(2, 1) = 2.f * (yz + wx);
  r(2, 2) = 1.f - 2.f * (xx + yy);
  return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
  Matrix4x4 r;
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, const Quaternion& q, Vector3 s) {
  Matrix4x4 r = Rotate(q);
  // Scaling the columns gives the same as Rotate(q) * Scale(s) without a full product. The
  // translation is written afterwards and is not scaled.
  for (int row = 0; row < 3; ++row) {
    r(row, 0) *= s.x;
    r(row, 1) *= s.y;
    r(row, 2) *= s.z;
  }
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  float f = 1.f / std::tan(fovYDegrees * Mathf::Deg2Rad * 0.5f);
  // A zero aspect or depth, as from an empty window, is replaced so that the divisions stay
  // finite.
  if (aspect == 0.f) aspect = 1.f;
  float depth = zFar - zNear;
  if (depth == 0.f) depth = 1e-6f;
  Matrix4x4 r = zero();
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  // With near 1 and far 3 these two entries are 2 and -3. Depth 1 gives -1 over w = 1, and depth 3
  // gives 3 over w = 3, that is 1.
  r(2, 2) = (zFar + zNear) / depth;
  r(2, 3) = -2.f * zFar * zNear / depth;
  r(3, 2) = 1.f;
  return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  // Only an exact zero is replaced. Negative extents pass through, so swapping top and bottom
  // flips the image.
  auto safe = [](float d) { return d == 0.f ? 1e-6f : d; };
  float w = safe(right - left), h = safe(top - bottom), d = safe(zFar - zNear);
  Matrix4x4 r;
  // With left 0 and right 10 the scale is 0.2 and the offset -1, so x = 0 maps to -1 and x = 10 to
  // 1.
  r(0, 0) = 2.f / w;
  r(1, 1) = 2.f / h;
  r(2, 2) = 2.f / d;
  r(0, 3) = -(right + left) / w;
  r(1, 3) = -(top + bottom) / h;
  r(2, 3) = -(zFar + zNear) / d;
  return r;
}

}  // namespace engine
