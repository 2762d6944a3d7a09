/*
 * Makes a coarser mesh by merging nearby vertices. Triangles first tie the vertices into parts
 * with a union-find; each vertex is then put in a grid cell sized from its part's bounds and joins
 * a cluster there of the same bone and a similar normal. At the end the clusters become the new
 * vertices, and `remap` carries the old triangles over to them.
 */
#include "engine/desktop/mesh_lod.h"

#include <cmath>
#include <numeric>
#include <unordered_map>

#include "engine/mesh.h"

namespace engine {

namespace {

struct Cluster {
  Vector3 position;  // sums until the end
  Vector3 normal;
  // Newcomers are compared with this one and not with the running sum, so a cluster cannot drift
  // round a bend step by step.
  Vector3 firstNormal;
  Vector2 uv;
  int bone = -1;
  int count = 0;
};

int Find(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) {
    // Path halving: each visited node skips to its grandparent, which keeps later searches short.
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

}  // namespace

MeshLod SimplifyMesh(const Mesh& mesh, float cellsAcross, float normalLimit) {
  MeshLod out;
  size_t n = mesh.vertices.size();
  // Written this way round, the test turns NaN away as well.
  if (n == 0 || !(cellsAcross > 0.f)) return out;

  // Parts: vertices joined by triangles. Meshes built from primitives are one part per shape.
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a >= n || b >= n || c >= n) continue;
    int ra = Find(parent, static_cast<int>(a));
    parent[static_cast<size_t>(Find(parent, static_cast<int>(b)))] = ra;
    parent[static_cast<size_t>(Find(parent, static_cast<int>(c)))] = ra;
  }
  std::unordered_map<int, BoundingBox> partBounds;
  for (size_t i = 0; i < n; ++i) partBounds[Find(parent, static_cast<int>(i))].Encapsulate(mesh.vertices[i]);

  // Per part and cell, the clusters started there; a vertex joins the first whose normal it shares.
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
  std::vector<Cluster> clusters;
  std::vector<uint32_t> remap(n);
  for (size_t i = 0; i < n; ++i) {
    int part = Find(parent, static_cast<int>(i));
    const BoundingBox& pb = partBounds[part];
    // A part with a diagonal of 10 and 5 cells across gets cells of 2. The lower limit keeps a
    // part that is a single point from dividing by zero.
    float cell = std::max(pb.size().magnitude() / cellsAcross, 1e-6f);
    Vector3 p = mesh.vertices[i];
    Vector3 nn = i < mesh.normals.size() ? mesh.normals[i] : Vector3::up();
    int bone = i < mesh.boneIndices.size() ? mesh.boneIndices[i] : -1;
    auto q = [&](float v, float o) { return static_cast<uint64_t>(static_cast<int64_t>(std::floor((v - o) / cell)) & 0x3FF); };
    // Ten bits per axis and the part from bit 30 up, so cells of different parts never share a
    // list.
    uint64_t key = q(p.x, pb.min.x) | q(p.y, pb.min.y) << 10 | q(p.z, pb.min.z) << 20 |
                   static_cast<uint64_t>(static_cast<uint32_t>(part)) << 30;
    auto& list = cells[key];
    uint32_t found = UINT32_MAX;
    for (uint32_t c : list)
      if (clusters[c].bone == bone && Vector3::Dot(clusters[c].firstNormal, nn) > normalLimit) {
        found = c;
        break;
      }
    if (found == UINT32_MAX) {
      found = static_cast<uint32_t>(clusters.size());
      Cluster c;
      c.firstNormal = nn;
      c.uv = i < mesh.uv.size() ? mesh.uv[i] : Vector2{};
      c.bone = bone;
      clusters.push_back(c);
      list.push_back(found);
    }
    Cluster& c = clusters[found];
    c.position = c.position + p;
    c.normal = c.normal + nn;
    ++c.count;
    remap[i] = found;
  }
  out.vertices.reserve(clusters.size());
  for (const Cluster& c : clusters) {
    out.vertices.push_back(c.position * (1.f / static_cast<float>(c.count)));
    Vector3 nn = c.normal.normalized();
    // Opposite normals can cancel out when the limit lets them merge; the first one then stands
    // in.
    out.normals.push_back(nn.sqrMagnitude() > 0.f ? nn : c.firstNormal);
    out.uv.push_back(c.uv);
    out.boneIndices.push_back(c.bone);
  }
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a >= n || b >= n || c >= n) continue;
    a = remap[a], b = remap[b], c = remap[c];
    // Triangles that fell inside one cluster are gone.
    if (a == b || b == c || a == c) continue;
    out.indices.push_back(a);
    out.indices.push_back(b);
    out.indices.push_back(c);
  }
  return out;
}

}  // namespace engine
