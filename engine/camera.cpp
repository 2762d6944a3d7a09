/*
 * Turns a camera's lens settings and pose into matrices, a view frustum and conversions between
 * world, viewport and screen points. Going out, a world point passes through the view and
 * projection matrices to viewport space and then through pixelRect to pixels. The way back inverts
 * no projection matrix: ViewportToView rebuilds the view-space point from the lens settings and
 * the pose carries it to the world. The const matrix getters refresh mutable caches, so calling
 * them writes to the camera. Enabling enters the camera in the current RenderSystem, whose list
 * main and allCameras read.
 */
#include "engine/camera.h"

#include <algorithm>

#include "engine/render.h"
#include "engine/screen.h"
#include "engine/type_registry.h"

namespace engine {

// ---- Frustum ----

Frustum Frustum::FromMatrix(const Matrix4x4& m) {
  // Each plane is the last row plus or minus one of the others (clip space -w..w).
  Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
  auto make = [](Vector4 a, Vector4 b, float sign) {
    Vector3 n{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z};
    float d = a.w + sign * b.w;
    // Dividing both the normal and the offset by the normal's length makes GetDistanceToPoint
    // answer in world units.
    float len = n.magnitude();
    if (len < 1e-12f) return Plane{Vector3::up(), 1e30f};  // degenerate: never rejects
    return Plane{n / len, d / len};
  };
  Frustum f;
  // Row 3 plus row 0 gives x + w >= 0, the left side; the minus sign gives w - x >= 0, the right
  // side. The order here is the one the header promises.
  f.planes[0] = make(r3, r0, 1.f);
  f.planes[1] = make(r3, r0, -1.f);
  f.planes[2] = make(r3, r1, 1.f);
  f.planes[3] = make(r3, r1, -1.f);
  f.planes[4] = make(r3, r2, 1.f);
  f.planes[5] = make(r3, r2, -1.f);
  return f;
}

bool Frustum::Contains(Vector3 p) const {
  for (const Plane& pl : planes)
    if (pl.GetDistanceToPoint(p) < 0.f) return false;
  return true;
}

bool Frustum::Intersects(const BoundingBox& box) const {
  // An empty box has no meaningful corners to test, so it counts as outside.
  if (box.empty()) return false;
  // If even the furthest corner is behind a plane, the whole box is. With normal (1,0,0), distance
  // 0 and a box from x -3 to -1, the corner taken is x = -1, its distance is -1 and the box is
  // rejected.
  for (const Plane& pl : planes) {
    // The corner furthest along the plane's normal.
    Vector3 p{pl.normal.x >= 0.f ? box.max.x : box.min.x, pl.normal.y >= 0.f ? box.max.y : box.min.y,
              pl.normal.z >= 0.f ? box.max.z : box.min.z};
    if (pl.GetDistanceToPoint(p) < 0.f) return false;
  }
  return true;
}

// ---- Camera ----

int Camera::targetWidth() const { return targetTexture.empty() ? Screen::width() : std::max(1, targetTextureWidth); }
int Camera::targetHeight() const { return targetTexture.empty() ? Screen::height() : std::max(1, targetTextureHeight); }

Rect Camera::pixelRect() const {
  float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
  // Clamps the two edges, not the size, so a rect hanging over the border is cut off there. With x
  // 0.75 and width 0.5 on an 800 pixel target, the edges become 0.75 and 1: start 600, width 200.
  float x0 = Mathf::Clamp01(rect.x), x1 = Mathf::Clamp01(rect.x + rect.width);
  float y0 = Mathf::Clamp01(rect.y), y1 = Mathf::Clamp01(rect.y + rect.height);
  return {x0 * w, y0 * h, std::max(0.f, x1 - x0) * w, std::max(0.f, y1 - y0) * h};
}

int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }

float Camera::aspect() const {
  Rect r = pixelRect();
  // A rect without area answers 1, which keeps a zero or infinite ratio out of the projection.
  return r.height > 0.f && r.width > 0.f ? r.width / r.height : 1.f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  const uint32_t version = t.worldVersion();
  // The flag is needed beside the version, because the stored version starts at 0 and a
  // transform's version could equal it before anything was computed.
  if (!m_hasWorldToCamera || version != m_worldToCameraVersion) {
    // The inverse of the pose: move the camera to the origin first, then undo its rotation. Scale
    // is left out here and in cameraToWorldMatrix, so the two stay inverses of each other.
    m_worldToCamera = Matrix4x4::Rotate(Quaternion::Inverse(t.rotation())) * Matrix4x4::Translate(-t.position());
    m_worldToCameraVersion = version;
    m_hasWorldToCamera = true;
  }
  return m_worldToCamera;
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
  const Transform& t = transform();
  return Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one());
}

Matrix4x4 Camera::projectionMatrix() const {
  const float a = aspect();
  // The aspect is part of the key, so a resized window or changed rect refreshes the projection
  // without any notification.
  const ProjectionInputs in{orthographic, orthographicSize, a, fieldOfView, nearClipPlane, farClipPlane};
  if (m_hasProjection && in == m_projectionInputs) return m_projection;
  if (orthographic) {
    // With size 5 and aspect 1.6 the view spans -8..8 across and -5..5 up.
    float h = orthographicSize, w = orthographicSize * a;
    m_projection = Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  } else {
    m_projection = Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
  }
  m_projectionInputs = in;
  m_hasProjection = true;
  return m_projection;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(world);
  Vector4 clip = projectionMatrix() * Vector4(v, 1.f);
  float w = clip.w;
  // On the camera's own plane the projection has no finite answer; keep it large and finite.
  if (std::fabs(w) < 1e-7f) w = w < 0.f ? -1e-7f : 1e-7f;
  // Maps -1..1 after the divide to 0..1. The z returned is the view-space depth, not the projected
  // one, so ViewportToWorldPoint can take the result back.
  return {(clip.x / w + 1.f) * 0.5f, (clip.y / w + 1.f) * 0.5f, v.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 vp) const {
  Rect r = pixelRect();
  return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  Rect r = pixelRect();
  // An empty rect divides by 1 instead of 0, so the result stays finite.
  float w = r.width > 0.f ? r.width : 1.f, h = r.height > 0.f ? r.height : 1.f;
  return {(s.x - r.x) / w, (s.y - r.y) / h, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ViewportToView(Vector3 vp) const {
  float nx = vp.x * 2.f - 1.f, ny = vp.y * 2.f - 1.f;
  // Without perspective the sideways offset does not depend on depth. Below, it grows with it: at
  // 60 degrees t is about 0.577, so viewport y = 1 at depth 10 lies about 5.77 units up.
  if (orthographic) return {nx * orthographicSize * aspect(), ny * orthographicSize, vp.z};
  float t = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
  return {nx * vp.z * t * aspect(), ny * vp.z * t, vp.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
  return cameraToWorldMatrix().MultiplyPoint3x4(ViewportToView(vp));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(Vector3 vp) const {
  Vector3 origin = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
  // Orthographic rays run parallel to the view direction; perspective rays fan out from the
  // camera's position through the near-plane point.
  if (orthographic) return Ray(origin, transform().forward());
  return Ray(origin, origin - transform().position());
}

Ray Camera::ScreenPointToRay(Vector3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

Camera* Camera::main() {
  RenderSystem* s = RenderSystem::Current();
  if (!s) return nullptr;
  for (Camera* c : s->cameras())
    if (c->gameObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  RenderSystem* s = RenderSystem::Current();
  if (!s) return {};
  // Sorts a copy, since main relies on the system's own order. The stable sort keeps that order
  // among cameras of equal depth.
  std::vector<Camera*> out = s->cameras();
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

void Camera::OnEnable() {
  if (auto* s = RenderSystem::Current()) s->Add(this);
}

void Camera::OnDisable() {
  if (auto* s = RenderSystem::Current()) s->Remove(this);
}

// The matrix caches are not registered, as they follow from these fields and the pose.
ENGINE_REGISTER_COMPONENT(Camera) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("depth", &Camera::depth)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("fogDensity", &Camera::fogDensity)
      .Field("rect", &Camera::rect)
      .Field("targetTexture", &Camera::targetTexture)
      .Field("targetTextureWidth", &Camera::targetTextureWidth)
      .Field("targetTextureHeight", &Camera::targetTextureHeight);
}

}  // namespace engine
