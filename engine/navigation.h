#pragma once
// Navigation on a Recast/Detour mesh. Boxes on map objects (NavMeshSource) are the static level
// geometry; NavigationSystem builds the mesh from them when a scene loads; NavMeshAgent walks it;
// NavMesh answers surface queries (nearest point, surface ray, path).
//
// Agents follow Detour paths themselves (one path corridor each, no dtCrowd): paths are found at
// once inside SetDestination, so remainingDistance and hasPath are valid straight away and
// pathPending is always false. Moving agents keep apart from other agents by a light separation
// steer with a keep-right bias (obstacleAvoidance; every moving agent against every other, about
// 10 microseconds a frame for 70 agents), not by velocity-obstacle avoidance: agents that stand
// still are walked round but never pushed.
//
// A transform moved by game code is kept on the mesh: the move is replayed along the surface (so a
// wall stops it) after LateUpdate, before physics and drawing, and again before the agents walk.
// A jump farther than NavMeshBuildSettings::teleportDistance places the agent anew instead. An
// agent switched on is placed where its transform is at its first use or agent pass, so a pooled
// object can be activated and then moved to its spot.
//
// Surface heights are exact for surfaces at multiples of the cell height (flat ground at 0);
// others read up to one cell height high.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/world_system.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtPathCorridor;
class dtQueryFilter;

namespace engine {

// Detour's 32-bit polygon reference.
using NavPolyRef = unsigned int;

// Area of a navigation source. A walkable surface of area a answers to the mask bit 1 << a.
enum class NavArea : int { walkable = 0, obstacle = 1 };

// A box of static level geometry in the object's local space (the transform gives its world
// position, rotation and scale). Walkable boxes are ground whose upward faces agents walk on;
// obstacle boxes are solid volumes no agent may enter, stand on or stand inside.
class NavMeshSource : public Component {
 public:
  Vector3 center;
  Vector3 size = Vector3::one();
  NavArea area = NavArea::walkable;

  // The eight corners in world space.
  std::array<Vector3, 8> WorldCorners() const;
};

struct NavMeshBuildSettings {
  float cellSize = 0.3f;      // horizontal voxel size
  float cellHeight = 0.2f;    // vertical voxel size
  float agentRadius = 1.0f;   // the mesh keeps this far from walls and obstacles
  float agentHeight = 3.0f;   // minimum clearance
  float agentMaxClimb = 0.6f; // highest step walked up or down
  float agentMaxSlope = 45.f; // degrees
  int tileSize = 128;         // cells per tile side; a 200 m map at 0.3 m is 6 x 6 tiles
  float regionMinSize = 8.f;  // cells; smaller isolated regions are dropped
  float regionMergeSize = 20.f;
  float edgeMaxLength = 12.f; // world units
  float edgeMaxError = 1.3f;  // cells
  float detailSampleDistance = 6.f; // cells
  float detailSampleMaxError = 1.f; // cell heights
  // Half extents of the box searched when a point is put on the mesh (agents, ray and path ends).
  Vector3 queryExtents{2.f, 4.f, 2.f};
  // Half extents searched for an agent's destination.
  Vector3 destinationExtents{5.f, 4.f, 5.f};
  // A transform moved farther than this in one step is placed anew rather than slid.
  float teleportDistance = 5.f;
};

struct NavMeshBuildStats {
  bool built = false;
  int sources = 0;
  int refused = 0;  // sources left out as damaged (each is logged with the reason)
  int obstacles = 0;
  int tilesX = 0;
  int tilesZ = 0;
  int tiles = 0;  // tiles holding polygons
  int polygons = 0;
  int vertices = 0;
  int dataBytes = 0;
  float milliseconds = 0.f;
  bool baked = false;  // loaded from a baked file rather than built
};

struct NavMeshHit {
  Vector3 position;
  Vector3 normal;
  float distance = 0.f;
  int mask = 0;  // area bit of the polygon found
  bool hit = false;
};

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

struct NavMeshPath {
  std::vector<Vector3> corners;
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
  void ClearCorners() {
    corners.clear();
    status = NavMeshPathStatus::PathInvalid;
  }
};

// Queries on the current world's navigation mesh. All answer "nothing" while no mesh is built.
class NavMesh {
 public:
  static constexpr int AllAreas = -1;

  // The nearest surface point within maxDistance of point on an area in areaMask.
  static bool SamplePosition(Vector3 point, float maxDistance, int areaMask, NavMeshHit* hit);
  // Traces a line along the surface from `from` towards `to`. True when the line is stopped by a
  // mesh edge before reaching `to` (hit holds where); false when it gets through. A start that
  // lies on no surface counts as stopped at once.
  static bool Raycast(Vector3 from, Vector3 to, NavMeshHit* hit, int areaMask = AllAreas);
  // A path between two points; true when one (complete or partial) was found.
  static bool CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath* path);
};

class NavMeshAgent;

class NavigationSystem : public WorldSystem {
 public:
  NavigationSystem();
  ~NavigationSystem() override;

  void OnSceneLoaded() override;   // builds the mesh from the loaded scenes
  void BeforeUpdate() override;    // moves the agents
  void AfterLateUpdate() override; // keeps transforms moved during the frame on the mesh

  // Builds from every active NavMeshSource; false (and no mesh) when there is no walkable source
  // or Recast fails. Agents are put back on the new mesh and keep their destinations. Scene loads
  // call it; a scene put together in code calls it once its sources exist.
  bool BuildNavMesh();
  void ClearNavMesh();
  // A baked mesh: the tiles of the mesh now, with a digest of the sources and settings it was
  // built from. Loading checks the digest against the loaded scenes' sources and refuses a stale
  // or damaged file (with a log line); the scene load then builds the mesh instead. A baked file
  // gives the same mesh, polygon for polygon, as the build it was saved from.
  bool SaveNavMesh(const std::string& file) const;
  bool LoadNavMesh(const std::string& file);
  // The digest of the active sources of the loaded scenes and the build settings.
  uint64_t SourceDigest() const;
  // Where a scene's baked mesh lives, as a resource path ("NavMesh/BattleScene").
  static std::string BakedPath(const std::string& sceneName) { return "NavMesh/" + sceneName; }
  bool hasNavMesh() const;
  const NavMeshBuildStats& lastBuild() const { return m_stats; }

  // Applied at the next build.
  NavMeshBuildSettings settings;

  bool SamplePosition(Vector3 point, float maxDistance, int areaMask, NavMeshHit* hit) const;
  bool Raycast(Vector3 from, Vector3 to, NavMeshHit* hit, int areaMask) const;
  bool CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath* path) const;

  // The polygon nearest to point within the box, or 0; its nearest point goes to *nearest.
  NavPolyRef FindNearestPoly(Vector3 point, Vector3 halfExtents, int areaMask, Vector3* nearest) const;

  dtNavMesh* navMesh() const { return m_mesh.get(); }
  dtNavMeshQuery* query() const { return m_query.get(); }
  const std::vector<NavMeshAgent*>& agents() const { return m_agents; }

 private:
  friend class NavMeshAgent;
  struct MeshDeleter {
    void operator()(dtNavMesh* m) const;
  };
  struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const;
  };

  void Register(NavMeshAgent* agent);
  void Unregister(NavMeshAgent* agent);
  void SeparateAgents();

  std::unique_ptr<dtNavMesh, MeshDeleter> m_mesh;
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> m_query;
  NavMeshBuildStats m_stats;
  uint64_t m_builtDigest = 0;
  std::vector<NavMeshAgent*> m_agents;
  mutable std::vector<NavPolyRef> m_pathScratch;
  mutable std::vector<float> m_cornerScratch;
};

// Walks the navigation mesh and writes its transform: the surface position raised by baseOffset,
// turned towards its motion unless updateRotation is off. A disabled agent leaves its transform
// alone and forgets its path.
class NavMeshAgent : public Component {
 public:
  NavMeshAgent();
  ~NavMeshAgent() override;

  float speed = 6.f;          // top speed, units per second
  float angularSpeed = 360.f; // degrees per second
  float acceleration = 20.f;  // units per second squared; 0 or less reaches speed at once
  float stoppingDistance = 0.f;
  bool autoBraking = true;    // slows down to stop on the destination
  float baseOffset = 0.f;     // height of the transform above the surface
  float radius = 1.f;         // for keeping apart from other agents
  float height = 3.f;
  bool updateRotation = true;
  bool obstacleAvoidance = true;  // steer clear of other agents (and be steered around)
  int areaMask = NavMesh::AllAreas;

  // Finds a path to the surface point nearest to target; false when the agent is not on the mesh
  // or nothing reachable lies near target. A partial path (target cut off) still counts.
  bool SetDestination(Vector3 target);
  Vector3 destination() const { return m_destination; }
  // Where the current path ends (the destination, or the nearest reachable point to it).
  Vector3 pathEndPosition() const { return m_pathEnd; }
  bool isStopped() const { return m_stopped; }
  void setIsStopped(bool stopped);
  void Stop() { setIsStopped(true); }
  void Resume() { setIsStopped(false); }
  void ResetPath();
  bool hasPath() const { return m_hasPath; }
  bool pathPending() const { return false; }
  NavMeshPathStatus pathStatus() const { return m_hasPath ? m_status : NavMeshPathStatus::PathInvalid; }
  // Velocity of the agent's own walking in the last agent pass (not of outside moves).
  Vector3 velocity() const { return m_velocity; }
  // Length of the rest of the path; 0 without a path.
  float remainingDistance() const;
  // Moves by offset along the surface now (walls stop it; the surface decides the height).
  void Move(Vector3 offset);
  // Puts the agent on the surface point nearest to position and clears its path.
  bool Warp(Vector3 position);
  bool isOnNavMesh() const { return m_placed && isActiveAndEnabled(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;

  bool EnsurePlaced();
  bool Place(Vector3 surfacePoint);
  bool FindPathTo(Vector3 target);
  void MoveSurface(Vector3 target);
  void Sync();
  void PlanStep(float dt);
  void ApplyStep(float dt);
  void WriteTransform();
  void Unplace();
  float ComputeRemaining() const;
  const dtQueryFilter* Filter() const;

  NavigationSystem* m_system = nullptr;
  std::unique_ptr<dtPathCorridor> m_corridor;
  std::unique_ptr<dtQueryFilter> m_filter;
  bool m_placed = false;
  bool m_hasPath = false;
  bool m_hasGoal = false;  // a destination to find again after a re-placement
  bool m_stopped = false;
  NavMeshPathStatus m_status = NavMeshPathStatus::PathInvalid;
  Vector3 m_pos;          // on the surface
  Vector3 m_lastWritten;  // transform position as last written
  Vector3 m_destination;
  Vector3 m_pathEnd;
  Vector3 m_velocity;
  float m_curSpeed = 0.f;
  mutable float m_remaining = 0.f;
  mutable bool m_remainingDirty = false;
  // Scratch of one agent pass.
  static constexpr int kSteerCorners = 4;
  Vector3 m_corners[kSteerCorners];
  int m_ncorners = 0;
  bool m_moving = false;
  float m_stepLen = 0.f;
  Vector3 m_stepDir;
  Vector3 m_sep;
};

}  // namespace engine
