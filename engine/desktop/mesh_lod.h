#pragma once
// Coarser versions of a mesh for drawing it small on screen: vertices are gathered in a grid of
// cells and each group becomes one vertex (vertex clustering), so triangles smaller than a cell
// vanish. The grid is laid per part (vertices joined by triangles; one per primitive shape of an
// authored mesh) in cells of that part's own size, so small parts get coarser rather than lost.
// Vertices of different bones never merge, nor do vertices whose normals point apart (the faces
// of a box stay flat), so skinned parts keep following their own bones.
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace engine {

class Mesh;

struct MeshLod {
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Vector2> uv;
  std::vector<int> boneIndices;  // -1 for vertices without a bone
  std::vector<uint32_t> indices;
  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
};

// The mesh with each part's vertices merged in cells of a `cellsAcross`th of the part's size;
// vertices merge when the cosine between their normals is above `normalLimit` (below -1: always).
MeshLod SimplifyMesh(const Mesh& mesh, float cellsAcross, float normalLimit = 0.7f);

}  // namespace engine
