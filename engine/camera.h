#pragma once
// Cameras and their projections.
//
// View space is the camera's own left-handed space: x right, y up, +z forward (where it looks).
// Screen points are in pixels with the origin at the bottom left of the screen (or of the target
// texture); viewport points run 0..1 across the camera's rect. In both, z is the distance in
// front of the camera in world units (negative behind it). A point behind the camera projects
// mirrored through the centre, so test z before trusting x and y.
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/mesh.h"
#include "engine/object.h"

namespace engine {

struct Plane {
  Vector3 normal = Vector3::up();
  float distance = 0.f;  // points p with Dot(normal, p) + distance >= 0 are on the inner side
  float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
};

// The six planes of a camera's view volume, normals inwards: left, right, bottom, top, near, far.
struct Frustum {
  Plane planes[6];
  // From a view-projection matrix with OpenGL clip space (-w..w in x, y and z).
  static Frustum FromMatrix(const Matrix4x4& viewProjection);
  bool Contains(Vector3 p) const;
  // False only when the box lies wholly outside one plane (may keep a box near a corner).
  bool Intersects(const BoundingBox& box) const;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  bool orthographic = false;
  float orthographicSize = 5.f;  // half the view height, world units
  int cullingMask = -1;          // layers drawn (bit per layer)
  float depth = 0.f;             // cameras draw in rising depth; higher draws over lower
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color backgroundColor = Color(0.19f, 0.30f, 0.47f, 1.f);
  // Haze toward the distance: lit surfaces fade to the sky's horizon colour by
  // 1 - exp(-density * (distance - 12 m)); 0 draws no haze.
  float fogDensity = 0.f;
  Rect rect = Rect(0.f, 0.f, 1.f, 1.f);  // part of the screen (or texture), 0..1
  // Draws into the texture of this name (the mini-map) instead of the screen; empty = screen.
  std::string targetTexture;
  int targetTextureWidth = 256;
  int targetTextureHeight = 256;

  // Size of what it draws into: the target texture, else the screen.
  int targetWidth() const;
  int targetHeight() const;
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const;
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }
  Frustum frustum() const { return Frustum::FromMatrix(viewProjectionMatrix()); }
  bool DrawsLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask & (1 << layer)) != 0; }

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the point (z of the argument is ignored).
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;
  Ray ScreenPointToRay(Vector2 screen) const { return ScreenPointToRay(Vector3(screen.x, screen.y, 0.f)); }

  // The first enabled camera on an active object tagged "MainCamera", in the order they were
  // enabled; none without one.
  static Camera* main();
  // Enabled cameras in drawing order (rising depth, then the order they were enabled).
  static std::vector<Camera*> allCameras();

  void OnEnable() override;
  void OnDisable() override;

 private:
  // View-space point for a viewport point at view depth z.
  Vector3 ViewportToView(Vector3 viewport) const;

  // The matrices as last worked out: plates and radar project dozens of points a frame through a
  // camera that moved once. Kept while the pose (by its version) and the projection's inputs stay.
  struct ProjectionInputs {
    bool orthographic;
    float orthographicSize, aspect, fieldOfView, nearClipPlane, farClipPlane;
    bool operator==(const ProjectionInputs&) const = default;
  };
  mutable Matrix4x4 m_worldToCamera;
  mutable uint32_t m_worldToCameraVersion = 0;
  mutable bool m_hasWorldToCamera = false;
  mutable Matrix4x4 m_projection;
  mutable ProjectionInputs m_projectionInputs{};
  mutable bool m_hasProjection = false;
};

}  // namespace engine
