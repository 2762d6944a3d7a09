/*
 * Builds triangle meshes from code-made primitive shapes or from JSON resources and shares the
 * finished ones as const pointers. The shape makers write through Builder, which turns each
 * triangle to face along its vertex normals; Lathe and Cap serve the round ones. FromJson reads
 * the flat arrays, completes the normals, and only then appends transformed primitives, since
 * Append adds one normal per vertex to whatever is there. Load goes through LoadQuiet and its path
 * cache, while Find and the field codec try primitive names first. Bounds are stored, not computed
 * on demand, so code that edits vertices must call RecalculateBounds afterwards.
 */
#include "engine/mesh.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/resources.h"

using nlohmann::json;

namespace engine {

// ---- BoundingBox ----

void BoundingBox::Encapsulate(Vector3 p) {
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

void BoundingBox::Encapsulate(const BoundingBox& b) {
  if (b.empty()) return;
  Encapsulate(b.min);
  Encapsulate(b.max);
}

BoundingBox BoundingBox::Transformed(const Matrix4x4& m) const {
  if (empty()) return {};
  // Centre and half size through the absolute matrix: exact for the box round the corners.
  Vector3 c = m.MultiplyPoint3x4(center());
  Vector3 e = extents();
  // Each row of absolute entries weighs the extents, so a half size stays positive under a mirror
  // or a turn. A 45 degree turn about y with extents (1, 1, 1) gives x = 0.707 + 0.707 = 1.414.
  Vector3 h{std::fabs(m(0, 0)) * e.x + std::fabs(m(0, 1)) * e.y + std::fabs(m(0, 2)) * e.z,
            std::fabs(m(1, 0)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(1, 2)) * e.z,
            std::fabs(m(2, 0)) * e.x + std::fabs(m(2, 1)) * e.y + std::fabs(m(2, 2)) * e.z};
  return {c - h, c + h};
}

// ---- Mesh ----

void Mesh::RecalculateBounds() {
  m_bounds = {};
  for (const auto& v : vertices) m_bounds.Encapsulate(v);
  m_boneBounds.clear();
  // Without exactly one bone index per vertex the mesh counts as unskinned: there are no bone
  // boxes and the unbound box covers everything.
  if (boneIndices.size() != vertices.size()) {
    m_unboundBounds = m_bounds;
    return;
  }
  m_unboundBounds = {};
  int maxBone = -1;
  for (int b : boneIndices) maxBone = std::max(maxBone, b);
  // Bone indices are used directly as positions here, so indices {-1, 2} give three boxes, of
  // which 0 and 1 keep their default; with only -1 the list stays empty.
  m_boneBounds.resize(static_cast<size_t>(maxBone + 1));
  for (size_t i = 0; i < vertices.size(); ++i) {
    if (boneIndices[i] >= 0) m_boneBounds[static_cast<size_t>(boneIndices[i])].Encapsulate(vertices[i]);
    else m_unboundBounds.Encapsulate(vertices[i]);
  }
}

void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), Vector3{});
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    // The cross product is left unnormalised so that larger faces weigh more: a triangle of area 2
    // adds a vector of length 4, one of area 0.5 a vector of length 1.
    Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);  // length = 2 x area
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  // Unused vertices and those whose faces cancel out have a zero sum and so no direction; they get
  // up as a usable unit normal.
  for (auto& n : normals) n = n.sqrMagnitude() > 0.f ? n.normalized() : Vector3::up();
}

void Mesh::Append(const Mesh& other, const Matrix4x4& m, int bone) {
  // Taken before any vertex is added: other's indices start at 0, so with 24 vertices already here
  // its index 5 becomes 29. normals and uv must already hold one entry per vertex, or the pushed
  // ones would line up with the wrong vertices.
  uint32_t base = static_cast<uint32_t>(vertices.size());
  // Normals need the inverse transpose: under a scale of (2, 1, 1) a plain transform would tilt
  // the normal of a slanted face off the perpendicular.
  Matrix4x4 nm = m.inverse().transpose();
  bool wasSkinned = !boneIndices.empty() || bone >= 0 || !other.boneIndices.empty();
  // Vertices added before the mesh had bones get -1, unbound, which keeps boneIndices as long as
  // vertices, as RecalculateBounds requires.
  if (wasSkinned && boneIndices.size() < vertices.size()) boneIndices.resize(vertices.size(), -1);
  for (size_t i = 0; i < other.vertices.size(); ++i) {
    vertices.push_back(m.MultiplyPoint3x4(other.vertices[i]));
    Vector3 n = i < other.normals.size() ? other.normals[i] : Vector3::up();
    normals.push_back(nm.MultiplyVector(n).normalized());
    uv.push_back(i < other.uv.size() ? other.uv[i] : Vector2{});
    if (wasSkinned) boneIndices.push_back(bone >= 0 ? bone : (i < other.boneIndices.size() ? other.boneIndices[i] : -1));
  }
  // A mirroring transform turns the winding inside out; swap two corners to keep fronts outside.
  bool mirrored = Vector3::Dot(Vector3::Cross(m.MultiplyVector(Vector3::right()), m.MultiplyVector(Vector3::up())),
                               m.MultiplyVector(Vector3::forward())) < 0.f;
  for (size_t t = 0; t + 2 < other.indices.size(); t += 3) {
    uint32_t a = other.indices[t], b = other.indices[t + 1], c = other.indices[t + 2];
    // The test is the sign of the determinant: a scale of (-1, 1, 1) gives -1, so corners 0, 1, 2
    // go in as 0, 2, 1, while two negative axes cancel out and swap nothing.
    if (mirrored) std::swap(b, c);
    indices.push_back(base + a);
    indices.push_back(base + b);
    indices.push_back(base + c);
  }
  RecalculateBounds();
}

namespace {

// A string member, or "" when it is missing or not a string (json::value would throw).
std::string StringMember(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr int kSegments = 24;  // round shapes, around y
constexpr int kRings = 16;     // sphere, pole to pole

class Builder {
 public:
  explicit Builder(Mesh& m) : m_mesh(m) {}
  uint32_t Vertex(Vector3 p, Vector3 n, Vector2 t) {
    m_mesh.vertices.push_back(p);
    m_mesh.normals.push_back(n.normalized());
    m_mesh.uv.push_back(t);
    return static_cast<uint32_t>(m_mesh.vertices.size() - 1);
  }
  // Adds the triangle with its front on the side its vertex normals point to.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& v = m_mesh.vertices;
    const auto& n = m_mesh.normals;
    Vector3 face = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
    if (face.sqrMagnitude() < 1e-14f) return;  // degenerate (a pole)
    // Callers need not care about corner order; Cap uses this by passing the same order for a top
    // and a bottom.
    if (Vector3::Dot(face, n[a] + n[b] + n[c]) < 0.f) std::swap(b, c);
    m_mesh.indices.insert(m_mesh.indices.end(), {a, b, c});
  }
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a-b-c-d around the edge
    // The corners must run round the edge, as the split is along a-c. Where two neighbours
    // coincide at a pole, one of the halves is degenerate and gets dropped, and the other closes
    // the shape.
    Triangle(a, b, c);
    Triangle(a, c, d);
  }

 private:
  Mesh& m_mesh;
};

void MakeCube(Mesh& m) {
  Builder b(m);
  const Vector3 axes[6] = {Vector3::right(), Vector3::left(), Vector3::up(), Vector3::down(), Vector3::forward(), Vector3::back()};
  for (Vector3 n : axes) {
    // Two axes across the face.
    Vector3 u = std::fabs(n.y) > 0.5f ? Vector3::right() : Vector3::up();
    // Each face has four vertices of its own, 24 in all, so edges stay sharp. u must not be
    // parallel to n, or this cross product would be zero; hence the switch to right for the top
    // and bottom faces.
    Vector3 w = Vector3::Cross(n, u);
    Vector3 c = n * 0.5f;
    uint32_t i0 = b.Vertex(c - u * 0.5f - w * 0.5f, n, {0, 0});
    uint32_t i1 = b.Vertex(c + u * 0.5f - w * 0.5f, n, {1, 0});
    uint32_t i2 = b.Vertex(c + u * 0.5f + w * 0.5f, n, {1, 1});
    uint32_t i3 = b.Vertex(c - u * 0.5f + w * 0.5f, n, {0, 1});
    b.Quad(i0, i1, i2, i3);
  }
}

// Angle 0 points along +z and a quarter turn along +x; Lathe and Cap both use it, so rims of equal
// radius and height meet exactly.
Vector3 Around(float angle, float radius, float y) { return {std::sin(angle) * radius, y, std::cos(angle) * radius}; }

// Rows of a round surface from the top down: each row is a ring of kSegments + 1 vertices (the
// seam repeats so the texture wraps), joined to the next row by quads.
struct Row {
  float radius, y;
  float nr, ny;  // normal: radial and vertical parts
  float v;       // texture row
};

void Lathe(Mesh& m, const std::vector<Row>& rows) {
  Builder b(m);
  std::vector<uint32_t> prev, cur;
  for (size_t r = 0; r < rows.size(); ++r) {
    cur.clear();
    for (int s = 0; s <= kSegments; ++s) {
      float a = 2.f * Mathf::PI * static_cast<float>(s) / kSegments;
      Vector3 p = Around(a, rows[r].radius, rows[r].y);
      Vector3 n{std::sin(a) * rows[r].nr, rows[r].ny, std::cos(a) * rows[r].nr};
      cur.push_back(b.Vertex(p, n, {static_cast<float>(s) / kSegments, rows[r].v}));
    }
    // The first row has nothing above to join. Both rows hold kSegments + 1 = 25 indices, so s + 1
    // reaches the repeated seam vertex without wrapping round.
    if (r > 0)
      for (int s = 0; s < kSegments; ++s) b.Quad(prev[s], prev[s + 1], cur[s + 1], cur[s]);
    std::swap(prev, cur);
  }
}

void Cap(Mesh& m, float y, float radius, bool up) {
  Builder b(m);
  Vector3 n = up ? Vector3::up() : Vector3::down();
  uint32_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
  std::vector<uint32_t> ring;
  for (int s = 0; s <= kSegments; ++s) {
    float a = 2.f * Mathf::PI * static_cast<float>(s) / kSegments;
    // The rim is made afresh with the flat cap normal; sharing the side's vertices would shade the
    // edge as if it were rounded.
    ring.push_back(b.Vertex(Around(a, radius, y), n, {0.5f + std::sin(a) * 0.5f, 0.5f + std::cos(a) * 0.5f}));
  }
  for (int s = 0; s < kSegments; ++s) b.Triangle(centre, ring[s], ring[s + 1]);
}

void MakeSphere(Mesh& m) {
  std::vector<Row> rows;
  for (int i = 0; i <= kRings; ++i) {
    float t = Mathf::PI * static_cast<float>(i) / kRings;  // from the top pole
    // At i = 8, t is half of pi: radius 0.5, y about 0, a level outward normal and v = 0.5. On a
    // sphere round the origin the normal is the position's direction.
    rows.push_back({0.5f * std::sin(t), 0.5f * std::cos(t), std::sin(t), std::cos(t), 1.f - static_cast<float>(i) / kRings});
  }
  Lathe(m, rows);
}

void MakeCapsule(Mesh& m) {
  std::vector<Row> rows;
  const int half = kRings / 2;
  // Top half sphere, the straight middle (the equator row twice), bottom half sphere.
  for (int i = 0; i <= kRings; ++i) {
    float t = Mathf::PI * static_cast<float>(i) / kRings;
    float shift = i <= half ? 0.5f : -0.5f;
    Row r{0.5f * std::sin(t), 0.5f * std::cos(t) + shift, std::sin(t), std::cos(t), 0.f};
    if (i == half) {
      rows.push_back(r);
      r.y = -0.5f;
    }
    rows.push_back(r);
  }
  // v follows height, not row number, so the straight middle gets its fair share of the texture: y
  // of 1, 0.5, -0.5 and -1 gives 1, 0.75, 0.25 and 0.
  for (auto& r : rows) r.v = (r.y + 1.f) * 0.5f;
  Lathe(m, rows);
}

void MakeCylinder(Mesh& m) {
  Lathe(m, {{0.5f, 1.f, 1.f, 0.f, 1.f}, {0.5f, -1.f, 1.f, 0.f, 0.f}});
  Cap(m, 1.f, 0.5f, true);
  Cap(m, -1.f, 0.5f, false);
}

void MakeCone(Mesh& m) {
  // Side normals lean up by the slope: radius 0.5 over height 1.
  Vector3 slope = Vector3(1.f, 0.5f, 0.f).normalized();
  Builder b(m);
  for (int s = 0; s < kSegments; ++s) {
    float a0 = 2.f * Mathf::PI * static_cast<float>(s) / kSegments;
    float a1 = 2.f * Mathf::PI * static_cast<float>(s + 1) / kSegments;
    float am = (a0 + a1) * 0.5f;
    auto normal = [&](float a) { return Vector3{std::sin(a) * slope.x, slope.y, std::cos(a) * slope.x}; };
    // Each side triangle has its own apex vertex, as one shared point could not hold 24 normals.
    // It uses the middle angle, which for segment 0 is 7.5 degrees.
    uint32_t apex = b.Vertex({0, 0.5f, 0}, normal(am), {(static_cast<float>(s) + 0.5f) / kSegments, 1.f});
    uint32_t p0 = b.Vertex(Around(a0, 0.5f, -0.5f), normal(a0), {static_cast<float>(s) / kSegments, 0.f});
    uint32_t p1 = b.Vertex(Around(a1, 0.5f, -0.5f), normal(a1), {static_cast<float>(s + 1) / kSegments, 0.f});
    b.Triangle(apex, p0, p1);
  }
  Cap(m, -0.5f, 0.5f, false);
}

void MakePlane(Mesh& m) {
  Builder b(m);
  const int cells = 10;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      b.Vertex({-5.f + x, 0.f, -5.f + z}, Vector3::up(), {static_cast<float>(x) / cells, static_cast<float>(z) / cells});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      // Eleven vertices make a row: the first cell joins 0, 1, 12 and 11, where i + cells + 2 is
      // the corner diagonally across.
      uint32_t i = static_cast<uint32_t>(z * (cells + 1) + x);
      b.Quad(i, i + 1, i + cells + 2, i + cells + 1);
    }
}

void MakeQuad(Mesh& m) {
  Builder b(m);
  Vector3 n = Vector3::back();
  uint32_t i0 = b.Vertex({-0.5f, -0.5f, 0}, n, {0, 0});
  uint32_t i1 = b.Vertex({0.5f, -0.5f, 0}, n, {1, 0});
  uint32_t i2 = b.Vertex({0.5f, 0.5f, 0}, n, {1, 1});
  uint32_t i3 = b.Vertex({-0.5f, 0.5f, 0}, n, {0, 1});
  b.Quad(i0, i1, i2, i3);
}

// The order must match PrimitiveType's values, because names and enum values are converted through
// the array index, and Primitive takes its number of slots from the size.
const std::array<const char*, 7> kPrimitiveNames = {"Cube", "Sphere", "Capsule", "Cylinder", "Cone", "Plane", "Quad"};

std::unordered_map<std::string, std::shared_ptr<const Mesh>>& MeshCache() {
  static std::unordered_map<std::string, std::shared_ptr<const Mesh>> c;
  return c;
}

// ---- the "mesh" document ----

bool ReadFlatFloats(const json& doc, const char* key, size_t stride, std::vector<float>& out,
                    std::vector<std::string>& errors, const std::string& where) {
  auto it = doc.find(key);
  // A missing key is no error: the vector stays empty and FromJson treats the data as not given.
  if (it == doc.end()) return true;
  if (!it->is_array()) {
    errors.push_back(where + ": \"" + key + "\" must be an array of numbers");
    return false;
  }
  out.clear();
  out.reserve(it->size());
  for (const auto& v : *it) {
    if (!v.is_number()) {
      errors.push_back(where + ": \"" + key + "\" must hold numbers only");
      return false;
    }
    float f = v.get<float>();
    // Checked after narrowing, because a number such as 1e39 fits a JSON double but becomes
    // infinite as a float.
    if (!std::isfinite(f)) {
      errors.push_back(where + ": \"" + key + "\" holds a number out of range");
      return false;
    }
    out.push_back(f);
  }
  if (out.size() % stride != 0) {
    errors.push_back(where + ": \"" + key + "\" needs " + std::to_string(stride) + " numbers per vertex, has " +
                     std::to_string(out.size()));
    return false;
  }
  return true;
}

bool ReadVec3(const json& j, Vector3& v) {
  if (!j.is_array() || j.size() != 3) return false;
  for (const auto& e : j)
    if (!e.is_number()) return false;
  v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return true;
}

}  // namespace

Mesh Mesh::CreatePrimitive(PrimitiveType type) {
  Mesh m;
  m.name = PrimitiveName(type);
  switch (type) {
    case PrimitiveType::Cube: MakeCube(m); break;
    case PrimitiveType::Sphere: MakeSphere(m); break;
    case PrimitiveType::Capsule: MakeCapsule(m); break;
    case PrimitiveType::Cylinder: MakeCylinder(m); break;
    case PrimitiveType::Cone: MakeCone(m); break;
    case PrimitiveType::Plane: MakePlane(m); break;
    case PrimitiveType::Quad: MakeQuad(m); break;
  }
  m.RecalculateBounds();
  return m;
}

std::optional<PrimitiveType> Mesh::PrimitiveFromName(std::string_view name) {
  if (name == "Box") return PrimitiveType::Cube;
  for (size_t i = 0; i < kPrimitiveNames.size(); ++i)
    if (name == kPrimitiveNames[i]) return static_cast<PrimitiveType>(i);
  return std::nullopt;
}

const char* Mesh::PrimitiveName(PrimitiveType type) {
  size_t i = static_cast<size_t>(type);
  return i < kPrimitiveNames.size() ? kPrimitiveNames[i] : "Cube";
}

std::shared_ptr<const Mesh> Mesh::Primitive(PrimitiveType type) {
  static std::array<std::shared_ptr<const Mesh>, kPrimitiveNames.size()> made;
  // These slots are apart from the path cache: UnloadUnused and ClearCache leave them alone, so a
  // primitive once made lives until the program ends. type must be a listed value, as it is the
  // index.
  auto& slot = made[static_cast<size_t>(type)];
  if (!slot) slot = std::make_shared<const Mesh>(CreatePrimitive(type));
  return slot;
}

namespace {

std::shared_ptr<const Mesh> LoadQuiet(const std::string& path, std::vector<std::string>& errors) {
  auto& cache = MeshCache();
  // Only successes are stored, so a path that failed is looked up again on the next call.
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto file = Resources::Locate(path, {".json"});
  if (!file) {
    errors.push_back("no mesh at \"" + path + "\"");
    return nullptr;
  }
  auto text = ReadFile(*file);
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (!doc.is_object() || StringMember(doc, "kind") != "mesh") {
    errors.push_back("\"" + path + "\" is not a mesh resource");
    return nullptr;
  }
  auto m = Mesh::FromJson(path, doc, errors);
  if (!m) return nullptr;
  std::shared_ptr<const Mesh> shared = std::move(m);
  cache[path] = shared;
  return shared;
}

std::shared_ptr<const Mesh> FindQuiet(const std::string& nameOrPath, std::vector<std::string>& errors) {
  // Primitive names win, so a resource stored at the path "Cube" can be reached through Load but
  // not through Find.
  if (auto p = Mesh::PrimitiveFromName(nameOrPath)) return Mesh::Primitive(*p);
  return LoadQuiet(nameOrPath, errors);
}

}  // namespace

std::shared_ptr<const Mesh> Mesh::Load(const std::string& path) {
  std::vector<std::string> errors;
  auto m = LoadQuiet(path, errors);
  for (const auto& e : errors) LogError("[Mesh::Load] {}", e);
  return m;
}

std::shared_ptr<const Mesh> Mesh::Find(const std::string& nameOrPath) {
  std::vector<std::string> errors;
  auto m = FindQuiet(nameOrPath, errors);
  for (const auto& e : errors) LogError("[Mesh::Find] {}", e);
  return m;
}

std::shared_ptr<Mesh> Mesh::FromJson(const std::string& name, const json& doc, std::vector<std::string>& errors) {
  if (!doc.is_object()) {
    errors.push_back(name + ": not a JSON object");
    return nullptr;
  }
  const size_t before = errors.size();
  const std::string& where = name;
  static const char* const kKeys[] = {"kind", "positions", "normals", "uvs", "indices", "bones", "primitives"};
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }) == std::end(kKeys))
      errors.push_back(where + ": unknown key \"" + it.key() + "\"");

  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  std::vector<float> pos, nrm, uvs;
  bool ok = ReadFlatFloats(doc, "positions", 3, pos, errors, where);
  // The call stands before && ok so that it runs even after a failure and each bad array is
  // reported.
  ok = ReadFlatFloats(doc, "normals", 3, nrm, errors, where) && ok;
  ok = ReadFlatFloats(doc, "uvs", 2, uvs, errors, where) && ok;
  const size_t count = pos.size() / 3;
  if (ok) {
    if (!nrm.empty() && nrm.size() / 3 != count)
      errors.push_back(where + ": \"normals\" has " + std::to_string(nrm.size() / 3) + " entries for " +
                       std::to_string(count) + " vertices");
    if (!uvs.empty() && uvs.size() / 2 != count)
      errors.push_back(where + ": \"uvs\" has " + std::to_string(uvs.size() / 2) + " entries for " +
                       std::to_string(count) + " vertices");
  }
  for (size_t i = 0; i < count; ++i) {
    mesh->vertices.push_back({pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]});
    // The size test also keeps the reads in range when a wrong uvs count was reported above, as
    // building goes on to gather more errors.
    mesh->uv.push_back(uvs.size() == count * 2 ? Vector2{uvs[i * 2], uvs[i * 2 + 1]} : Vector2{});
  }
  if (auto it = doc.find("indices"); it != doc.end()) {
    if (!it->is_array() || it->size() % 3 != 0) {
      errors.push_back(where + ": \"indices\" must be an array of whole triangles (three per triangle)");
    } else {
      for (const auto& v : *it) {
        // Unsigned numbers only, which rules out -1 and 1.5; with 24 vertices the highest index
        // allowed is 23. The first bad one ends the loop so that one mistake does not flood the
        // list.
        if (!v.is_number_unsigned() || v.get<uint64_t>() >= count) {
          errors.push_back(where + ": index " + v.dump() + " is not a vertex (there are " + std::to_string(count) + ")");
          break;
        }
        mesh->indices.push_back(v.get<uint32_t>());
      }
    }
  } else if (count > 0) {
    errors.push_back(where + ": \"positions\" without \"indices\"");
  }
  if (auto it = doc.find("bones"); it != doc.end()) {
    if (!it->is_array() || it->size() != count) {
      errors.push_back(where + ": \"bones\" needs one bone index per vertex");
    } else {
      for (const auto& v : *it) {
        if (!v.is_number_integer() || v.get<int64_t>() < -1 || v.get<int64_t>() > 255) {
          errors.push_back(where + ": bone index " + v.dump() + " must be -1..255");
          break;
        }
        mesh->boneIndices.push_back(v.get<int>());
      }
    }
  }
  if (nrm.size() == count * 3 && count > 0) {
    for (size_t i = 0; i < count; ++i) mesh->normals.push_back(Vector3{nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]}.normalized());
  } else {
    // Normals are worked out now, before any primitive is added, so that Append finds one per
    // vertex; with no positions the list just stays empty.
    mesh->RecalculateNormals();
  }

  if (auto it = doc.find("primitives"); it != doc.end()) {
    if (!it->is_array()) {
      errors.push_back(where + ": \"primitives\" must be an array");
    } else {
      for (size_t i = 0; i < it->size(); ++i) {
        const json& p = (*it)[i];
        std::string here = where + ": primitives[" + std::to_string(i) + "]";
        if (!p.is_object()) {
          errors.push_back(here + ": must be an object");
          continue;
        }
        for (auto k = p.begin(); k != p.end(); ++k)
          if (k.key() != "shape" && k.key() != "position" && k.key() != "rotation" && k.key() != "scale" && k.key() != "bone")
            errors.push_back(here + ": unknown key \"" + k.key() + "\"");
        auto shape = p.contains("shape") && p["shape"].is_string() ? PrimitiveFromName(p["shape"].get<std::string>())
                                                                    : std::nullopt;
        if (!shape) {
          errors.push_back(here + ": \"shape\" must name a primitive (Cube, Sphere, Capsule, Cylinder, Cone, Plane, Quad)");
          continue;
        }
        Vector3 t, r, s = Vector3::one();
        if (p.contains("position") && !ReadVec3(p["position"], t)) errors.push_back(here + ": \"position\" must be [x, y, z]");
        if (p.contains("rotation") && !ReadVec3(p["rotation"], r)) errors.push_back(here + ": \"rotation\" must be [x, y, z] degrees");
        if (p.contains("scale") && !ReadVec3(p["scale"], s)) errors.push_back(here + ": \"scale\" must be [x, y, z]");
        int bone = -1;
        if (p.contains("bone")) {
          if (!p["bone"].is_number_integer() || p["bone"].get<int>() < 0 || p["bone"].get<int>() > 255)
            errors.push_back(here + ": \"bone\" must be 0..255");
          else bone = p["bone"].get<int>();
        }
        Mesh prim = CreatePrimitive(*shape);
        mesh->Append(prim, Matrix4x4::TRS(t, Quaternion::Euler(r), s), bone);
      }
    }
  }
  // Primitives are built even after errors so that one run lists as many as it can; the unfinished
  // mesh is then dropped.
  if (errors.size() != before) return nullptr;
  if (mesh->vertices.empty()) {
    errors.push_back(where + ": a mesh needs \"positions\" or \"primitives\"");
    return nullptr;
  }
  // Append refreshed the bounds already, but a mesh of positions alone gets its first ones here.
  mesh->RecalculateBounds();
  return mesh;
}

std::vector<std::string> Mesh::ValidateFile(const std::string& file) {
  std::vector<std::string> errors;
  auto text = ReadFile(file);
  json doc = text ? json::parse(*text, nullptr, false) : json();
  if (!doc.is_object()) return {file + ": not a JSON object"};
  FromJson(file, doc, errors);
  return errors;
}

void Mesh::UnloadUnused() {
  auto& cache = MeshCache();
  for (auto it = cache.begin(); it != cache.end();) {
    // A count of 1 means that only the cache still holds the mesh.
    if (it->second.use_count() == 1) it = cache.erase(it);
    else ++it;
  }
}

void Mesh::ClearCache() { MeshCache().clear(); }

bool FieldCodec<std::shared_ptr<const Mesh>>::Read(const json& j, std::shared_ptr<const Mesh>& v, BuildContext&,
                                                   std::string& err) {
  // FindQuiet lets a field name a primitive or a path, and its messages are passed on through the
  // list instead of being logged here.
  return ReadNamedResource(j, v, err, "expected a primitive name or a mesh resource path", "unknown mesh \"", "\"",
                           [](const std::string& name, std::vector<std::string>& errors) { return FindQuiet(name, errors); });
}

namespace {
// Runs at program start, so the unloader and the validator are registered without any call from
// elsewhere.
[[maybe_unused]] const bool s_registered = [] {
  Resources::AddUnloader(&Mesh::UnloadUnused);
  RegisterResourceKindValidator("mesh", &Mesh::ValidateFile);
  return true;
}();
}  // namespace

}  // namespace engine
