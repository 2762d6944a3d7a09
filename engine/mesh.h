#pragma once
// Meshes: the primitive shapes made in code and authored meshes read from resources.
//
// Conventions (the engine's left-handed, y-up, z-forward space): a triangle's front is the side
// from which its corners run clockwise, so Vector3::Cross(b - a, c - a) points out of the front.
// Primitives are centred on the origin:
//   "Cube"     1 x 1 x 1 box ("Box" is the same mesh)
//   "Sphere"   diameter 1
//   "Capsule"  radius 0.5, height 2, along y
//   "Cylinder" radius 0.5, height 2, along y, capped
//   "Cone"     base radius 0.5 at y = -0.5, apex at y = +0.5, capped
//   "Plane"    10 x 10 in x and z, facing +y, 10 x 10 cells
//   "Quad"     1 x 1 in x and y, facing -z (towards a camera that looks down +z)
// Authored meshes are JSON resources of kind "mesh" (format in docs/RENDER_DATA.md).
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_codec.h"
#include "engine/math.h"

namespace engine {

// An axis-aligned box; a default one is empty and grows with Encapsulate.
struct BoundingBox {
  Vector3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vector3 max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
              std::numeric_limits<float>::lowest()};

  BoundingBox() = default;
  BoundingBox(Vector3 mn, Vector3 mx) : min(mn), max(mx) {}
  bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  Vector3 center() const { return (min + max) * 0.5f; }
  Vector3 size() const { return empty() ? Vector3{} : max - min; }
  Vector3 extents() const { return size() * 0.5f; }
  void Encapsulate(Vector3 p);
  void Encapsulate(const BoundingBox& b);
  bool Contains(Vector3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  bool Intersects(const BoundingBox& o) const {
    return !empty() && !o.empty() && min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
           min.z <= o.max.z && max.z >= o.min.z;
  }
  // The box round this box's eight corners after an affine transform.
  BoundingBox Transformed(const Matrix4x4& m) const;
};

enum class PrimitiveType { Cube = 0, Sphere = 1, Capsule = 2, Cylinder = 3, Cone = 4, Plane = 5, Quad = 6 };

class Mesh {
 public:
  std::string name;
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;  // one per vertex, unit length
  std::vector<Vector2> uv;       // one per vertex
  std::vector<uint32_t> indices;  // three per triangle
  // Rigid skinning: empty, or one entry per vertex naming the bone (an index into the skinned
  // renderer's bone list) that carries it; -1 = carried by the renderer itself.
  std::vector<int> boneIndices;

  int vertexCount() const { return static_cast<int>(vertices.size()); }
  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
  bool skinned() const { return !boneIndices.empty(); }
  const BoundingBox& bounds() const { return m_bounds; }
  // Bounds of each bone's vertices (index = bone), for culling skinned meshes; empty boxes for
  // bones that carry nothing. Unskinned meshes have none.
  const std::vector<BoundingBox>& boneBounds() const { return m_boneBounds; }
  int boneCount() const { return static_cast<int>(m_boneBounds.size()); }
  // Bounds of the vertices no bone carries (all of them in an unskinned mesh).
  const BoundingBox& unboundBounds() const { return m_unboundBounds; }

  void RecalculateBounds();
  // Smooth normals: the area-weighted face normals of the triangles meeting at each vertex.
  void RecalculateNormals();
  // Appends another mesh moved by `m` (normals by its inverse transpose). With bone >= 0 every
  // appended vertex is carried by that bone; otherwise the other mesh's own bone indices stay.
  void Append(const Mesh& other, const Matrix4x4& m, int bone = -1);

  // A fresh copy of a primitive.
  static Mesh CreatePrimitive(PrimitiveType type);
  static std::optional<PrimitiveType> PrimitiveFromName(std::string_view name);
  static const char* PrimitiveName(PrimitiveType type);
  // The shared primitive of that type (made once).
  static std::shared_ptr<const Mesh> Primitive(PrimitiveType type);
  // A primitive name or a mesh resource path; none (and one logged error) when it is neither.
  static std::shared_ptr<const Mesh> Find(const std::string& nameOrPath);
  // A mesh resource by path, cached.
  static std::shared_ptr<const Mesh> Load(const std::string& path);
  // Builds a mesh from a "mesh" document; errors are appended, and none is returned when any.
  static std::shared_ptr<Mesh> FromJson(const std::string& name, const nlohmann::json& doc,
                                        std::vector<std::string>& errors);
  static std::vector<std::string> ValidateFile(const std::string& file);
  static void UnloadUnused();
  static void ClearCache();

 private:
  BoundingBox m_bounds;
  BoundingBox m_unboundBounds;
  std::vector<BoundingBox> m_boneBounds;
};

// A mesh field in a template: a primitive name or a mesh resource path.
template <>
struct FieldCodec<std::shared_ptr<const Mesh>> {
  static bool Read(const nlohmann::json& j, std::shared_ptr<const Mesh>& v, BuildContext&, std::string& err);
  static void Copy(std::shared_ptr<const Mesh>& d, const std::shared_ptr<const Mesh>& s, const CloneMap&) { d = s; }
};

}  // namespace engine
