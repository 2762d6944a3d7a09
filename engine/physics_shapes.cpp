/*
 * Measures gaps, contacts, sweeps and ray hits between spheres, capsules and oriented boxes,
 * keeping no state between calls. A sphere or capsule is a core segment with a radius, so two of
 * them reduce to the closest points of two segments. Against a box the segment is taken into the
 * box's own axes, where the box is simply the range -half to half. Two boxes go through a
 * separating-axis test. Separation and ContactOf pick among these three by kind, and
 * SweepFirstTouch samples the same gap at fractions of a move to find where it first reaches zero.
 */
#include "engine/physics_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace engine::geom {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float Comp(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void SetComp(Vector3& v, int i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }

// The axes are taken to be unit and perpendicular, so three dot products undo the rotation.
// Lengths survive the change, which lets a world-space radius be compared with distances found in
// box space.
Vector3 ToLocal(const Shape& b, Vector3 p) {
  Vector3 d = p - b.center;
  return {Vector3::Dot(d, b.axes[0]), Vector3::Dot(d, b.axes[1]), Vector3::Dot(d, b.axes[2])};
}
Vector3 DirToLocal(const Shape& b, Vector3 d) {
  return {Vector3::Dot(d, b.axes[0]), Vector3::Dot(d, b.axes[1]), Vector3::Dot(d, b.axes[2])};
}
Vector3 ToWorld(const Shape& b, Vector3 l) { return b.center + b.axes[0] * l.x + b.axes[1] * l.y + b.axes[2] * l.z; }
Vector3 DirToWorld(const Shape& b, Vector3 l) { return b.axes[0] * l.x + b.axes[1] * l.y + b.axes[2] * l.z; }

Vector3 ClampToBox(Vector3 p, Vector3 h) {
  return {std::clamp(p.x, -h.x, h.x), std::clamp(p.y, -h.y, h.y), std::clamp(p.z, -h.z, h.z)};
}

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
  Vector3 ab = b - a;
  float len2 = ab.sqrMagnitude();
  // A segment no longer than a millionth of a unit counts as a point, since dividing by len2 would
  // blow up. Spheres come this way, as both of their ends coincide.
  if (len2 <= 1e-12f) return a;
  float t = std::clamp(Vector3::Dot(p - a, ab) / len2, 0.f, 1.f);
  return a + ab * t;
}

// Closest approach of the segment a + e·t (t in 0..1) to the box [-h, h], all in box space.
// The squared distance is piecewise quadratic in t, with pieces split where a coordinate
// crosses a face plane; each piece is minimised exactly.
float SegmentBoxLocal(Vector3 a, Vector3 e, Vector3 h, float& tBest) {
  // Two ends plus at most two face crossings on each of three axes make 2 + 3 · 2 = 8 entries, so
  // the array cannot overflow.
  float ts[8];
  int n = 0;
  ts[n++] = 0.f;
  ts[n++] = 1.f;
  for (int i = 0; i < 3; ++i) {
    float ei = Comp(e, i);
    // Parallel to this pair of faces: the coordinate never crosses them, and the division below
    // would fail.
    if (std::fabs(ei) < 1e-12f) continue;
    float ai = Comp(a, i), hi = Comp(h, i);
    for (float s : {hi, -hi}) {
      float t = (s - ai) / ei;
      if (t > 0.f && t < 1.f) ts[n++] = t;
    }
  }
  for (int i = 1; i < n; ++i)  // at most eight entries
    for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j) std::swap(ts[j], ts[j - 1]);
  float best = kInf;
  tBest = 0.f;
  for (int k = 0; k + 1 < n; ++k) {
    float t0 = ts[k], t1 = ts[k + 1];
    // No coordinate changes side within a piece, so the midpoint tells which faces the whole piece
    // lies beyond.
    float tm = 0.5f * (t0 + t1);
    // Beyond a face the excess is alpha + beta·t, so the squared distance has its low point at
    // -B/A. With h.x = 1, a.x = 3 and e.x = -4, the piece from 0 to 0.5 has alpha 2 and beta -4,
    // so A = 16, B = -8 and t = 0.5, where x reaches the face at 1.
    float A = 0.f, B = 0.f;
    for (int i = 0; i < 3; ++i) {
      float ai = Comp(a, i), ei = Comp(e, i), hi = Comp(h, i);
      float pi = ai + ei * tm;
      float alpha, beta;
      if (pi > hi) {
        alpha = ai - hi;
        beta = ei;
      } else if (pi < -hi) {
        alpha = -hi - ai;
        beta = -ei;
      } else {
        continue;
      }
      A += beta * beta;
      B += alpha * beta;
    }
    // A vanishes when the piece is inside the box or runs parallel to the faces it is beyond. The
    // distance is then the same all along it, and its start serves as well as any other point.
    float t = A > 1e-20f ? std::clamp(-B / A, t0, t1) : t0;
    Vector3 p = a + e * t;
    float f = (p - ClampToBox(p, h)).sqrMagnitude();
    if (f < best) {
      best = f;
      tBest = t;
    }
  }
  return best;
}

// Half the box's length along L, which must be unit. Signs are dropped because some corner has all
// three half edges leaning towards L. A unit cube turned 45° about y reaches 0.707 along x instead
// of 0.5.
float BoxRadius(const Shape& b, Vector3 L) {
  return b.half.x * std::fabs(Vector3::Dot(b.axes[0], L)) + b.half.y * std::fabs(Vector3::Dot(b.axes[1], L)) +
         b.half.z * std::fabs(Vector3::Dot(b.axes[2], L));
}

// The 15 separating axes of two boxes in test order, each with its handicap: edge axes carry a
// small one so faces win near ties (steadier normals).
template <typename F>
void ForEachSeparatingAxis(const Shape& a, const Shape& b, F&& f) {
  for (int i = 0; i < 3; ++i) f(a.axes[i], 0.f);
  for (int i = 0; i < 3; ++i) f(b.axes[i], 0.f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Vector3 L = Vector3::Cross(a.axes[i], b.axes[j]);
      float m = L.magnitude();
      // Nearly parallel edges give no usable direction, and the face axes already cover that case.
      // The callback may therefore run fewer than 15 times.
      if (m < 1e-4f) continue;
      f(L / m, 1e-3f);
    }
}

// Separating-axis test of two boxes: the largest gap over the 15 axes (negative: the least
// penetration).
float BoxBox(const Shape& a, const Shape& b, Vector3* axisOut) {
  Vector3 T = a.center - b.center;
  float best = -kInf;
  Vector3 bestAxis{0, 1, 0};
  ForEachSeparatingAxis(a, b, [&](Vector3 L, float bias) {
    // A positive gap on one axis is enough to prove the boxes apart. For boxes apart, the largest
    // axis gap is at most their real distance, and less than it when they face each other corner
    // to corner.
    float gap = std::fabs(Vector3::Dot(T, L)) - BoxRadius(a, L) - BoxRadius(b, L) - bias;
    if (gap > best) {
      best = gap;
      bestAxis = L;
    }
  });
  // The absolute value above lost the side, so the axis is turned here to point from b to a. Boxes
  // with the same centre keep it as it is.
  if (axisOut) *axisOut = Vector3::Dot(T, bestAxis) >= 0.f ? bestAxis : -bestAxis;
  return best;
}

// BoxBox for one pair at many offsets (a sweep): the axes and the boxes' reaches along them do
// not change with a translation, so they are worked out once; each gap is the same arithmetic.
class BoxPairGap {
 public:
  BoxPairGap(const Shape& a, const Shape& b) {
    ForEachSeparatingAxis(a, b, [&](Vector3 L, float bias) {
      m_axes[m_count] = {L, BoxRadius(a, L), BoxRadius(b, L), bias};
      ++m_count;
    });
  }
  // BoxBox(a moved so that a.center - b.center = T, b).
  float operator()(Vector3 T) const {
    float best = -kInf;
    for (int i = 0; i < m_count; ++i) {
      const Axis& x = m_axes[i];
      // Has to stay the same formula as in BoxBox, handicap included: SweepFirstTouch compares
      // samples from here with an end gap that came from BoxBox.
      float gap = std::fabs(Vector3::Dot(T, x.L)) - x.reachA - x.reachB - x.bias;
      if (gap > best) best = gap;
    }
    return best;
  }

 private:
  struct Axis {
    Vector3 L;
    float reachA, reachB, bias;
  };
  // Three face axes of each box and nine edge pairs are the most that can be handed out; m_count
  // tells how many slots are filled.
  Axis m_axes[15];
  int m_count = 0;
};

// The normal written to out points from the box to the rounded shape, so a caller that has the box
// first must flip it.
float RoundedBox(const Shape& r, const Shape& box, Contact* out) {
  Vector3 a = ToLocal(box, r.p0());
  Vector3 e = DirToLocal(box, r.p1() - r.p0());
  float t = 0.f;
  float d2 = r.halfLength > 0.f ? SegmentBoxLocal(a, e, box.half, t) : (a - ClampToBox(a, box.half)).sqrMagnitude();
  // Once the core line is inside the box this short path gives minus the radius, while the path
  // with a contact gives the full push-out depth. The two agree on sign, not on depth.
  if (!out) return std::sqrt(d2) - r.radius;
  Vector3 p = a + e * t;
  Vector3 q = ClampToBox(p, box.half);
  if (d2 > 1e-12f) {
    float dist = std::sqrt(d2);
    out->normal = DirToWorld(box, (p - q) / dist);
    out->separation = dist - r.radius;
    // Half the separation from the box's surface lies midway between both surfaces: with an
    // overlap of 0.2 the point is 0.1 inside the box.
    out->point = ToWorld(box, q) + out->normal * (0.5f * out->separation);
    return out->separation;
  }
  // The core line is inside: push out along the box face needing the least travel.
  float bestDepth = kInf;
  int bestAxis = 0;
  float bestSign = 1.f;
  for (int i = 0; i < 3; ++i) {
    float a0 = Comp(a, i), a1 = a0 + Comp(e, i), hi = Comp(box.half, i);
    float lo = std::min(a0, a1) - r.radius, up = std::max(a0, a1) + r.radius;
    // Travel needed to clear the + face and the − face, radius included. For a half size of 1 and
    // a sphere of radius 0.5 at 0.8, plus is 1 - 0.3 = 0.7 and minus is 1.3 + 1 = 2.3, so it
    // leaves through the + face.
    float plus = hi - lo, minus = up + hi;
    if (plus < bestDepth) {
      bestDepth = plus;
      bestAxis = i;
      bestSign = 1.f;
    }
    if (minus < bestDepth) {
      bestDepth = minus;
      bestAxis = i;
      bestSign = -1.f;
    }
  }
  out->normal = box.axes[bestAxis] * bestSign;
  out->separation = -bestDepth;
  SetComp(q, bestAxis, bestSign * Comp(box.half, bestAxis));
  out->point = ToWorld(box, q);
  return out->separation;
}

}  // namespace

Aabb Aabb::Union(const Aabb& o) const {
  return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y), std::min(min.z, o.min.z)},
          {std::max(max.x, o.max.x), std::max(max.y, o.max.y), std::max(max.z, o.max.z)}};
}

float Shape::thickness() const {
  if (kind != ShapeKind::Box) return radius;
  return std::min({half.x, half.y, half.z});
}

Shape Shape::Sphere(Vector3 c, float r) {
  Shape s;
  s.kind = ShapeKind::Sphere;
  s.center = c;
  s.radius = r;
  return s;
}

Shape Shape::Capsule(Vector3 a, Vector3 b, float r) {
  Shape s;
  s.kind = ShapeKind::Capsule;
  s.center = (a + b) * 0.5f;
  s.radius = r;
  Vector3 d = b - a;
  float len = d.magnitude();
  // Coincident ends leave halfLength at 0 and the axis at its default, which makes the capsule act
  // as a sphere.
  if (len > 1e-7f) {
    s.axis = d / len;
    s.halfLength = 0.5f * len;
  }
  return s;
}

Shape Shape::Box(Vector3 c, Vector3 halfExtents, const Quaternion& rot) {
  Shape s;
  s.kind = ShapeKind::Box;
  s.center = c;
  s.half = halfExtents;
  s.axes[0] = rot * Vector3::right();
  s.axes[1] = rot * Vector3::up();
  s.axes[2] = rot * Vector3::forward();
  return s;
}

Aabb BoundsOf(const Shape& s) {
  if (s.kind != ShapeKind::Box) {
    Vector3 a = s.p0(), b = s.p1(), r(s.radius, s.radius, s.radius);
    return {Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - r,
            Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + r};
  }
  Vector3 ext;
  for (int j = 0; j < 3; ++j) {
    float e = 0.f;
    // The extent along a world axis is the sum of what each half edge contributes to it, as in
    // BoxRadius with L a world axis.
    for (int i = 0; i < 3; ++i) e += Comp(s.half, i) * std::fabs(Comp(s.axes[i], j));
    SetComp(ext, j, e);
  }
  return {s.center - ext, s.center + ext};
}

Shape Translated(const Shape& s, Vector3 d) {
  Shape r = s;
  r.center += d;
  return r;
}

bool SameShape(const Shape& a, const Shape& b) {
  // Fields a kind does not use stay at their defaults, so one comparison serves all three kinds.
  return a.kind == b.kind && a.center == b.center && a.radius == b.radius && a.axis == b.axis &&
         a.halfLength == b.halfLength && a.half == b.half && a.axes[0] == b.axes[0] && a.axes[1] == b.axes[1] &&
         a.axes[2] == b.axes[2];
}

float ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2) {
  Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = d1.sqrMagnitude(), e = d2.sqrMagnitude(), f = Vector3::Dot(d2, r);
  float s = 0.f, t = 0.f;
  const float eps = 1e-12f;
  if (a <= eps && e <= eps) {
    c1 = p1;
    c2 = p2;
    return (c1 - c2).sqrMagnitude();
  }
  if (a <= eps) {
    t = std::clamp(f / e, 0.f, 1.f);
  } else {
    float c = Vector3::Dot(d1, r);
    if (e <= eps) {
      s = std::clamp(-c / a, 0.f, 1.f);
    } else {
      float b = Vector3::Dot(d1, d2);
      float denom = a * e - b * b;
      // For parallel segments denom is 0, so s starts at 0 and the clamping of t corrects it. Take
      // 0 to 4 on x against 6 to 8 on x, one unit higher: t comes out as -3 and is pinned to 0, s
      // becomes 24 / 16 clamped to 1, and the result is 2² + 1² = 5.
      s = denom > eps ? std::clamp((b * f - c * e) / denom, 0.f, 1.f) : 0.f;
      t = (b * s + f) / e;
      if (t < 0.f) {
        t = 0.f;
        s = std::clamp(-c / a, 0.f, 1.f);
      } else if (t > 1.f) {
        t = 1.f;
        s = std::clamp((b - c) / a, 0.f, 1.f);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
  return (c1 - c2).sqrMagnitude();
}

float Separation(const Shape& a, const Shape& b) {
  if (a.rounded() && b.rounded()) {
    Vector3 c1, c2;
    float d2 = ClosestSegmentSegment(a.p0(), a.p1(), b.p0(), b.p1(), c1, c2);
    return std::sqrt(d2) - a.radius - b.radius;
  }
  if (a.rounded()) return RoundedBox(a, b, nullptr);
  if (b.rounded()) return RoundedBox(b, a, nullptr);
  return BoxBox(a, b, nullptr);
}

Contact ContactOf(const Shape& a, const Shape& b) {
  Contact c;
  if (a.rounded() && b.rounded()) {
    Vector3 ca, cb;
    float d2 = ClosestSegmentSegment(a.p0(), a.p1(), b.p0(), b.p1(), ca, cb);
    float dist = std::sqrt(d2);
    if (dist > 1e-6f) {
      c.normal = (ca - cb) / dist;
    } else {
      // Core lines that cross give no direction, so the line between the centres is used, and
      // straight up when those coincide too.
      Vector3 d = a.center - b.center;
      c.normal = d.sqrMagnitude() > 1e-12f ? d.normalized() : Vector3::up();
    }
    c.separation = dist - a.radius - b.radius;
    c.point = cb + c.normal * (b.radius + 0.5f * c.separation);
    return c;
  }
  if (a.rounded()) {
    RoundedBox(a, b, &c);
    return c;
  }
  if (b.rounded()) {
    RoundedBox(b, a, &c);
    c.normal = -c.normal;
    return c;
  }
  Vector3 axis;
  c.separation = BoxBox(a, b, &axis);
  c.normal = axis;
  // An estimate, halfway between each box's nearest point to the other's centre, rather than a
  // point worked out from the overlap itself.
  c.point = (ClosestPoint(a, b.center) + ClosestPoint(b, a.center)) * 0.5f;
  return c;
}

float SweepFirstTouch(const Shape& a, Vector3 d, const Shape& b) { return SweepFirstTouch(a, d, b, Separation(a, b)); }

float SweepFirstTouch(const Shape& a, Vector3 d, const Shape& b, float s1) {
  // Moving a shape by some distance changes its gap to another by no more than that distance, so
  // a pair still further apart at the end than the step's travel never touched within it (with a
  // margin for rounding): the usual case of a mech walking past a wall costs no search.
  constexpr float kSweepMargin = 1e-3f;
  if (s1 > d.magnitude() + kSweepMargin) return -1.f;
  const bool boxes = a.kind == ShapeKind::Box && b.kind == ShapeKind::Box;
  std::optional<BoxPairGap> boxGap;
  if (boxes) boxGap.emplace(a, b);
  // Fraction t puts a at d·(t − 1) from its end pose, so 0 is the start of the step and 1 the pose
  // given.
  auto at = [&](float t) {
    if (boxes) return (*boxGap)((a.center + d * (t - 1.f)) - b.center);
    return Separation(Translated(a, d * (t - 1.f)), b);
  };
  // With no real motion the end pose decides, and a pair already touching counts as touching from
  // the start.
  if (d.sqrMagnitude() < 1e-12f) return s1 <= 0.f ? 0.f : -1.f;
  if (at(0.f) <= 0.f) return 0.f;
  float hit = 1.f;
  if (s1 > 0.f) {
    bool knownTouch = false;
    if (a.kind == ShapeKind::Sphere) {
      // A moving sphere sweeps a capsule: one exact test settles whether it touched at all.
      if (Separation(Shape::Capsule(a.center - d, a.center, a.radius), b) > 0.f) return -1.f;
      knownTouch = true;
    }
    // The gap is convex along the motion: golden-section search for its low point, stopping at
    // the first sample that touches.
    const float g = 0.618034f;
    float lo = 0.f, hi = 1.f;
    float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    float f1 = at(x1), f2 = at(x2);
    float bestT = f1 < f2 ? x1 : x2, bestF = std::min(f1, f2);
    // Each round keeps 0.618 of the range and reuses one sample, so it costs one new gap. Thirty
    // rounds narrow the range to roughly 5e-7 of the move.
    for (int it = 0; it < 30 && bestF > 0.f; ++it) {
      if (f1 < f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - g * (hi - lo);
        f1 = at(x1);
        if (f1 < bestF) bestF = f1, bestT = x1;
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + g * (hi - lo);
        f2 = at(x2);
        if (f2 < bestF) bestF = f2, bestT = x2;
      }
    }
    if (bestF > 0.f) return knownTouch ? bestT : -1.f;  // a graze the samples straddle
    hit = bestT;
  }
  // Bisection for the first touch in [0, hit]: apart at 0, touching at hit.
  float lo = 0.f, hi = hit;
  // Twenty-four halvings place the touch within about 6e-8 of the move. Convexity means the gap
  // crosses zero once before hit, and hi is returned because it is the side known to touch.
  for (int it = 0; it < 24; ++it) {
    float mid = 0.5f * (lo + hi);
    if (at(mid) <= 0.f)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

// dir must be unit, as the closest-approach formula relies on it. normal may be overwritten even
// when the result is false; distance is written on a hit only.
bool RayCast(const Shape& s, Vector3 o, Vector3 dir, float maxDistance, float& distance, Vector3& normal) {
  float best = kInf;
  if (s.rounded()) {
    Vector3 p0 = s.p0(), p1 = s.p1();
    float r = s.radius, r2 = r * r;
    if ((o - ClosestOnSegment(p0, p1, o)).sqrMagnitude() < r2) return false;
    // Roots are taken from the ray's closest approach, which keeps far hits precise.
    auto sphere = [&](Vector3 c) {
      Vector3 m = o - c;
      // tc is where the ray passes nearest the centre. With the centre 10 ahead, a miss distance
      // of 3 and a radius of 5, the entry is at 10 - 4 = 6.
      float tc = -Vector3::Dot(m, dir);
      float h2 = (m + dir * tc).sqrMagnitude();
      if (h2 > r2) return;
      float t = tc - std::sqrt(r2 - h2);
      if (t >= 0.f && t < best) {
        best = t;
        normal = (o + dir * t - c) / r;
      }
    };
    sphere(p0);
    if (s.halfLength > 0.f) {
      sphere(p1);
      Vector3 u = s.axis;
      float L = 2.f * s.halfLength;
      Vector3 m = o - p0;
      // With the parts along the axis removed, the capsule's side becomes a circle test. A ray
      // along the axis has nothing left and can enter only through a cap.
      Vector3 dp = dir - u * Vector3::Dot(dir, u), mp = m - u * Vector3::Dot(m, u);
      float A = dp.sqrMagnitude();
      if (A > 1e-12f) {
        float tc = -Vector3::Dot(mp, dp) / A;
        float h2 = (mp + dp * tc).sqrMagnitude();
        if (h2 <= r2) {
          // dp is not unit, so dividing by A turns the half chord back into distance along the
          // ray.
          float t = tc - std::sqrt((r2 - h2) / A);
          // Only hits between the two core ends belong to the side; past them the end spheres
          // answer.
          float along = Vector3::Dot(m + dir * t, u);
          if (t >= 0.f && along >= 0.f && along <= L && t < best) {
            best = t;
            normal = (mp + dp * t).normalized();
          }
        }
      }
    }
  } else {
    Vector3 lo = ToLocal(s, o), ld = DirToLocal(s, dir);
    float tmin = -kInf, tmax = kInf;
    int enterAxis = -1;
    float enterSign = 1.f;
    for (int i = 0; i < 3; ++i) {
      float oi = Comp(lo, i), di = Comp(ld, i), hi = Comp(s.half, i);
      if (std::fabs(di) < 1e-12f) {
        if (oi < -hi || oi > hi) return false;
        continue;
      }
      float t1 = (-hi - oi) / di, t2 = (hi - oi) / di;
      float sign = -1.f;  // entering through the −face
      if (t1 > t2) {
        std::swap(t1, t2);
        sign = 1.f;
      }
      // The ray is inside only once it has entered all three slabs, so the last one entered is the
      // face it hits.
      if (t1 > tmin) {
        tmin = t1;
        enterAxis = i;
        enterSign = sign;
      }
      tmax = std::min(tmax, t2);
      if (tmin > tmax) return false;
    }
    if (enterAxis < 0 || tmin < 0.f) return false;  // starts inside (or behind)
    best = tmin;
    normal = s.axes[enterAxis] * enterSign;
  }
  // The second test matters when maxDistance is infinite: a miss leaves best at infinity, which is
  // not greater than the limit.
  if (best > maxDistance || best == kInf) return false;
  distance = best;
  return true;
}

Vector3 ClosestPoint(const Shape& s, Vector3 p) {
  if (s.rounded()) {
    Vector3 c = ClosestOnSegment(s.p0(), s.p1(), p);
    Vector3 d = p - c;
    float m = d.magnitude();
    if (m <= s.radius) return p;
    return c + d * (s.radius / m);
  }
  return ToWorld(s, ClampToBox(ToLocal(s, p), s.half));
}

}  // namespace engine::geom
