/*
 * Turns the scene's box sources into a tiled Detour mesh and moves agents over it. On scene load a
 * baked mesh is used if its digest matches the current sources and settings; otherwise Recast
 * rasterises the boxes tile by tile. Queries and agents share one mesh and query object, and an
 * agent's corridor holds polygon references into that mesh, so every registered agent is unplaced
 * before the mesh is dropped. In a frame, agents first adopt outside transform changes, then plan
 * steps, are separated, and finally move and write their transforms. A later pass adopts moves
 * made by other code meanwhile.
 */
#include "engine/navigation.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <Recast.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <string>
#include <cstring>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace engine {

// BuildNavMesh shares 22 bits between tile and polygon indices, which leaves 10 bits of a 32-bit
// reference for the salt. The baked tiles and the stored references rest on that width too.
static_assert(std::is_same_v<NavPolyRef, dtPolyRef>, "Detour must be built with 32-bit polygon references");
static_assert(sizeof(Vector3) == 3 * sizeof(float), "Vector3 is passed to Detour as float[3]");

ENGINE_REGISTER_COMPONENT(NavMeshSource) {
  t.Field("center", &NavMeshSource::center);
  t.Field("size", &NavMeshSource::size);
  t.Field("area", &NavMeshSource::area);
}

ENGINE_REGISTER_COMPONENT(NavMeshAgent) {
  t.Field("speed", &NavMeshAgent::speed);
  t.Field("angularSpeed", &NavMeshAgent::angularSpeed);
  t.Field("acceleration", &NavMeshAgent::acceleration);
  t.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
  t.Field("autoBraking", &NavMeshAgent::autoBraking);
  t.Field("baseOffset", &NavMeshAgent::baseOffset);
  t.Field("radius", &NavMeshAgent::radius);
  t.Field("height", &NavMeshAgent::height);
  t.Field("updateRotation", &NavMeshAgent::updateRotation);
  t.Field("obstacleAvoidance", &NavMeshAgent::obstacleAvoidance);
  t.Field("areaMask", &NavMeshAgent::areaMask);
}

// After input and other early systems, before anything else that reads transforms in BeforeUpdate.
ENGINE_REGISTER_SYSTEM(NavigationSystem, 200);

namespace {

// Most polygons one path or corridor can hold. A longer route comes back cut short, so its last
// polygon is not the end polygon and the path is reported as partial.
constexpr int kMaxPath = 512;
// Corners asked for in one corridor query. Where a route has more, the rest is measured as a
// straight line to the target.
constexpr int kMaxCorners = 64;
// Size of the query's search node pool. A search that runs out of nodes ends with the best partial
// route found so far.
constexpr int kMaxNodes = 4096;
// Detour's own limit per polygon; dtCreateNavMeshData refuses more. It is part of the digest, so
// changing it makes baked files stale.
constexpr int kMaxVertsPerPoly = 6;
// Strength of the push away from neighbours relative to the path direction.
constexpr float kSeparationWeight = 1.5f;
// Agents start making room this far before they touch.
constexpr float kSeparationMargin = 0.75f;

// Detour writes through this pointer as well as reading, so a vector passed this way can be an
// output, as `pt` is in FindNearestPoly and `end` in closestPointOnPoly.
float* F(Vector3& v) { return &v.x; }

// Polygons carry the flag 1 << area, so bit n of the mask admits area n: a mask of 1 admits area 0
// alone. Detour flags have 16 bits, hence the cut; a mask of 0 admits nothing.
unsigned short IncludeFlags(int areaMask) {
  return areaMask == NavMesh::AllAreas ? 0xffff : static_cast<unsigned short>(areaMask & 0xffff);
}

// Smallest power of two not below v: 5 gives 8, while 0 and 1 both give 1. The caller limits the
// tile count first, because p would wrap to 0 for values above 2^31.
unsigned int NextPow2(unsigned int v) {
  unsigned int p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Rounds down, so it is exact only for powers of two; together with NextPow2 it gives the bits
// needed to number v things (5 -> 8 -> 3 bits).
int Log2(unsigned int v) {
  int r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

Vector3 Horizontal(Vector3 v) { return {v.x, 0.f, v.z}; }

// Passes Recast's warnings and errors to the engine log, both as warnings, since a failing step
// also makes the build log an error of its own. Progress messages are dropped because they come
// for each tile.
class RecastContext : public rcContext {
 public:
  RecastContext() : rcContext(true) {}

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_PROGRESS) return;
    LogWarning("[NavigationSystem::BuildNavMesh] Recast: {}", std::string_view(msg, static_cast<size_t>(len)));
  }
};

// Recast objects come from Recast's allocator and must go back through its matching free
// functions, not `delete`. Held in unique_ptrs with these deleters, they let buildTile return at
// any failed step without leaking earlier results.
struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// One source box as triangles, plus what the per-tile passes need.
struct SourceBox {
  bool obstacle = false;
  // Index of the first of this box's 12 consecutive triangles. It indexes Geometry::areas directly
  // and Geometry::tris after multiplying by 3.
  int firstTri = 0;
  // World-space axis-aligned bounds, which are larger than the box itself when it is turned.
  Vector3 bmin, bmax;
  std::vector<float> hull;  // footprint in xz as (x, y, z) triples, for marking obstacle volumes
};

// Convex hull of points in the xz plane (monotone chain), counter-clockwise.
std::vector<Vector3> HullXZ(std::vector<Vector3> pts) {
  // The chain below needs the points in order of x, then z. The list must not be empty, because
  // the second loop starts at pts.size() - 1.
  std::sort(pts.begin(), pts.end(), [](const Vector3& a, const Vector3& b) {
    return a.x < b.x || (a.x == b.x && a.z < b.z);
  });
  auto cross = [](const Vector3& o, const Vector3& a, const Vector3& b) {
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
  };
  // The lower and upper chains are built one after the other in the same array, so it has room for
  // twice the points.
  std::vector<Vector3> h(pts.size() * 2);
  size_t k = 0;
  // Lower chain, left to right. Popping on <= 0 also removes collinear and repeated points, which
  // matters because the eight corners of an upright box fall in pairs on four places.
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // Upper chain, right to left. Starting t at k + 1 keeps the pops from eating into the finished
  // lower chain.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  // The upper chain ends on the starting point again, so the last entry goes: an upright box
  // leaves k = 5 and gives 4 points. A box seen edge-on gives only 2, which buildTile skips as
  // having no area.
  h.resize(k > 0 ? k - 1 : 0);
  return h;
}

// Shared arrays for all boxes: vertices as x, y, z triples, three indices per triangle and one
// area per triangle. Each box appends 8 vertices and 12 triangles, in the order of `boxes`.
struct Geometry {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  std::vector<SourceBox> boxes;
  // In degrees. It must be set before the first AddBox, since each box's triangles are classified
  // as they are added.
  float walkableSlope = 45.f;

  void AddBox(const NavMeshSource& src) {
    // Corner numbers follow WorldCorners, where bit 0 means +x, bit 1 +y and bit 2 +z. The faces
    // are thus -x, +x, -y, +y, -z, +z, each listed round its edge so that the split below yields
    // two triangles covering it.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    auto corners = src.WorldCorners();
    SourceBox box;
    box.obstacle = src.area == NavArea::obstacle;
    box.firstTri = static_cast<int>(tris.size() / 3);
    box.bmin = box.bmax = corners[0];
    Vector3 centre;
    for (const auto& c : corners) {
      box.bmin = {std::min(box.bmin.x, c.x), std::min(box.bmin.y, c.y), std::min(box.bmin.z, c.z)};
      box.bmax = {std::max(box.bmax.x, c.x), std::max(box.bmax.y, c.y), std::max(box.bmax.z, c.z)};
      centre += c;
    }
    centre = centre / 8.f;
    // Taken before this box's vertices are appended, so that base + corner number is the index in
    // the shared array.
    const int base = static_cast<int>(verts.size() / 3);
    for (const auto& c : corners) verts.insert(verts.end(), {c.x, c.y, c.z});
    for (const auto& f : kFaces) {
      const int quad[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
      for (const auto& q : quad) {
        int a = q[0], b = q[1], c = q[2];
        // Wind every face outwards: Recast judges walkability by the normal.
        Vector3 n = Vector3::Cross(corners[b] - corners[a], corners[c] - corners[a]);
        // Points from the box's centre to the triangle's middle. A normal against it means inward
        // winding, which comes from the order in the face table or from a mirroring transform;
        // swapping two corners turns it round.
        Vector3 out = (corners[a] + corners[b] + corners[c]) / 3.f - centre;
        if (Vector3::Dot(n, out) < 0.f) std::swap(b, c);
        tris.insert(tris.end(), {base + a, base + b, base + c});
      }
    }
    // Only the new entries are filled; marks of earlier boxes stay. Walkable boxes then get their
    // triangles within the slope limit marked, while an obstacle's stay null and rasterise as
    // unwalkable surface.
    areas.resize(tris.size() / 3, RC_NULL_AREA);
    if (!box.obstacle) {
      rcMarkWalkableTriangles(nullptr, walkableSlope, verts.data(), static_cast<int>(verts.size() / 3),
                              tris.data() + box.firstTri * 3, 12, areas.data() + box.firstTri);
    } else {
      for (const auto& p : HullXZ(std::vector<Vector3>(corners.begin(), corners.end())))
        box.hull.insert(box.hull.end(), {p.x, 0.f, p.z});
    }
    boxes.push_back(std::move(box));
  }
};

// Coordinates of navigation geometry farther out than this are taken for a damaged resource.
constexpr float kMaxCoordinate = 100000.f;
// Tiles of one mesh (the tile bits of a polygon reference).
constexpr int kMaxTiles = 1 << 14;

// Where a source comes from, for the log: its place in the hierarchy and the scene file.
std::string SourceName(const NavMeshSource& src, const World& world) {
  // Parents are put in front one by one, so the result reads from the root down, such as
  // "Map/Ground/Floor".
  std::string path = src.gameObject()->name();
  for (const Transform* p = src.transform().parent(); p; p = p->parent()) path = p->gameObject()->name() + "/" + path;
  path = "\"" + path + "\"";
  if (src.gameObject()->sceneHandle() != World::kPersistentScene && !world.activeSceneName().empty()) {
    if (auto file = Resources::Locate("Scenes/" + world.activeSceneName(), {".json"})) path += " in " + *file;
  }
  return path;
}

std::string Text(Vector3 v) { return fmt::format("[{}, {}, {}]", v.x, v.y, v.z); }

// Why a source cannot be navigation geometry, or "".
std::string SourceProblem(const NavMeshSource& src) {
  // The checks go from the component's own fields to its world corners, so a bad center or size is
  // named as such and the last check catches what the transform adds.
  if (src.area != NavArea::walkable && src.area != NavArea::obstacle) {
    return fmt::format("area {} is neither walkable (0) nor obstacle (1)", static_cast<int>(src.area));
  }
  auto finite = [](Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (!finite(src.center) || !finite(src.size)) return "center " + Text(src.center) + " or size " + Text(src.size) + " is not finite";
  if (src.size.x < 0.f || src.size.y < 0.f || src.size.z < 0.f) return "size " + Text(src.size) + " has a negative side";
  for (const Vector3& c : src.WorldCorners()) {
    // Finiteness is tested on its own because a NaN compares false with > and would slip past the
    // distance tests.
    if (!finite(c) || std::fabs(c.x) > kMaxCoordinate || std::fabs(c.y) > kMaxCoordinate || std::fabs(c.z) > kMaxCoordinate) {
      return fmt::format("its box reaches {} in the world, past the {} m a map may use", Text(c), kMaxCoordinate);
    }
  }
  return {};
}

// The active sources of the loaded scenes as geometry; returns the largest walkable one (for the
// log). Damaged sources are left out (and logged when `log`).
const NavMeshSource* CollectSources(const World& world, const NavMeshBuildSettings& s, bool log, Geometry& geo,
                                    int* refused) {
  geo.walkableSlope = s.agentMaxSlope;
  const NavMeshSource* largest = nullptr;
  // Starts below zero so that even a walkable box with no area in xz can become the largest.
  float largestArea = -1.f;
  for (NavMeshSource* src : world.FindObjectsOfType<NavMeshSource>()) {
    // Inactive sources are passed over silently and do not count as refused.
    if (!src->isActiveAndEnabled()) continue;
    if (const std::string why = SourceProblem(*src); !why.empty()) {
      if (log) LogError("[NavigationSystem::BuildNavMesh] {}: {}; left out of the navigation mesh", SourceName(*src, world), why);
      if (refused) ++*refused;
      continue;
    }
    geo.AddBox(*src);
    const SourceBox& b = geo.boxes.back();
    // Area is measured on the axis-aligned bounds in xz, so a turned box counts as larger than it
    // is. The result is only used to name a culprit when the map is too big.
    if (!b.obstacle && (b.bmax.x - b.bmin.x) * (b.bmax.z - b.bmin.z) > largestArea) {
      largestArea = (b.bmax.x - b.bmin.x) * (b.bmax.z - b.bmin.z);
      largest = src;
    }
  }
  return largest;
}

// FNV-1a over everything the build reads: the triangles Recast gets, the obstacle hulls and the
// settings that shape the mesh.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void Of(const T& v) {
    // Values are hashed as raw bytes. Callers therefore feed single values and not whole structs,
    // whose padding could differ between equal contents.
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
  }
  template <typename T>
  void All(const std::vector<T>& v) {
    // Hashing the length first keeps neighbouring arrays apart: {1}, {2, 3} and {1, 2}, {3} would
    // otherwise feed the same bytes.
    Of(v.size());
    if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
  }
};

constexpr uint32_t kBakeVersion = 1;  // bump when the build itself changes what it makes

// The hash depends on order and exact bits, so sources found in another order or a float off by
// one bit give another digest. Query extents and the teleport distance are left out because they
// do not shape the mesh. A new setting that does shape it must be added here, or old baked files
// would still be accepted.
uint64_t Digest(const Geometry& geo, const NavMeshBuildSettings& s) {
  Fnv f;
  f.Of(kBakeVersion);
  f.Of(kMaxVertsPerPoly);
  for (float v : {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope,
                  s.regionMinSize, s.regionMergeSize, s.edgeMaxLength, s.edgeMaxError, s.detailSampleDistance,
                  s.detailSampleMaxError})
    f.Of(v);
  f.Of(s.tileSize);
  f.All(geo.verts);
  f.All(geo.tris);
  f.All(geo.areas);
  for (const SourceBox& b : geo.boxes) {
    f.Of(b.obstacle);
    f.Of(b.firstTri);
    f.All(b.hull);
  }
  return f.h;
}

// The baked file: magic, digest, Detour's mesh parameters, the build's counts, then each tile's
// Detour data in tile order (so tiles come back under the same references).
constexpr char kBakeMagic[8] = {'S', 'R', 'N', 'A', 'V', 'M', 'S', 'H'};
// Written to and read from the file as raw bytes, so its layout is the file format. A change to it
// needs a new kBakeVersion.
struct BakeHeader {
  char magic[8];
  uint32_t version;
  uint32_t tileCount;
  uint64_t digest;
  dtNavMeshParams params;
  int32_t counts[9];  // sources, refused, obstacles, tilesX, tilesZ, tiles, polygons, vertices, dataBytes
};

}  // namespace

// ---- NavMeshSource ----

std::array<Vector3, 8> NavMeshSource::WorldCorners() const {
  std::array<Vector3, 8> out;
  const Vector3 h = size * 0.5f;
  // The bits of i choose the side on each axis: i = 5 (binary 101) is +x, -y, +z. AddBox's face
  // table depends on this numbering.
  for (int i = 0; i < 8; ++i) {
    Vector3 local{center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                  center.z + ((i & 4) ? h.z : -h.z)};
    out[static_cast<size_t>(i)] = transform().TransformPoint(local);
  }
  return out;
}

// ---- NavigationSystem ----

void NavigationSystem::MeshDeleter::operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
void NavigationSystem::QueryDeleter::operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }

NavigationSystem::NavigationSystem() = default;

NavigationSystem::~NavigationSystem() {
  // Agents can outlive the system; clearing their pointer keeps their destructor and OnDisable
  // from calling Unregister on a destroyed object.
  for (NavMeshAgent* a : m_agents) a->m_system = nullptr;
}

bool NavigationSystem::hasNavMesh() const { return m_mesh && m_query; }

// Looks for one active source and lets the remaining visits return at once when it is found.
// Without one the mesh is cleared, so the previous scene's mesh does not stay in use.
void NavigationSystem::OnSceneLoaded() {
  bool any = false;
  world().VisitObjects([&](SceneObject* o) {
    if (any || !o->activeInHierarchy()) return;
    for (auto* s : o->GetComponents<NavMeshSource>())
      if (s->isActiveAndEnabled()) any = true;
  });
  if (!any) {
    ClearNavMesh();
    return;
  }
  // A scene with a baked mesh loads it; a stale one (the map changed since) is built anew.
  if (!world().activeSceneName().empty())
    if (auto file = Resources::Locate(BakedPath(world().activeSceneName()), {".navmesh"}); file && LoadNavMesh(*file))
      return;
  BuildNavMesh();
}

// Collects and hashes exactly as BuildNavMesh does, but builds and logs nothing. Both must go
// through CollectSources, or a fresh bake would look stale.
uint64_t NavigationSystem::SourceDigest() const {
  Geometry geo;
  CollectSources(world(), settings, false, geo, nullptr);
  return Digest(geo, settings);
}

bool NavigationSystem::SaveNavMesh(const std::string& file) const {
  if (!hasNavMesh()) {
    LogError("[NavigationSystem::SaveNavMesh] no navigation mesh to save to {}", file);
    return false;
  }
  const dtNavMesh& mesh = *m_mesh;
  BakeHeader h{};
  std::memcpy(h.magic, kBakeMagic, sizeof h.magic);
  h.version = kBakeVersion;
  // The digest from when the mesh was made, not a new one: if sources have changed since, the
  // saved file must count as stale.
  h.digest = m_builtDigest;
  h.params = *mesh.getParams();
  const NavMeshBuildStats& st = m_stats;
  const int32_t counts[9] = {st.sources, st.refused, st.obstacles, st.tilesX, st.tilesZ, st.tiles, st.polygons, st.vertices, st.dataBytes};
  std::memcpy(h.counts, counts, sizeof counts);
  // The tiles are gathered before the header is written out, because tileCount is only known after
  // empty slots have been skipped. Each tile is preceded by its size so that the loader can split
  // them.
  std::string body;
  for (int i = 0; i < mesh.getMaxTiles(); ++i) {
    const dtMeshTile* t = mesh.getTile(i);
    if (!t || !t->header || !t->data || t->dataSize <= 0) continue;
    const uint32_t size = static_cast<uint32_t>(t->dataSize);
    body.append(reinterpret_cast<const char*>(&size), sizeof size);
    body.append(reinterpret_cast<const char*>(t->data), size);
    ++h.tileCount;
  }
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out += body;
  if (!WriteFileAtomic(file, out)) {
    LogError("[NavigationSystem::SaveNavMesh] could not write {}", file);
    return false;
  }
  return true;
}

// Works on local objects until everything has succeeded, so a false return leaves the current mesh
// untouched. OnSceneLoaded answers false by building the mesh.
bool NavigationSystem::LoadNavMesh(const std::string& file) {
  const auto t0 = std::chrono::steady_clock::now();
  // Maps load again every battle: the file is read again only when it changed.
  struct Cached {
    std::filesystem::file_time_type written;
    uintmax_t size = 0;
    std::string bytes;
  };
  static std::unordered_map<std::string, Cached> cache;
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(file, ec);
  const uintmax_t size = ec ? 0 : std::filesystem::file_size(file, ec);
  Cached& slot = cache[file];
  // The last comparison catches a file that changed between the size query and the read: the
  // stored bytes then differ in length from the stored size, and the next load reads again.
  if (ec || slot.written != written || slot.size != size || slot.bytes.size() != size) {
    std::optional<std::string> bytes = ReadFile(file);
    if (ec || !bytes) {
      // This ends the life of `slot`, so nothing below may use it.
      cache.erase(file);
      LogError("[NavigationSystem::LoadNavMesh] cannot read {}; building the mesh instead", file);
      return false;
    }
    slot = {written, size, std::move(*bytes)};
  }
  const std::string& data = slot.bytes;
  BakeHeader h{};
  if (data.size() < sizeof h || std::memcmp(data.data(), kBakeMagic, sizeof kBakeMagic) != 0) {
    LogError("[NavigationSystem::LoadNavMesh] {} is not a baked navigation mesh; building the mesh instead", file);
    return false;
  }
  std::memcpy(&h, data.data(), sizeof h);
  // The digest is taken from the sources loaded now, so a file baked for another scene or with
  // other settings is turned down here.
  if (h.version != kBakeVersion || h.digest != SourceDigest()) {
    LogWarning("[NavigationSystem::LoadNavMesh] {} is stale: the scene's navigation sources or the build settings "
               "changed since it was baked; building the mesh anew (bake it again with steelrank-bake-navmesh)",
               file);
    return false;
  }
  std::unique_ptr<dtNavMesh, MeshDeleter> mesh(dtAllocNavMesh());
  if (!mesh || dtStatusFailed(mesh->init(&h.params))) {
    LogError("[NavigationSystem::LoadNavMesh] {}: Detour refused the mesh parameters; building the mesh instead", file);
    return false;
  }
  // Read position in the file. It never passes the end, so data.size() - at cannot wrap. A break
  // on short or odd data leaves it short of the end, and the one test after the loop catches that
  // as well as surplus bytes.
  size_t at = sizeof h;
  for (uint32_t i = 0; i < h.tileCount; ++i) {
    uint32_t size = 0;
    if (data.size() - at < sizeof size) break;
    std::memcpy(&size, data.data() + at, sizeof size);
    at += sizeof size;
    if (size == 0 || data.size() - at < size) break;
    // Each tile gets its own copy from Detour's allocator, because the mesh will free it with
    // dtFree and writes link data into it. The cached file bytes must stay as they were read.
    auto* tile = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    if (!tile) break;
    std::memcpy(tile, data.data() + at, size);
    at += size;
    if (dtStatusFailed(mesh->addTile(tile, static_cast<int>(size), DT_TILE_FREE_DATA, 0, nullptr))) {
      // A tile that was not added still belongs to us.
      dtFree(tile);
      // The failing tile may be the last, with the position already at the end of the data. Zero
      // can never equal the data size, so the test below is sure to fail.
      at = 0;
      break;
    }
  }
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
  if (at != data.size() || !query || dtStatusFailed(query->init(mesh.get(), kMaxNodes))) {
    LogError("[NavigationSystem::LoadNavMesh] {} is damaged; building the mesh instead", file);
    return false;
  }
  // Unplaces the agents while their old mesh still exists and resets the statistics, so it must
  // come before the new mesh and numbers are stored.
  ClearNavMesh();
  m_mesh = std::move(mesh);
  m_query = std::move(query);
  m_builtDigest = h.digest;
  NavMeshBuildStats& st = m_stats;
  // The order must match the counts array in SaveNavMesh.
  int32_t* const fields[9] = {&st.sources, &st.refused, &st.obstacles, &st.tilesX, &st.tilesZ, &st.tiles, &st.polygons, &st.vertices, &st.dataBytes};
  for (int i = 0; i < 9; ++i) *fields[i] = h.counts[i];
  st.built = true;
  st.baked = true;
  st.milliseconds = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count();
  LogInfo("[NavigationSystem::LoadNavMesh] {}: {} tiles, {} polygons in {:.1f} ms", file, st.tiles, st.polygons,
          st.milliseconds);
  return true;
}

void NavigationSystem::ClearNavMesh() {
  // Agents keep their goal and destination, so they find a path again once they are placed on the
  // next mesh.
  for (NavMeshAgent* a : m_agents) a->Unplace();
  // The query refers to the mesh and goes first.
  m_query.reset();
  m_mesh.reset();
  m_stats = {};
}

// Collects the sources, checks the size, then builds all tiles into a local mesh that is stored
// only at the end. The old mesh is cleared first, so after a false return there is no navigation
// mesh.
bool NavigationSystem::BuildNavMesh() {
  const auto t0 = std::chrono::steady_clock::now();
  ClearNavMesh();
  const NavMeshBuildSettings s = settings;

  Geometry geo;
  // Refused sources are counted straight into m_stats, which is why ClearNavMesh, which resets it,
  // has to run earlier. The sources count holds accepted boxes only.
  const NavMeshSource* largest = CollectSources(world(), s, true, geo, &m_stats.refused);
  m_stats.sources = static_cast<int>(geo.boxes.size());
  m_builtDigest = Digest(geo, s);

  // The mesh covers the walkable boxes; heights cover everything that stands on them.
  bool anyWalkable = false;
  Vector3 bmin{FLT_MAX, FLT_MAX, FLT_MAX}, bmax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const auto& b : geo.boxes) {
    if (b.obstacle) {
      ++m_stats.obstacles;
      continue;
    }
    anyWalkable = true;
    bmin = {std::min(bmin.x, b.bmin.x), std::min(bmin.y, b.bmin.y), std::min(bmin.z, b.bmin.z)};
    bmax = {std::max(bmax.x, b.bmax.x), std::max(bmax.y, b.bmax.y), std::max(bmax.z, b.bmax.z)};
  }
  if (!anyWalkable) {
    LogInfo("[NavigationSystem::BuildNavMesh] no walkable source among {} sources; no navigation mesh",
            m_stats.sources);
    return false;
  }
  for (const auto& b : geo.boxes) {
    bmin.y = std::min(bmin.y, b.bmin.y);
    bmax.y = std::max(bmax.y, b.bmax.y);
  }
  bmax.y += s.agentHeight;
  // Recast rounds span tops up to whole cells, and a top that sits exactly on a cell boundary
  // can round up a whole cell through float error. Start the cells a hair above a multiple of
  // the cell height so that surfaces at such heights (flat ground at 0) come out exact.
  bmin.y = (std::floor(bmin.y / s.cellHeight) - 1.f) * s.cellHeight + 0.05f * s.cellHeight;

  rcConfig cfg;
  std::memset(&cfg, 0, sizeof(cfg));
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // World sizes become cells, rounded to the cautious side: height and radius up, climb down. With
  // 0.3 cells a radius of 0.5 becomes 2 cells; with a cell height of 0.25 a climb of 0.4 becomes
  // 1.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
  cfg.maxSimplificationError = s.edgeMaxError;
  // The settings give the side of a square in cells, while Recast wants its area: 8 means 64
  // cells.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = kMaxVertsPerPoly;
  cfg.tileSize = std::max(16, s.tileSize);
  // Extra cells round each tile, so that erosion and region building near its edge see the
  // neighbouring geometry. A radius of 2 cells gives a border of 5, and a 64-cell tile then uses a
  // 74-cell grid.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.f : cfg.cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;

  // A mesh too big to hold is refused before any grid is sized from it.
  if (!(cfg.cs > 0.f) || !(cfg.ch > 0.f)) {
    LogError("[NavigationSystem::BuildNavMesh] cell size {} and height {} must be positive; no navigation mesh", cfg.cs, cfg.ch);
    return false;
  }
  // Counted in doubles, so that a huge map gives a large number to compare rather than an
  // overflowed integer.
  const double tilesWide = std::ceil((static_cast<double>(bmax.x) - bmin.x) / (static_cast<double>(cfg.cs) * cfg.tileSize));
  const double tilesDeep = std::ceil((static_cast<double>(bmax.z) - bmin.z) / (static_cast<double>(cfg.cs) * cfg.tileSize));
  const double heightCells = (static_cast<double>(bmax.y) - bmin.y) / cfg.ch;
  if (tilesWide * tilesDeep > kMaxTiles || heightCells > RC_SPAN_MAX_HEIGHT) {
    LogError("[NavigationSystem::BuildNavMesh] the sources span {} x {} x {} m ({} x {} tiles, {} cells high), more than a "
             "navigation mesh holds ({} tiles, {} cells high); the largest walkable source is {}; no navigation mesh",
             bmax.x - bmin.x, bmax.z - bmin.z, bmax.y - bmin.y, tilesWide, tilesDeep, heightCells, kMaxTiles,
             RC_SPAN_MAX_HEIGHT, largest ? SourceName(*largest, world()) : std::string("none"));
    return false;
  }

  int gw = 0, gh = 0;
  rcCalcGridSize(F(bmin), F(bmax), cfg.cs, &gw, &gh);
  // Rounded up to whole tiles: 130 cells at 64 per tile give (130 + 63) / 64 = 3.
  const int tw = (gw + cfg.tileSize - 1) / cfg.tileSize;
  const int th = (gh + cfg.tileSize - 1) / cfg.tileSize;
  // A 3 x 5 map has 15 tiles, rounded to 16, so 4 tile bits and 18 polygon bits. The cap of 14
  // tile bits still leaves 8 for polygons; together they stay at 22 because Detour's init wants at
  // least 10 salt bits.
  const int tileBits = std::min(Log2(NextPow2(static_cast<unsigned int>(tw * th))), 14);
  const int polyBits = 22 - tileBits;
  const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;

  dtNavMeshParams params;
  std::memset(&params, 0, sizeof(params));
  rcVcopy(params.orig, F(bmin));
  params.tileWidth = tileWorld;
  params.tileHeight = tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  std::unique_ptr<dtNavMesh, MeshDeleter> mesh(dtAllocNavMesh());
  if (!mesh || dtStatusFailed(mesh->init(&params))) {
    LogError("[NavigationSystem::BuildNavMesh] could not set up a {}x{} tile mesh", tw, th);
    return false;
  }

  RecastContext ctx;
  const int nverts = static_cast<int>(geo.verts.size() / 3);
  m_stats.tilesX = tw;
  m_stats.tilesZ = th;
  // One tile: true when it was built or holds nothing walkable.
  auto buildTile = [&](int tx, int ty) -> bool {
    rcConfig tc = cfg;
    // The tile's own square widened by the border on each side, so neighbours overlap. With 16 m
    // tiles and a 1.25 m border, tile 1 covers 14.75 to 33.25 m from the origin.
    tc.bmin[0] = bmin.x + static_cast<float>(tx) * tileWorld - static_cast<float>(cfg.borderSize) * cfg.cs;
    tc.bmin[1] = bmin.y;
    tc.bmin[2] = bmin.z + static_cast<float>(ty) * tileWorld - static_cast<float>(cfg.borderSize) * cfg.cs;
    tc.bmax[0] = bmin.x + static_cast<float>(tx + 1) * tileWorld + static_cast<float>(cfg.borderSize) * cfg.cs;
    tc.bmax[1] = bmax.y;
    tc.bmax[2] = bmin.z + static_cast<float>(ty + 1) * tileWorld + static_cast<float>(cfg.borderSize) * cfg.cs;
    auto overlaps = [&](const SourceBox& b) {
      return b.bmin.x <= tc.bmax[0] && b.bmax.x >= tc.bmin[0] && b.bmin.z <= tc.bmax[2] && b.bmax.z >= tc.bmin[2];
    };

    std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, tc.width, tc.height, tc.bmin, tc.bmax, tc.cs, tc.ch)) return false;
    bool anyGround = false;
    for (const auto& b : geo.boxes) {
      if (!overlaps(b)) continue;
      anyGround |= !b.obstacle;
      // Triangle indices refer to the shared vertex array, so all vertices are passed and only the
      // triangles and areas are offset to this box. Obstacles go in too, with a null area.
      if (!rcRasterizeTriangles(&ctx, geo.verts.data(), nverts, geo.tris.data() + b.firstTri * 3,
                                geo.areas.data() + b.firstTri, 12, *hf, tc.walkableClimb))
        return false;
    }
    // Obstacles alone make no ground, so the remaining passes are skipped and the tile stays
    // empty.
    if (!anyGround) return true;
    // The order matters: this filter can make low steps walkable again, and the next two then take
    // away ledges and places without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, tc.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, tc.walkableHeight, tc.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, tc.walkableHeight, *hf);

    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, tc.walkableHeight, tc.walkableClimb, *hf, *chf)) return false;
    hf.reset();
    // Recast rasterises surfaces, not solids: a closed box leaves walkable ground inside it and
    // on its top. Clear the whole volume before eroding, so the erosion also keeps agents off
    // its sides.
    for (const auto& b : geo.boxes) {
      // Fewer than 9 floats are fewer than 3 points, which enclose no area. The volume below
      // reaches two cells past the box at both ends, so surfaces moved by rounding to whole cells
      // are still cleared.
      if (!b.obstacle || !overlaps(b) || b.hull.size() < 9) continue;
      rcMarkConvexPolyArea(&ctx, b.hull.data(), static_cast<int>(b.hull.size() / 3), b.bmin.y - 2.f * tc.ch,
                           b.bmax.y + 2.f * tc.ch, RC_NULL_AREA, *chf);
    }
    if (!rcErodeWalkableArea(&ctx, tc.walkableRadius, *chf)) return false;
    // rcBuildRegions works on this distance field, and it is computed after erosion so that it
    // reflects the shrunken ground.
    if (!rcBuildDistanceField(&ctx, *chf)) return false;
    if (!rcBuildRegions(&ctx, *chf, tc.borderSize, tc.minRegionArea, tc.mergeRegionArea)) return false;

    std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, tc.maxSimplificationError, tc.maxEdgeLen, *cset)) return false;
    if (cset->nconts == 0) return true;
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, tc.maxVertsPerPoly, *pmesh)) return false;
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, tc.detailSampleDist, tc.detailSampleMaxError, *dmesh))
      return false;
    if (pmesh->npolys == 0) return true;
    // Recast lifts the detail samples by one cell height over the polygon corners; put them back
    // so heights inside a polygon agree with its corners and with the geometry.
    for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[i * 3 + 1] -= tc.ch;
    // Polygon corners are 16-bit indices, and 0xffff marks an unused corner.
    if (pmesh->nverts >= 0xffff) {
      LogError("[NavigationSystem::BuildNavMesh] tile {},{} has too many vertices ({})", tx, ty, pmesh->nverts);
      return false;
    }
    for (int i = 0; i < pmesh->npolys; ++i) {
      // Recast's own walkable value is 63, too large for the shift below, so it is replaced before
      // the flags are made. Area 0 then gets flag 1, which is what IncludeFlags expects.
      if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = static_cast<unsigned char>(NavArea::walkable);
      pmesh->flags[i] = static_cast<unsigned short>(1u << pmesh->areas[i]);
    }

    dtNavMeshCreateParams p;
    // Fields left at zero mean the tile has no off-mesh connections.
    std::memset(&p, 0, sizeof(p));
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = dmesh->meshes;
    p.detailVerts = dmesh->verts;
    p.detailVertsCount = dmesh->nverts;
    p.detailTris = dmesh->tris;
    p.detailTriCount = dmesh->ntris;
    // These are in world units, unlike the cell counts in tc.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = tc.cs;
    p.ch = tc.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&p, &data, &dataSize)) {
      LogError("[NavigationSystem::BuildNavMesh] Detour refused tile {},{}", tx, ty);
      return false;
    }
    // With DT_TILE_FREE_DATA the mesh owns the data once it is added; after a failure it has to be
    // freed here.
    if (dtStatusFailed(mesh->addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(data);
      LogError("[NavigationSystem::BuildNavMesh] could not add tile {},{}", tx, ty);
      return false;
    }
    // Counts only tiles that hold polygons, so it can be less than tilesX * tilesZ.
    ++m_stats.tiles;
    m_stats.polygons += pmesh->npolys;
    m_stats.vertices += pmesh->nverts;
    m_stats.dataBytes += dataSize;
    return true;
  };
  for (int ty = 0; ty < th; ++ty) {
    for (int tx = 0; tx < tw; ++tx) {
      if (!buildTile(tx, ty)) {
        LogError("[NavigationSystem::BuildNavMesh] tile {},{} of {}x{} failed; no navigation mesh", tx, ty, tw, th);
        // Earlier tiles have already added to the statistics. The half-built mesh itself is local
        // and is freed on return.
        m_stats = {};
        return false;
      }
    }
  }

  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
  if (!query || dtStatusFailed(query->init(mesh.get(), kMaxNodes))) {
    LogError("[NavigationSystem::BuildNavMesh] could not set up the mesh query");
    return false;
  }
  m_mesh = std::move(mesh);
  m_query = std::move(query);
  m_stats.built = true;
  m_stats.milliseconds =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count();
  LogInfo("[NavigationSystem::BuildNavMesh] {} sources ({} obstacles), {}x{} tiles, {} polygons, {} bytes in {:.1f} ms",
          m_stats.sources, m_stats.obstacles, tw, th, m_stats.polygons, m_stats.dataBytes, m_stats.milliseconds);
  return true;
}

// Returns 0 when there is no mesh or nothing in reach. Detour also reports success when the search
// box is empty, so `nearest` is written only with a valid reference and otherwise keeps its old
// value.
NavPolyRef NavigationSystem::FindNearestPoly(Vector3 point, Vector3 halfExtents, int areaMask, Vector3* nearest) const {
  if (!hasNavMesh()) return 0;
  dtQueryFilter filter;
  filter.setIncludeFlags(IncludeFlags(areaMask));
  dtPolyRef ref = 0;
  Vector3 pt = point;
  if (dtStatusFailed(m_query->findNearestPoly(F(point), F(halfExtents), &filter, &ref, F(pt)))) return 0;
  if (ref && nearest) *nearest = pt;
  return ref;
}

// Searches a box and then checks the true distance, since the corners of a box with half size 1
// lie about 1.73 away. The hit is reset first, so it is empty after a failure, and the negated
// comparison also refuses NaN.
bool NavigationSystem::SamplePosition(Vector3 point, float maxDistance, int areaMask, NavMeshHit* hit) const {
  if (hit) *hit = {};
  if (!hasNavMesh() || !(maxDistance >= 0.f)) return false;
  Vector3 nearest;
  // Keeps the search box from having no size when maxDistance is 0; the distance check below still
  // uses the caller's value.
  const float e = std::max(maxDistance, 1e-3f);
  const dtPolyRef ref = FindNearestPoly(point, {e, e, e}, areaMask, &nearest);
  if (!ref) return false;
  const float d = Vector3::Distance(point, nearest);
  if (d > maxDistance) return false;
  if (hit) {
    unsigned char area = 0;
    m_mesh->getPolyArea(ref, &area);
    *hit = {nearest, Vector3::up(), d, 1 << area, true};
  }
  return true;
}

// Returns true when the way is blocked. No mesh, no polygon near the start and a failed query all
// count as blocked at `from`, so a caller never takes a missing answer for a free line.
bool NavigationSystem::Raycast(Vector3 from, Vector3 to, NavMeshHit* hit, int areaMask) const {
  NavMeshHit local;
  NavMeshHit& h = hit ? *hit : local;
  h = {};
  h.position = from;
  h.hit = true;
  if (!hasNavMesh()) return true;
  Vector3 start;
  const dtPolyRef startRef = FindNearestPoly(from, settings.queryExtents, areaMask, &start);
  if (!startRef) return true;
  dtQueryFilter filter;
  filter.setIncludeFlags(IncludeFlags(areaMask));
  dtPolyRef path[256];
  dtRaycastHit rh;
  std::memset(&rh, 0, sizeof(rh));
  rh.path = path;
  rh.maxPath = 256;
  if (dtStatusFailed(m_query->raycast(startRef, F(start), F(to), &filter, 0, &rh))) return true;
  // Detour leaves t at FLT_MAX when the ray reaches its end; otherwise it is the fraction
  // travelled.
  const bool blocked = rh.t != FLT_MAX;
  Vector3 p = blocked ? start + (to - start) * rh.t : to;
  // Detour casts in xz, so the height of p is taken from the last polygon reached. When the path
  // array is full that polygon may not be the one under p, so the interpolated height and an empty
  // mask stay.
  if (rh.pathCount > 0 && rh.pathCount < rh.maxPath) {
    float y = p.y;
    if (dtStatusSucceed(m_query->getPolyHeight(path[rh.pathCount - 1], F(p), &y))) p.y = y;
    unsigned char area = 0;
    m_mesh->getPolyArea(path[rh.pathCount - 1], &area);
    h.mask = 1 << area;
  }
  h.position = p;
  // Measured from the start as moved onto the mesh, not from `from`.
  h.distance = Vector3::Distance(start, p);
  h.normal = blocked ? Vector3{rh.hitNormal[0], rh.hitNormal[1], rh.hitNormal[2]} : Vector3{};
  h.hit = blocked;
  return blocked;
}

bool NavigationSystem::CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath* path) const {
  if (path) path->ClearCorners();
  if (!hasNavMesh()) return false;
  Vector3 start, end;
  const dtPolyRef startRef = FindNearestPoly(from, settings.queryExtents, areaMask, &start);
  const dtPolyRef endRef = FindNearestPoly(to, settings.queryExtents, areaMask, &end);
  if (!startRef || !endRef) return false;
  dtQueryFilter filter;
  filter.setIncludeFlags(IncludeFlags(areaMask));
  // These scratch buffers are members reused between calls, so this const method still changes
  // shared state and two calls must not run at once.
  std::vector<dtPolyRef>& polys = m_pathScratch;
  polys.resize(kMaxPath);
  int n = 0;
  if (dtStatusFailed(m_query->findPath(startRef, endRef, F(start), F(end), &filter, polys.data(), &n, kMaxPath)) ||
      n == 0)
    return false;
  // Detour returns the route to the nearest polygon it could reach when the end is cut off. The
  // end is then moved to the closest point on that polygon, and the path counts as partial while
  // the result is still true.
  const bool complete = polys[static_cast<size_t>(n - 1)] == endRef;
  if (!complete) m_query->closestPointOnPoly(polys[static_cast<size_t>(n - 1)], F(end), F(end), nullptr);
  if (path) {
    std::vector<float>& pts = m_cornerScratch;
    pts.resize(static_cast<size_t>(kMaxPath) * 3);
    int np = 0;
    m_query->findStraightPath(F(start), F(end), polys.data(), n, pts.data(), nullptr, nullptr, &np, kMaxPath);
    for (int i = 0; i < np; ++i) path->corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    path->status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
  }
  return true;
}

void NavigationSystem::Register(NavMeshAgent* agent) {
  // Registering twice leaves a single entry, so an agent is never stepped twice in a frame.
  if (std::find(m_agents.begin(), m_agents.end(), agent) == m_agents.end()) m_agents.push_back(agent);
}

void NavigationSystem::Unregister(NavMeshAgent* agent) {
  m_agents.erase(std::remove(m_agents.begin(), m_agents.end(), agent), m_agents.end());
}

// Each stage runs over all agents before the next begins, because separation reads everyone's
// synced position and planned direction before anyone moves.
void NavigationSystem::BeforeUpdate() {
  if (!hasNavMesh()) return;
  const float dt = Time::deltaTime();
  for (NavMeshAgent* a : m_agents) a->Sync();
  for (NavMeshAgent* a : m_agents) a->PlanStep(dt);
  SeparateAgents();
  for (NavMeshAgent* a : m_agents) a->ApplyStep(dt);
}

// Adopts transforms that other code changed during the frame, so agents end it on the mesh.
void NavigationSystem::AfterLateUpdate() {
  if (!hasNavMesh()) return;
  for (NavMeshAgent* a : m_agents) a->Sync();
}

// Each moving agent is pushed away from the agents near it, from the positions at the start of
// the pass so the order of agents does not matter. An agent in the way ahead is passed on the
// right, so two agents meeting head on step aside to opposite sides instead of pushing.
void NavigationSystem::SeparateAgents() {
  for (size_t i = 0; i < m_agents.size(); ++i) {
    NavMeshAgent* a = m_agents[i];
    // Only moving agents are pushed, but standing ones still push others, since the inner loop
    // asks only that they are placed and take part in avoidance.
    if (!a->m_moving || !a->obstacleAvoidance) continue;
    // The step direction turned a quarter to the right: heading (0, 0, 1) gives (1, 0, 0).
    const Vector3 right{a->m_stepDir.z, 0.f, -a->m_stepDir.x};
    Vector3 push;
    for (size_t j = 0; j < m_agents.size(); ++j) {
      const NavMeshAgent* b = m_agents[j];
      if (i == j || !b->m_placed || !b->obstacleAvoidance) continue;
      // Agents on different levels, such as on and under a bridge, ignore each other: two of
      // height 2 must be within 2 vertically.
      if (std::fabs(a->m_pos.y - b->m_pos.y) > 0.5f * (a->height + b->height)) continue;
      const Vector3 d = Horizontal(a->m_pos - b->m_pos);
      const float range = a->radius + b->radius + kSeparationMargin;
      const float d2 = d.sqrMagnitude();
      if (d2 >= range * range) continue;
      const float dist = std::sqrt(d2);
      // Agents on the same spot have no direction between them, so their order in the list picks
      // one, and two heading the same way part to opposite sides.
      const Vector3 away = dist > 1e-4f ? d / dist : (i < j ? right : -right);
      // Falls from 1 at the same spot to 0 at the range. With two radii of 0.5 the range is 1.75,
      // so a distance of 0.875 weighs 0.5.
      const float w = (range - dist) / range;
      push += away * w;
      // True for a neighbour within about 73 degrees of the heading.
      if (Vector3::Dot(-away, a->m_stepDir) > 0.3f) push += right * w;
    }
    a->m_sep = push * kSeparationWeight;
  }
}

// ---- NavMeshAgent ----

NavMeshAgent::NavMeshAgent() : m_corridor(std::make_unique<dtPathCorridor>()), m_filter(std::make_unique<dtQueryFilter>()) {
  m_corridor->init(kMaxPath);
}

NavMeshAgent::~NavMeshAgent() {
  if (m_system) m_system->Unregister(this);
}

// The mask is applied on each use, so a change to areaMask counts from the next query on.
const dtQueryFilter* NavMeshAgent::Filter() const {
  m_filter->setIncludeFlags(IncludeFlags(areaMask));
  return m_filter.get();
}

// Only registers; the agent is placed by a later Sync, as the mesh may not exist yet.
void NavMeshAgent::OnEnable() {
  World* w = World::Current();
  m_system = w ? w->GetSystem<NavigationSystem>() : nullptr;
  if (m_system) m_system->Register(this);
  Unplace();
}

void NavMeshAgent::OnDisable() {
  m_hasGoal = false;
  Unplace();
  if (m_system) m_system->Unregister(this);
  m_system = nullptr;
}

// Clears what depends on the mesh but keeps the goal, the destination and the stopped state, so
// that Place can resume the journey.
void NavMeshAgent::Unplace() {
  m_placed = false;
  m_hasPath = false;
  m_velocity = {};
  m_curSpeed = 0.f;
  m_remaining = 0.f;
  m_remainingDirty = false;
  m_moving = false;
}

bool NavMeshAgent::EnsurePlaced() {
  if (!isActiveAndEnabled() || !m_system || !m_system->hasNavMesh()) return false;
  Sync();
  return m_placed;
}

// Callers have already checked the system and its mesh. On failure the agent is left unplaced, and
// later Sync calls try again.
bool NavMeshAgent::Place(Vector3 surfacePoint) {
  Vector3 nearest;
  const dtPolyRef ref = m_system->FindNearestPoly(surfacePoint, m_system->settings.queryExtents, areaMask, &nearest);
  Unplace();
  if (!ref) return false;
  m_corridor->reset(ref, F(nearest));
  m_pos = nearest;
  m_placed = true;
  // Resumes the trip after a rebuilt mesh or a teleport. If no path is found, the agent is still
  // placed and keeps its goal.
  if (m_hasGoal) FindPathTo(m_destination);
  return true;
}

// Starts from the corridor's first polygon, the one the agent stands in, so the agent must be
// placed. A false return leaves the earlier path as it was.
bool NavMeshAgent::FindPathTo(Vector3 target) {
  dtNavMeshQuery* q = m_system->query();
  Vector3 end;
  const dtPolyRef endRef = m_system->FindNearestPoly(target, m_system->settings.destinationExtents, areaMask, &end);
  if (!endRef) return false;
  dtPolyRef path[kMaxPath];
  int n = 0;
  if (dtStatusFailed(q->findPath(m_corridor->getFirstPoly(), endRef, F(m_pos), F(end), Filter(), path, &n, kMaxPath)) ||
      n == 0)
    return false;
  const bool complete = path[n - 1] == endRef;
  if (!complete) q->closestPointOnPoly(path[n - 1], F(end), F(end), nullptr);
  m_corridor->setCorridor(F(end), path, n);
  m_hasPath = true;
  m_status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
  m_pathEnd = end;
  m_remainingDirty = true;
  return true;
}

// Slides over the mesh towards the target and stops at its edges, so m_pos is the point reached,
// with the mesh's height, and not always the target.
void NavMeshAgent::MoveSurface(Vector3 target) {
  if (m_corridor->movePosition(F(target), m_system->query(), Filter())) {
    const float* p = m_corridor->getPos();
    m_pos = {p[0], p[1], p[2]};
  }
  m_remainingDirty = m_hasPath;
}

void NavMeshAgent::WriteTransform() {
  transform().setPosition(m_pos + Vector3{0.f, baseOffset, 0.f});
  // Read back instead of computed, so that rounding inside the transform is not taken for an
  // outside move by Sync.
  m_lastWritten = transform().position();
}

void NavMeshAgent::Sync() {
  if (!m_system || !m_system->hasNavMesh() || !isActiveAndEnabled()) return;
  const Vector3 cur = transform().position();
  const Vector3 lift{0.f, baseOffset, 0.f};
  if (!m_placed) {
    if (Place(cur - lift)) WriteTransform();
    return;
  }
  // Any difference from our last write was made by other code. Changes up to 0.1 mm are ignored.
  const Vector3 d = cur - m_lastWritten;
  if (d.sqrMagnitude() <= 1e-8f) return;
  const Vector3 h = Horizontal(d);
  const float tp = m_system->settings.teleportDistance;
  // A long jump finds a new place on the mesh and a new path, while a short move slides along the
  // surface. Small vertical changes are undone by the final write.
  if (h.sqrMagnitude() > tp * tp || std::fabs(d.y) > tp) {
    if (!Place(cur - lift)) return;
  } else if (h.sqrMagnitude() > 1e-10f) {
    MoveSurface(m_pos + h);
  }
  WriteTransform();
}

void NavMeshAgent::PlanStep(float dt) {
  m_moving = false;
  m_sep = {};
  if (!m_placed || !isActiveAndEnabled()) return;
  // The dt test also protects ApplyStep, which divides by dt only for agents this method set
  // moving.
  if (!m_hasPath || m_stopped || speed <= 0.f || dt <= 0.f) {
    m_velocity = {};
    m_curSpeed = 0.f;
    return;
  }
  float verts[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef polys[kMaxCorners];
  const int n = m_corridor->findCorners(verts, flags, polys, kMaxCorners, m_system->query(), Filter());
  float remaining = 0.f;
  Vector3 prev = m_pos;
  for (int i = 0; i < n; ++i) {
    const Vector3 c{verts[i * 3], verts[i * 3 + 1], verts[i * 3 + 2]};
    remaining += Vector3::Distance(prev, c);
    prev = c;
    if (i < kSteerCorners) m_corners[i] = c;
  }
  // The corner array filled up before the end was reached, so the rest is added as a straight line
  // and the length may come out short.
  if (n == kMaxCorners && !(flags[n - 1] & DT_STRAIGHTPATH_END)) {
    const float* t = m_corridor->getTarget();
    remaining += Vector3::Distance(prev, {t[0], t[1], t[2]});
  }
  m_ncorners = std::min(n, kSteerCorners);
  m_remaining = remaining;
  m_remainingDirty = false;

  const float left = remaining - std::max(stoppingDistance, 0.f);
  if (n == 0 || left <= 1e-3f) {
    m_velocity = {};
    m_curSpeed = 0.f;
    return;
  }
  if (acceleration > 0.f) {
    m_curSpeed = std::min(m_curSpeed + acceleration * dt, speed);
    // The highest speed from which the agent can still stop in time, v = sqrt(2 * a * d):
    // acceleration 8 with 1 m left allows 4.
    if (autoBraking) m_curSpeed = std::min(m_curSpeed, std::sqrt(2.f * acceleration * left));
  } else {
    m_curSpeed = speed;
  }
  // Limited to the distance left, so a long frame cannot carry the agent past its stopping point.
  m_stepLen = std::min(m_curSpeed * dt, left);
  m_stepDir = Horizontal(m_corners[0] - m_pos).normalized();
  m_moving = m_stepLen > 0.f;
}

void NavMeshAgent::ApplyStep(float dt) {
  if (!m_placed || !isActiveAndEnabled()) return;
  if (m_moving) {
    const Vector3 before = m_pos;
    Vector3 target = m_pos;
    const bool separated = m_sep.sqrMagnitude() > 1e-8f;
    if (!separated) {
      // Along the corners, so a short step past a corner turns it instead of cutting it.
      float budget = m_stepLen;
      for (int i = 0; i < m_ncorners && budget > 0.f; ++i) {
        const Vector3 seg = m_corners[i] - target;
        const float len = seg.magnitude();
        // The budget is above zero here, so len is too and the division is sound. With 0.5 to go
        // and a corner 0.3 away, the first pass ends on the corner and the next goes 0.2 beyond
        // it.
        if (len >= budget) {
          target += seg * (budget / len);
          budget = 0.f;
        } else {
          target = m_corners[i];
          budget -= len;
        }
      }
    } else {
      Vector3 dir = (m_stepDir + m_sep).normalized();
      // When the push cancels the step direction there is nothing left to normalise, so the agent
      // steps to its right.
      if (dir.sqrMagnitude() < 0.5f) dir = Vector3{m_stepDir.z, 0.f, -m_stepDir.x};
      target = m_pos + dir * m_stepLen;
    }
    // Saved because MoveSurface marks the distance as outdated. If the step then arrived within 1
    // mm of its target along the route, subtracting its length is enough and no new corner search
    // is needed.
    const float remainingBefore = m_remaining;
    MoveSurface(target);
    if (!separated && Horizontal(m_pos - target).sqrMagnitude() < 1e-6f) {
      m_remaining = std::max(0.f, remainingBefore - m_stepLen);
      m_remainingDirty = false;
    }
    // Taken from the movement achieved, so an agent held back by an edge reports less speed and
    // does not turn towards the wall.
    m_velocity = (m_pos - before) / dt;
    const Vector3 hv = Horizontal(m_velocity);
    if (updateRotation && hv.sqrMagnitude() > 1e-6f) {
      transform().setRotation(
          Quaternion::RotateTowards(transform().rotation(), Quaternion::LookRotation(hv), angularSpeed * dt));
    }
  }
  // Also done for standing agents, so a changed baseOffset shows at once.
  WriteTransform();
}

// Measures the route as PlanStep does, but without touching the steering corners, so it can be
// called between frames.
float NavMeshAgent::ComputeRemaining() const {
  if (!m_placed || !m_hasPath || !m_system || !m_system->hasNavMesh()) return 0.f;
  float verts[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef polys[kMaxCorners];
  const int n = m_corridor->findCorners(verts, flags, polys, kMaxCorners, m_system->query(), Filter());
  float remaining = 0.f;
  Vector3 prev = m_pos;
  for (int i = 0; i < n; ++i) {
    const Vector3 c{verts[i * 3], verts[i * 3 + 1], verts[i * 3 + 2]};
    remaining += Vector3::Distance(prev, c);
    prev = c;
  }
  if (n == kMaxCorners && !(flags[n - 1] & DT_STRAIGHTPATH_END)) {
    const float* t = m_corridor->getTarget();
    remaining += Vector3::Distance(prev, {t[0], t[1], t[2]});
  }
  return remaining;
}

float NavMeshAgent::remainingDistance() const {
  if (!m_hasPath || !m_placed) return 0.f;
  // Computed only when asked for after a move or a new path, then kept until the next change.
  if (m_remainingDirty) {
    m_remaining = ComputeRemaining();
    m_remainingDirty = false;
  }
  return m_remaining;
}

// A partial path counts as success. The goal is stored only after a path was found, so a failed
// call leaves the previous trip running.
bool NavMeshAgent::SetDestination(Vector3 target) {
  if (!EnsurePlaced()) return false;
  if (!FindPathTo(target)) return false;
  m_destination = target;
  m_hasGoal = true;
  return true;
}

// The path is kept, so clearing the flag continues the trip, speeding up again from rest.
void NavMeshAgent::setIsStopped(bool stopped) {
  m_stopped = stopped;
  if (stopped) {
    m_velocity = {};
    m_curSpeed = 0.f;
  }
}

void NavMeshAgent::ResetPath() {
  m_hasGoal = false;
  m_hasPath = false;
  m_remaining = 0.f;
  m_remainingDirty = false;
  m_velocity = {};
  m_curSpeed = 0.f;
  // Shrinks the corridor to the polygon the agent stands in, so later moves and searches still
  // have a valid start.
  if (m_placed) m_corridor->reset(m_corridor->getFirstPoly(), F(m_pos));
}

void NavMeshAgent::Move(Vector3 offset) {
  if (!EnsurePlaced()) return;
  MoveSurface(m_pos + offset);
  WriteTransform();
}

bool NavMeshAgent::Warp(Vector3 position) {
  if (!isActiveAndEnabled() || !m_system || !m_system->hasNavMesh()) return false;
  // Dropped before Place, which would otherwise search a path to the old goal. It stays dropped
  // even if the warp fails, and the agent is then unplaced.
  m_hasGoal = false;
  if (!Place(position)) return false;
  WriteTransform();
  return true;
}

// ---- NavMesh ----

namespace {
NavigationSystem* CurrentNavigation() {
  World* w = World::Current();
  return w ? w->GetSystem<NavigationSystem>() : nullptr;
}
}  // namespace

// These static calls forward to the current world's system and, without one, answer just as the
// system does when it has no mesh.
bool NavMesh::SamplePosition(Vector3 point, float maxDistance, int areaMask, NavMeshHit* hit) {
  if (auto* s = CurrentNavigation()) return s->SamplePosition(point, maxDistance, areaMask, hit);
  if (hit) *hit = {};
  return false;
}

bool NavMesh::Raycast(Vector3 from, Vector3 to, NavMeshHit* hit, int areaMask) {
  if (auto* s = CurrentNavigation()) return s->Raycast(from, to, hit, areaMask);
  if (hit) *hit = {from, {}, 0.f, 0, true};
  return true;
}

bool NavMesh::CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath* path) {
  if (auto* s = CurrentNavigation()) return s->CalculatePath(from, to, areaMask, path);
  if (path) path->ClearCorners();
  return false;
}

}  // namespace engine
