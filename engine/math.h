/*
 * Defines small value types for vectors, rotations, matrices, colours and rectangles, along with
 * the scalar helpers they share. Short operations are inline, while the longer rotation and matrix
 * ones are only declared here. Quaternions and matrices compose alike: in a product the right-hand
 * factor acts on the vector first. Several interpolation helpers pass their factor through
 * Clamp01, so they stop at the end points, and normalising a very short vector gives zero instead
 * of dividing by it.
 */
#pragma once
// Single-precision math types. The game's formulas are float32, so nothing here widens to double
// except where a result would otherwise lose meaning (angles from acos).
#include <cmath>
#include <cstdint>

namespace engine {

namespace Mathf {
inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.f;
inline constexpr float Rad2Deg = 180.f / PI;
inline constexpr float Epsilon = 1.17549435e-38f;
// Expects lo <= hi. A NaN fails both comparisons and is returned unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
// t is clamped, so the result does not run past either end: Lerp(0, 10, 1.5) is 10.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
// Returns the target itself once it is within reach, so repeated calls settle on it without
// jitter. A negative maxDelta moves away from the target.
inline float MoveTowards(float cur, float target, float maxDelta) {
  if (std::fabs(target - cur) <= maxDelta) return target;
  return cur + (target > cur ? maxDelta : -maxDelta);
}
// floor rounds towards minus infinity, so negative input wraps upwards: Repeat(-90, 360) is -90 +
// 360 = 270. The clamp catches rounding at the edges, so the result may equal `length`. length
// must not be 0.
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.f, length); }
// Shortest signed difference between two angles in degrees.
inline float DeltaAngle(float current, float target) {
  // From 350 to 10 the raw difference is -340, which wraps to 20. From 10 to 350 it is 340, which
  // becomes -20 below. Exactly half a turn stays +180.
  float d = Repeat(target - current, 360.f);
  if (d > 180.f) d -= 360.f;
  return d;
}
// The tolerance grows with the larger operand and has a fixed floor near zero, where a relative
// one would vanish. 1000 and 1000.0005 match because the tolerance there is about 0.001.
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8.f);
}
}  // namespace Mathf

// A pair of floats with component-wise arithmetic. Equality is exact, so computed values are
// better compared by distance.
struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  Vector2 operator-() const { return {-x, -y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
  Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  bool operator==(const Vector2&) const = default;
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Lengths up to 1e-5 give the zero vector, so callers can test for a missing direction without
  // meeting NaN.
  Vector2 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector2{};
  }
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
};
inline Vector2 operator*(float s, Vector2 v) { return v * s; }

// Three floats used for points, directions and scales alike; the matrix methods decide whether
// translation applies.
struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  bool operator==(const Vector3&) const = default;
  // Avoids the square root, which is enough for comparing lengths; compare it with a squared
  // limit.
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // Uses the same 1e-5 cutoff as Vector2. AngleAxis and LookRotation detect unusable input by
  // checking this result for zero.
  Vector3 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector3{};
  }
  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Not commutative: swapping the arguments flips the sign. Cross(up, forward) is right, the order
  // that LookRotation depends on.
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { t = Mathf::Clamp01(t); return a + (b - a) * t; }
  // Moves along the straight line to the target and returns it exactly when within reach. The test
  // for zero distance protects the division when maxDelta is negative.
  static Vector3 MoveTowards(Vector3 cur, Vector3 target, float maxDelta) {
    Vector3 d = target - cur;
    float m = d.magnitude();
    if (m <= maxDelta || m == 0.f) return target;
    return cur + d / m * maxDelta;
  }
  // Unsigned angle in degrees.
  static float Angle(Vector3 from, Vector3 to);
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
};
inline Vector3 operator*(float s, Vector3 v) { return v * s; }

// Left-handed, y up, z forward; Euler angles in degrees applied z, then x, then y.
struct Quaternion {
  // The default is the identity rotation, not all zeros, so an unset rotation leaves vectors as
  // they are.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const Quaternion&) const = default;
  // (a * b) * v equals a * (b * v), so b turns the vector first. The order matters, as in Euler().
  Quaternion operator*(const Quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  Vector3 operator*(Vector3 v) const;
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  static Quaternion AngleAxis(float deg, Vector3 axis);
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  // This is the conjugate, which equals the inverse only for unit length. Normalise first if the
  // quaternion may have drifted.
  static Quaternion Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
  // For unit quaternions this is the cosine of half the angle between the rotations, up to sign.
  // Angle and Slerp are built on it.
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Angle(const Quaternion& a, const Quaternion& b);
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDeg);
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  // Normalized linear interpolation, t clamped to 0..1.
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  Quaternion normalized() const;
  // Each component in 0..360.
  Vector3 eulerAngles() const;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Pass w = 1 for a point, which picks up a matrix's translation, and w = 0 for a direction,
  // which does not.
  constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  bool operator==(const Vector4&) const = default;
  Vector3 xyz() const { return {x, y, z}; }
};

// A half-line; the direction is kept unit length.
struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward();
  Ray() = default;
  // Unit length makes the argument of GetPoint a true distance: direction (0, 0, 5) from the
  // origin with distance 2 gives (0, 0, 2). A zero direction stays zero, and every point is then
  // the origin.
  Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// 4x4 matrix stored column by column (m[col * 4 + row]), so the array goes to OpenGL as it
// stands. Vectors are columns: (A * B) * v = A * (B * v).
struct Matrix4x4 {
  // Starts as the identity, so the factory functions need to write only the entries that differ.
  // Indices 12 to 14 hold the translation.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // Arguments are in row, column order although storage is by column: (0, 3) reads m[12], the x
  // translation. Indices are not checked.
  float operator()(int row, int col) const { return m[col * 4 + row]; }
  float& operator()(int row, int col) { return m[col * 4 + row]; }
  bool operator==(const Matrix4x4&) const = default;

  Matrix4x4 operator*(const Matrix4x4& o) const;
  Vector4 operator*(Vector4 v) const;
  // Point with the projective divide (for projection matrices); w near 0 is kept finite.
  Vector3 MultiplyPoint(Vector3 p) const;
  // Point through an affine matrix (no divide).
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  // Direction: the upper 3x3 only.
  Vector3 MultiplyVector(Vector3 v) const;

  Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
  // A row is spread through the array, so its elements lie 4 apart, unlike the adjacent ones of a
  // column.
  Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
  // Reads the column that Translate and TRS write, so for an affine matrix it is where the local
  // origin ends up.
  Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
  float determinant() const;
  // The zero matrix when this one is singular.
  Matrix4x4 inverse() const;
  // Equals the inverse only for a pure rotation; scale or translation needs inverse().
  Matrix4x4 transpose() const;

  static Matrix4x4 identity() { return {}; }
  static Matrix4x4 zero();
  static Matrix4x4 Translate(Vector3 t);
  static Matrix4x4 Rotate(const Quaternion& q);
  static Matrix4x4 Scale(Vector3 s);
  // Scale, then rotate, then translate: the local-to-parent matrix of a transform.
  static Matrix4x4 TRS(Vector3 t, const Quaternion& r, Vector3 s);
  // Projections for the engine's left-handed view space (camera looking down +z, y up). Clip z
  // runs from -1 at the near plane to +1 at the far plane and clip w is the view depth, as
  // OpenGL expects; x and y keep their directions (right and up).
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
};

// Components are floats with 1 as full intensity, but nothing clamps them, so brighter values
// survive arithmetic. The default is opaque black.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
  // Alpha is scaled along with the colour channels: white times 0.5 is also half transparent.
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  static Color Lerp(Color x, Color y, float t) {
    t = Mathf::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

// Eight bits per channel. Widening to Color is explicit, and narrowing goes through From because
// it loses precision.
struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color32&) const = default;
  explicit operator Color() const { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
  static Color32 From(Color c) {
    // Clamping comes first because 2.0 would otherwise become 510, which does not fit in a byte
    // and would wrap to 254. Rounding to nearest sends 0.5 to 128 and lets a byte survive the trip
    // to Color and back.
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.f)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
  }
};

// Stored as a corner and a size, so moving x or y shifts the whole rectangle without resizing it.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  bool operator==(const Rect&) const = default;
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  // The minimum edges are inside and the maximum edges outside, so a point on the border between
  // two adjoining rectangles belongs to one of them only. A rectangle of zero or negative size
  // contains nothing.
  bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

}  // namespace engine
