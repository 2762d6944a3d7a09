// Coarser mesh versions for items small on screen: fewer triangles, the same place and shape,
// bones kept apart, small parts kept.
#include "engine/desktop/mesh_lod.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "engine/mesh.h"

using namespace engine;

namespace {

// Runs SimplifyMesh on built-in primitives and on a two-bone mesh parsed from JSON, then examines
// the vertices, normals, indices and bone indices it returns. Triangle counts are mostly compared
// with those of another mesh, because how vertices fall together decides the exact number. The
// cube is the exception: nothing in it merges, so its 12 triangles are a fixed expectation.
std::shared_ptr<Mesh> FromPrimitives(const char* json) {
  std::vector<std::string> errors;
  auto m = Mesh::FromJson("Test/lod", nlohmann::json::parse(json), errors);
  EXPECT_TRUE(errors.empty());
  return m;
}

TEST(MeshLod, CoarserStepsKeepFewerTrianglesInThePartsPlace) {
  Mesh sphere = Mesh::CreatePrimitive(PrimitiveType::Sphere);
  int previous = sphere.triangleCount();
  // The list has to fall, since each result must have fewer triangles than the one before it.
  for (float cells : {10.f, 6.f, 3.5f}) {
    SCOPED_TRACE(cells);
    MeshLod lod = SimplifyMesh(sphere, cells, 0.2f);
    EXPECT_LT(lod.triangleCount(), previous);
    EXPECT_GT(lod.triangleCount(), 8) << "still a closed shape";
    previous = lod.triangleCount();
    for (const Vector3& v : lod.vertices) EXPECT_LE(v.magnitude(), 0.5f + 1e-4f) << "merged vertices stay on or in the sphere";
    for (const Vector3& n : lod.normals) EXPECT_NEAR(n.magnitude(), 1.f, 1e-3f);
    for (uint32_t i : lod.indices) EXPECT_LT(i, lod.vertices.size());
  }
}

TEST(MeshLod, BoxFacesStayFlatAndWhole) {
  Mesh cube = Mesh::CreatePrimitive(PrimitiveType::Cube);
  MeshLod lod = SimplifyMesh(cube, 3.5f, 0.2f);
  EXPECT_EQ(lod.triangleCount(), 12) << "nothing of a box is small enough to merge";
  for (const Vector3& n : lod.normals)
    EXPECT_NEAR(std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)}), 1.f, 1e-4f) << "normals still point along an axis";
}

TEST(MeshLod, BonesNeverMergeAndSmallPartsSurvive) {
  // A large box on bone 0 and a small sphere on bone 1 touching it.
  auto mesh = FromPrimitives(R"({"kind":"mesh","primitives":[
      {"shape":"Cube","position":[0,0,0],"scale":[4,4,4],"bone":0},
      {"shape":"Sphere","position":[2.1,0,0],"scale":[0.2,0.2,0.2],"bone":1}]})");
  ASSERT_NE(mesh, nullptr);
  MeshLod lod = SimplifyMesh(*mesh, 3.5f, 0.2f);
  int sphereTriangles = 0;
  // Three indices in a row make one triangle. Adding 2 to t, rather than subtracting it from the
  // unsigned size, keeps an empty mesh from wrapping to a huge bound.
  for (size_t t = 0; t + 2 < lod.indices.size(); t += 3) {
    std::set<int> bones{lod.boneIndices[lod.indices[t]], lod.boneIndices[lod.indices[t + 1]], lod.boneIndices[lod.indices[t + 2]]};
    EXPECT_EQ(bones.size(), 1u) << "a triangle stretched over two bones";
    if (*bones.begin() == 1) ++sphereTriangles;
  }
  EXPECT_GT(sphereTriangles, 8) << "the small sphere is coarser, not gone";
  EXPECT_LT(sphereTriangles, Mesh::CreatePrimitive(PrimitiveType::Sphere).triangleCount() / 4);
  // Its vertices stay near where it was.
  for (size_t i = 0; i < lod.vertices.size(); ++i) {
    if (lod.boneIndices[i] == 1) {
      // The primitive sphere has radius 0.5, so scale 0.2 gives 0.1. Merged vertices may lie 0.04
      // to 0.16 from the centre.
      EXPECT_NEAR((lod.vertices[i] - Vector3{2.1f, 0, 0}).magnitude(), 0.1f, 0.06f);
    }
  }
}

TEST(MeshLod, ShadowOutlineMayMergeAcrossBends) {
  Mesh sphere = Mesh::CreatePrimitive(PrimitiveType::Sphere);
  MeshLod smooth = SimplifyMesh(sphere, 2.5f, 0.2f);
  // The two calls differ in the third argument alone, so that argument accounts for the lower
  // count.
  MeshLod outline = SimplifyMesh(sphere, 2.5f, -2.f);
  EXPECT_LT(outline.triangleCount(), smooth.triangleCount());
  EXPECT_GT(outline.triangleCount(), 0);
}

}  // namespace
