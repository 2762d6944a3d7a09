#pragma once
// World-space collision geometry: the shapes colliders become each step, and the distance,
// contact, sweep and ray tests between them. No scene objects here.
#include <cstdint>

#include "engine/math.h"

namespace engine::geom {

struct Aabb {
  Vector3 min, max;
  bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
  Aabb Union(const Aabb& o) const;
  Aabb Expanded(float r) const { return {min - Vector3(r, r, r), max + Vector3(r, r, r)}; }
};

enum class ShapeKind : uint8_t { Sphere, Capsule, Box };

// Spheres and capsules are rounded segments (every point within `radius` of the segment
// center ± axis·halfLength; a sphere has halfLength 0). Boxes are oriented.
struct Shape {
  ShapeKind kind = ShapeKind::Sphere;
  Vector3 center;
  float radius = 0.f;
  Vector3 axis{0, 1, 0};
  float halfLength = 0.f;
  Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vector3 half;

  bool rounded() const { return kind != ShapeKind::Box; }
  Vector3 p0() const { return center - axis * halfLength; }
  Vector3 p1() const { return center + axis * halfLength; }
  // The smallest distance from the centre to the surface: how far it can move without skipping
  // over its own thickness.
  float thickness() const;

  static Shape Sphere(Vector3 c, float r);
  static Shape Capsule(Vector3 a, Vector3 b, float r);
  static Shape Box(Vector3 c, Vector3 halfExtents, const Quaternion& rot);
};

Aabb BoundsOf(const Shape& s);
Shape Translated(const Shape& s, Vector3 d);
bool SameShape(const Shape& a, const Shape& b);

struct Contact {
  float separation = 0.f;  // > 0 apart; <= 0 touching, its magnitude the depth
  Vector3 normal{0, 1, 0};  // unit, from b towards a: moving a by normal·(−separation) parts them
  Vector3 point;           // between the two surfaces
};

// Signed gap between the shapes. Convex in a translation of either shape, which the sweep uses.
float Separation(const Shape& a, const Shape& b);
Contact ContactOf(const Shape& a, const Shape& b);

// `a` ends the step where given, having moved by `d` (b stays): the first fraction of the step
// in [0, 1] at which they touch, or a negative number when they never do.
float SweepFirstTouch(const Shape& a, Vector3 d, const Shape& b);
// The same, given Separation(a, b) already.
float SweepFirstTouch(const Shape& a, Vector3 d, const Shape& b, float endSeparation);

// Nearest entry of a ray (unit direction) into the shape within maxDistance. A ray that starts
// inside the shape does not hit it.
bool RayCast(const Shape& s, Vector3 origin, Vector3 dir, float maxDistance, float& distance, Vector3& normal);

Vector3 ClosestPoint(const Shape& s, Vector3 p);

// Closest points of two segments; returns the squared distance.
float ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2);

}  // namespace engine::geom
