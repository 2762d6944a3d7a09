/*
 * Builds small scenes of colliders and rigid bodies in a live world, advances it frame by frame
 * and checks what the physics system then reports. The fixture's helpers create the objects.
 * Contacts reach the assertions through a recording component on either side of a touch, while
 * overlap and ray queries are asked directly. Most tests run one frame with everything at rest
 * before moving anything, so that sweeps and wake-ups start from a known position. The last part
 * compares the queries with a plain loop over a large random scene.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/layers.h"
#include "engine/object_template.h"
#include "engine/physics.h"
#include "engine/physics_shapes.h"
#include "engine/physics_system.h"
#include "engine/time.h"
#include "engine/world.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Looked up while the program's globals are initialised, before any fixture exists, so the layer
// names must not depend on anything a test sets up.
const int kUnit = Layers::NameToLayer("Unit");
const int kItem = Layers::NameToLayer("Item");
const int kShot = Layers::NameToLayer("Shot");

// A copy of one contact, kept past the callback that delivered it. The collider is held by Ref
// because the other object may be destroyed before the test reads the entry.
struct Hit {
  Ref<Collider> other;
  Vector3 point, normal;
};

class HitRecorder : public Component {
 public:
  std::vector<Hit> hits;
  // Appends without looking for duplicates, so hits.size() is the exact number of enter callbacks
  // and a touch reported twice shows up as 2.
  void OnCollisionEnter(const Collision& c) override { hits.push_back({c.collider, c.point, c.normal}); }
};

// Flies along its facing by setting its position, as shots do.
class Mover : public Component {
 public:
  // In units per second; negative flies backwards. It starts at 0 so that a test can run one frame
  // with the shot at its starting point before letting it go.
  float speed = 0.f;
  // The position jumps by speed times the frame time with nothing looked at in between, so
  // whatever lies inside the jump has to be found by the physics step's own sweep.
  void Update() override { transform().setPosition(transform().position() + transform().forward() * speed * Time::deltaTime()); }
};

class PhysicsTest : public WorldTest {
 protected:
  PhysicsSystem& physics() { return *world->GetSystem<PhysicsSystem>(); }

  template <typename C>
  C* Make(const std::string& name, Vector3 pos, int layer = 0, Transform* parent = nullptr) {
    // The component is added with its default shape and the helpers below set the size afterwards,
    // so physics must read sizes later than AddComponent. The position is a world position even
    // under a parent.
    SceneObject* o = world->CreateObject(name, parent);
    o->setLayer(layer);
    o->transform().setPosition(pos);
    return o->AddComponent<C>();
  }
  SphereCollider* Sphere(Vector3 pos, float r, int layer = 0, Transform* parent = nullptr) {
    auto* c = Make<SphereCollider>("sphere", pos, layer, parent);
    c->radius = r;
    return c;
  }
  CapsuleCollider* Capsule(Vector3 pos, float r, float h, int layer = 0) {
    auto* c = Make<CapsuleCollider>("capsule", pos, layer);
    c->radius = r;
    // The height is the whole length with both round ends: 2 high with radius 0.5 leaves a
    // straight part of 1.
    c->height = h;
    return c;
  }
  BoxCollider* Box(Vector3 pos, Vector3 size, int layer = 0) {
    auto* c = Make<BoxCollider>("box", pos, layer);
    c->size = size;
    return c;
  }
  // A unit-like target: a capsule 2 high, radius 0.5, standing at pos, recording its hits.
  HitRecorder* Target(Vector3 pos) {
    // pos is the capsule's centre, so y = 1 puts its foot at y = 0. There is no Rigidbody here;
    // the one on the shot is enough for both sides to get the callback.
    auto* c = Capsule(pos, 0.5f, 2.f, kUnit);
    return c->gameObject()->AddComponent<HitRecorder>();
  }
  // A kinematic shot: small sphere with a body, flying +z once started.
  Mover* Shot(Vector3 pos, float radius = 0.1f) {
    auto* c = Sphere(pos, radius, kShot);
    auto* body = c->gameObject()->AddComponent<Rigidbody>();
    body->isKinematic = true;
    c->gameObject()->AddComponent<HitRecorder>();
    return c->gameObject()->AddComponent<Mover>();
  }
  static std::vector<Collider*> Found(Vector3 c, float r, int mask = Physics::kAllLayers) {
    // Tests compare this list with ==, so order counts as well as content. The expected lists are
    // written in the order the colliders were created.
    return Physics::OverlapSphere(c, r, mask);
  }
};

TEST_F(PhysicsTest, OverlapSphereFiltersByLayerAndListsEveryCollider) {
  auto* body = Capsule({0, 1, 0}, 0.5f, 2.f, kUnit);
  auto* head = Sphere({0, 2.5f, 0}, 0.4f, kUnit, &body->transform());
  auto* item = Sphere({2, 0.5f, 0}, 0.3f, kItem);
  auto* wall = Box({10, 1, 0}, {1, 2, 10});
  auto* crate = Box({0, 1, -8}, {2, 2, 2});  // corner at (1, 2, -7)

  // No frame has run yet, so colliders must be found as soon as they exist. The head is a child of
  // the body and is still listed on its own.
  EXPECT_EQ(Found({0, 1, 0}, 3, Layers::Mask("Unit")), (std::vector<Collider*>{body, head})) << "one entry per collider";
  EXPECT_EQ(Found({0, 1, 0}, 3, Layers::Mask("Item")), (std::vector<Collider*>{item}));
  EXPECT_EQ(Found({0, 1, 0}, 3), (std::vector<Collider*>{body, head, item}));
  // The wall's near face is at x = 9.5, exactly the radius away, so touching counts as
  // overlapping. The crate's near face is 7 away.
  EXPECT_EQ(Found({0, 1, 0}, 9.5f), (std::vector<Collider*>{body, head, item, wall, crate}));
  EXPECT_TRUE(Found({0, 1, 0}, 3, Layers::Mask("Wall")).empty());

  // Shapes, not their bounds: past the crate's corner diagonally the bounds overlap, the box not.
  Vector3 nearCorner{1.6f, 2.6f, -6.4f};  // 0.6 out on each axis: 1.039 from the corner
  // A radius of 1.0 reaches past the 0.6 gap on each axis but not the 1.039 to the corner, so a
  // test of bounds alone would wrongly report the crate.
  EXPECT_TRUE(Found(nearCorner, 1.0f).empty());
  EXPECT_EQ(Found(nearCorner, 1.08f), (std::vector<Collider*>{crate}));
  EXPECT_TRUE(Physics::CheckSphere(nearCorner, 1.08f));
  EXPECT_FALSE(Physics::CheckSphere(nearCorner, 1.0f));
  EXPECT_FALSE(Physics::CheckSphere({0, 1, 0}, 3, Layers::Mask("Ground")));
}

TEST_F(PhysicsTest, DisabledInactiveAndDestroyedCollidersAreNotFound) {
  auto* a = Sphere({0, 0, 0}, 0.5f);
  auto* parent = world->CreateObject("parent");
  auto* b = Sphere({1, 0, 0}, 0.5f, 0, &parent->transform());
  auto* c = Sphere({-1, 0, 0}, 0.5f);
  Step();
  ASSERT_EQ(Found({0, 0, 0}, 2).size(), 3u);

  // Three ways to drop out: the collider's own switch, an inactive parent, and destruction. The
  // count of 0 below shows that they leave the system and are not just filtered from the answers.
  a->setEnabled(false);
  parent->SetActive(false);
  Destroy(c->gameObject());
  Step();
  EXPECT_TRUE(Found({0, 0, 0}, 2).empty());
  EXPECT_EQ(physics().colliderCount(), 0u);

  a->setEnabled(true);
  parent->SetActive(true);
  // Switching back on takes effect without a step, unlike the move that follows.
  EXPECT_EQ(Found({0, 0, 0}, 2), (std::vector<Collider*>{a, b}));

  // Queries see a moved collider once a step has brought it up to date.
  a->transform().setPosition({30, 0, 0});
  Step();
  EXPECT_EQ(Found({0, 0, 0}, 2), (std::vector<Collider*>{b}));
  EXPECT_EQ(Found({30, 0, 0}, 1), (std::vector<Collider*>{a}));
}

struct ShotCase {
  float speed, dt;
};

class FastShot : public PhysicsTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(FastShot, HitsTheUnitOnceEvenBetweenFrames) {
  const auto [speed, dt] = GetParam();
  HitRecorder* unit = Target({0, 1, 0});
  // Frames land half a step either side of the unit's centre: at the faster speeds no frame ever
  // finds the shot inside the unit.
  float step = speed * dt;
  // Starts at least 8 units back, on a half step. At speed 200 and dt 1/60 the step is 3.33, 8 /
  // 3.33 rounds up to 3, and z0 is -3.5 * 3.33 = -11.67; the frames then land at -8.33, -5, -1.67
  // and 1.67, clear of the 0.6 at which shot and unit touch.
  float z0 = -(std::ceil(8.f / step) + 0.5f) * step;
  Mover* shot = Shot({0, 1, z0});
  // Runs with speed 0 so that the shot is known at z0 first; the first flying frame then has a
  // start to sweep from.
  Step(1, dt);
  shot->speed = speed;
  // Enough frames to get to z = 16 or beyond. In the example above, 27.67 / 3.33 rounds up to 9
  // frames.
  int frames = static_cast<int>(std::ceil((16.f - z0) / step));
  Step(frames, dt);

  EXPECT_GT(shot->transform().position().z, 8.f) << "a kinematic shot is not stopped";
  auto& shotHits = shot->GetComponent<HitRecorder>()->hits;
  // Asserted rather than expected, because the lines below index the first entry.
  ASSERT_EQ(unit->hits.size(), 1u);
  ASSERT_EQ(shotHits.size(), 1u);
  EXPECT_EQ(unit->hits[0].other.get(), shot->GetComponent<Collider>());
  EXPECT_EQ(shotHits[0].other.get(), unit->GetComponent<Collider>());
  // Reported where it met the unit's front, normals pointing away from the other side.
  EXPECT_NEAR(unit->hits[0].point.z, -0.5f, 0.01f);
  EXPECT_GT(unit->hits[0].normal.z, 0.99f);
  EXPECT_LT(shotHits[0].normal.z, -0.99f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, FastShot,
                         ::testing::Values(ShotCase{20.f, 1.f / 60}, ShotCase{20.f, 1.f / 5}, ShotCase{200.f, 1.f / 60},
                                           ShotCase{200.f, 1.f / 30}, ShotCase{1000.f, 1.f / 60}));

TEST_F(PhysicsTest, OneEnterPerTouchUntilTheyPart) {
  HitRecorder* target = Box({0, 1, 0}, {2, 2, 2})->gameObject()->AddComponent<HitRecorder>();
  Mover* slow = Shot({0, 1, -3}, 0.25f);
  Step();
  slow->speed = 1.f;
  Step(5 * 60);  // in at 1.75 s, out at 4.25 s
  EXPECT_GT(slow->transform().position().z, 1.3f);
  // The overlap lasts about 150 frames and gives one entry. The way back counts as a new touch
  // because the shot had come clear at z = 1.25.
  EXPECT_EQ(target->hits.size(), 1u);

  slow->speed = -1.f;  // back through
  Step(5 * 60);
  EXPECT_EQ(target->hits.size(), 2u);
  EXPECT_EQ(slow->GetComponent<HitRecorder>()->hits.size(), 2u);
}

TEST_F(PhysicsTest, IgnoredPairsAndLayersPassThrough) {
  HitRecorder* front = Target({0, 1, 0});
  HitRecorder* back = Target({0, 1, 5});
  Mover* shot = Shot({0, 1, -5});
  Collider* shotCol = shot->GetComponent<Collider>();
  Collider* frontCol = front->GetComponent<Collider>();
  auto fire = [&] {
    shot->transform().setPosition({0, 1, -5});
    shot->gameObject()->SetActive(false);
    shot->gameObject()->SetActive(true);  // re-enabled: not swept from where it was
    shot->speed = 0.f;
    Step();
    shot->speed = 200.f;
    // Ten frames at 200 units per second carry the shot 33 units, from z = -5 past both targets,
    // so a target without a new hit was passed through and not just out of reach.
    Step(10);
  };

  Physics::IgnoreCollision(shotCol, frontCol);
  // Asked with the arguments swapped: an ignored pair has no order. The layer rule further down is
  // checked the same way.
  EXPECT_TRUE(Physics::GetIgnoreCollision(frontCol, shotCol));
  fire();
  EXPECT_TRUE(front->hits.empty());
  EXPECT_EQ(back->hits.size(), 1u);

  Physics::IgnoreCollision(shotCol, frontCol, false);
  fire();
  EXPECT_EQ(front->hits.size(), 1u);
  // The counts run on over the calls of fire: the back target has one hit from each of the two
  // shots so far, the front one only from the second.
  EXPECT_EQ(back->hits.size(), 2u);

  Physics::IgnoreLayerCollision(kShot, kUnit);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(kUnit, kShot));
  fire();
  EXPECT_EQ(front->hits.size(), 1u);
  EXPECT_EQ(back->hits.size(), 2u);
  Physics::IgnoreLayerCollision(kShot, kUnit, false);

  // A destroyed collider takes its ignore pairs with it (the shot's later teardown must not
  // reach for it).
  Physics::IgnoreCollision(shotCol, frontCol);
  Destroy(front->gameObject());
  Step();
  Destroy(shot->gameObject());
  Step();
  // What remains is the back target's collider.
  EXPECT_EQ(physics().colliderCount(), 1u);
}

// Switches other objects off from inside its handler, as a hit that finishes a target does.
class Disabler : public Component {
 public:
  Ref<SceneObject> victim;
  void OnCollisionEnter(const Collision& c) override {
    // The Ref may be empty if the victim has already gone, so it is tested before use. Both the
    // switch-off and the Destroy below happen while the physics step is still handing out
    // contacts.
    if (auto* v = victim.get()) v->SetActive(false);
    Destroy(c.gameObject);
  }
};

TEST_F(PhysicsTest, HandlersMaySwitchOffOrDestroyCollidersMidStep) {
  HitRecorder* first = Target({0, 1, 0});
  HitRecorder* second = Target({0, 1, 1.2f});
  Mover* shot = Shot({0, 1, -2.f});
  // Kept as a Ref because the shot is destroyed during the run, after which the plain pointer must
  // not be used.
  Ref<SceneObject> shotObject = shot->gameObject();
  first->gameObject()->AddComponent<Disabler>()->victim = second->gameObject();
  Step();
  shot->speed = 600.f;  // 10 units per frame: both units lie in one sweep
  Step(3);
  // The sweep runs from z = -2 to 8 and meets the first unit at about -0.6 and the second at about
  // 0.6. Contacts must be handed out in that order, and each must be checked again just before its
  // turn, because the first handler switches the second unit off.
  EXPECT_EQ(first->hits.size(), 1u);
  EXPECT_TRUE(second->hits.empty()) << "switched off before its turn";
  EXPECT_FALSE(shotObject);
  // The second unit is inactive and the shot destroyed, which leaves the first unit's collider.
  EXPECT_EQ(physics().colliderCount(), 1u);
}

struct DropCase {
  const char* name;
  Collider::Kind kind;
  float height;     // dropped from
  float thickness;  // of the floor box; 0: the ground plane only
  float rest;       // expected height of the body's centre at rest
};

class FallingBody : public PhysicsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(FallingBody, ComesToRestOnTopOfStaticColliders) {
  const DropCase& c = GetParam();
  // Stays null in the ground plane case, where there is no collider that could record a touch.
  HitRecorder* floor = nullptr;
  if (c.thickness > 0.f) {
    // Floor top at y = 3.
    floor = Box({0, 3.f - c.thickness / 2, 0}, {20, c.thickness, 20})->gameObject()->AddComponent<HitRecorder>();
  }
  Collider* col = nullptr;
  switch (c.kind) {
    case Collider::Kind::Sphere: col = Sphere({0, c.height, 0}, 0.5f); break;
    case Collider::Kind::Capsule: col = Capsule({0, c.height, 0}, 0.4f, 2.f); break;
    case Collider::Kind::Box: col = Box({0, c.height, 0}, {1, 1, 1}); break;
  }
  auto* body = col->gameObject()->AddComponent<Rigidbody>();
  // Ten seconds, so that the drop from 333 also has time to land and settle.
  Step(10 * 60);
  EXPECT_NEAR(col->transform().position().y, c.rest, 0.02f);
  EXPECT_NEAR(body->velocity.magnitude(), 0.f, 0.2f);
  EXPECT_TRUE(body->grounded());
  if (floor) {
    EXPECT_EQ(floor->hits.size(), 1u) << "resting keeps one touch";
  }
}

// The resting height is the floor's top at 3 plus half the body's height: 3.5 for the sphere and
// the box, 4 for the capsule of height 2. On the ground plane at y = 0 the box rests at 0.5. The
// different drop heights put the impact at different points between two frames.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FallingBody,
    ::testing::Values(DropCase{"sphere", Collider::Kind::Sphere, 8.f, 1.f, 3.5f},
                      DropCase{"capsule", Collider::Kind::Capsule, 8.f, 1.f, 4.f},
                      DropCase{"box", Collider::Kind::Box, 8.f, 1.f, 3.5f},
                      // Over a unit per frame at impact, onto a floor a tenth thick.
                      DropCase{"fastOntoThinFloor", Collider::Kind::Sphere, 333.f, 0.1f, 3.5f},
                      DropCase{"fastOntoThinFloor2", Collider::Kind::Sphere, 277.f, 0.1f, 3.5f},
                      DropCase{"fastBoxOntoThinFloor", Collider::Kind::Box, 300.f, 0.1f, 3.5f},
                      DropCase{"groundPlane", Collider::Kind::Box, 8.f, 0.f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, RestingBodiesSleepUntilDisturbed) {
  BoxCollider* floor = Box({0, 0.5f, 0}, {10, 1, 10});  // top at y = 1
  auto* col = Sphere({0, 1.5f, 0}, 0.5f, kItem);
  auto* body = col->gameObject()->AddComponent<Rigidbody>();
  // Gives the body two seconds to settle, then wants it both asleep and at height y. After a
  // disturbance this proves two things: the body woke, or it would still be at the old height, and
  // it went back to sleep.
  auto restsAt = [&](float y) {
    Step(2 * 60);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_NEAR(body->position().y, y, 0.01f);
  };
  restsAt(1.5f);

  floor->setEnabled(false);  // support gone
  restsAt(0.5f);
  // At 0.5 the sphere now lies inside the floor box. No step runs before it is moved to y = 4, so
  // it is not simulated in that position.
  floor->setEnabled(true);

  body->transform().setPosition({0, 4, 0});  // moved by game code
  restsAt(1.5f);

  // One step of 300 gives about 5 units per second upwards, which gravity soon takes back, so the
  // sphere hops and lands on the same floor.
  body->AddForce({0, 300, 0});
  Step();
  EXPECT_FALSE(body->IsSleeping());
  restsAt(1.5f);

  // Velocity is written straight into the field with no call to wake the body, so the step has to
  // notice the change by itself. Switching useGravity below relies on the same thing.
  body->velocity = {3, 0, 0};  // set by game code: slides, then rests
  Step();
  EXPECT_FALSE(body->IsSleeping());
  restsAt(1.5f);
  EXPECT_GT(body->position().x, 0.5f);

  // A collider walked into it by its transform pushes it aside.
  auto* walker = Capsule({-3, 2, body->position().z}, 0.5f, 2.f, kUnit);
  float x0 = body->position().x;
  // Both radii are 0.5 and the centres end up 0.5 apart at the same height as the capsule's lower
  // end, so they overlap by 0.5 and the sphere has to give way by about that much along x.
  walker->transform().setPosition({x0 - 0.5f, 2, body->position().z});
  Step();
  EXPECT_GT(body->position().x, x0 + 0.4f);

  // Switching gravity on wakes a body that slept without it (a part breaking off).
  Destroy(walker->gameObject());
  body->useGravity = false;
  body->transform().setPosition({0, 1.5f, 0});
  restsAt(1.5f);
  floor->gameObject()->SetActive(false);
  Step(60);
  EXPECT_NEAR(body->position().y, 1.5f, 1e-4f) << "no gravity: stays where it was";
  body->useGravity = true;
  restsAt(0.5f);
}

TEST_F(PhysicsTest, WithoutTheGroundPlaneBodiesFallThroughNothing) {
  Physics::SetGroundPlane(false);
  auto* col = Sphere({0, 1, 0}, 0.5f);
  col->gameObject()->AddComponent<Rigidbody>();
  Step(3 * 60);
  // Three seconds of free fall from y = 1; with the plane on, the sphere would have stopped at
  // 0.5.
  EXPECT_LT(col->transform().position().y, -10.f);
}

struct ForceCase {
  ForceMode mode;
  float atOnce;      // velocity right after AddForce
  float afterStep;   // after the next step
};

TEST_F(PhysicsTest, AddForceModes) {
  const float dt = 1.f / 60;
  // Worked out for a push of 10 on a mass of 2. Force and Acceleration wait for the step and are
  // multiplied by dt, giving 0.083 and 0.167; Impulse and VelocityChange act at once, giving 5 and
  // 10. Force and Impulse divide by the mass. The dt must equal the default frame time of Step().
  const ForceCase cases[] = {
      {ForceMode::Force, 0.f, 10.f / 2 * dt},
      {ForceMode::Acceleration, 0.f, 10.f * dt},
      {ForceMode::Impulse, 5.f, 5.f},
      {ForceMode::VelocityChange, 10.f, 10.f},
  };
  // Without gravity the velocity comes from the push alone, and the bodies stay clear of the
  // ground plane.
  Physics::setGravity({});
  for (const ForceCase& fc : cases) {
    auto* body = Sphere({0, 50, 0}, 0.5f)->gameObject()->AddComponent<Rigidbody>();
    body->mass = 2.f;
    auto* frozen = Sphere({0, 60, 0}, 0.5f)->gameObject()->AddComponent<Rigidbody>();
    frozen->isKinematic = true;
    body->AddForce({10, 0, 0}, fc.mode);
    frozen->AddForce({10, 0, 0}, fc.mode);
    EXPECT_FLOAT_EQ(body->velocity.x, fc.atOnce) << int(fc.mode);
    Step();
    EXPECT_FLOAT_EQ(body->velocity.x, fc.afterStep) << int(fc.mode);
    // The step changes the velocity first and then moves by the new value, so even a Force shifts
    // the body in its first frame.
    EXPECT_NEAR(body->position().x, fc.afterStep * dt, 1e-6f);
    Step();
    EXPECT_FLOAT_EQ(body->velocity.x, fc.afterStep) << "a continuous force lasts one step";
    EXPECT_EQ(frozen->velocity, Vector3::zero());
    EXPECT_EQ(frozen->position(), (Vector3{0, 60, 0}));
    // Removed before the next mode, whose bodies are created at the same two places and would
    // otherwise overlap these.
    Destroy(body->gameObject());
    Destroy(frozen->gameObject());
    Step();
  }
}

TEST_F(PhysicsTest, BodyThrownAlongTheGroundSlidesToRest) {
  auto* body = Sphere({0, 0.5f, 0}, 0.5f)->gameObject()->AddComponent<Rigidbody>();
  body->AddForce({0, 0, 600}, ForceMode::Force);  // 10 units/s for one step
  Step(3 * 60);
  float z = body->position().z;
  EXPECT_GT(z, 2.f);
  EXPECT_LT(z, 20.f);
  EXPECT_NEAR(body->velocity.magnitude(), 0.f, 1e-4f);
  Step(60);
  // A body at rest must not creep, so another second has to leave z the same to within float
  // rounding.
  EXPECT_FLOAT_EQ(body->position().z, z);
}

TEST_F(PhysicsTest, BoundsFollowTheTransform) {
  SceneObject* parent = world->CreateObject("parent");
  parent->transform().setLocalScale({2, 3, 1});
  auto* s = Sphere({4, 0, 0}, 0.5f, 0, &parent->transform());
  auto* cap = Make<CapsuleCollider>("cap", {0, 0, 0}, 0, &parent->transform());
  cap->direction = 2;  // along z, scaled by 1; radius by max(2, 3)
  cap->radius = 0.25f;
  cap->height = 4.f;
  auto* box = Box({0, 0, 10}, {2, 1, 2});
  box->transform().setRotation(Quaternion::Euler(0, 45, 0));
  box->center = {0, 1, 0};

  // A sphere stays a sphere under uneven scale and takes the largest factor: 0.5 * 3 = 1.5. Bounds
  // are read before any step, so they come from the transform as it is now.
  EXPECT_NEAR(s->bounds().extents().x, 1.5f, 1e-5f);
  EXPECT_NEAR(s->bounds().center().x, 4.f, 1e-5f);
  EXPECT_NEAR(cap->bounds().extents().z, 2.f, 1e-5f);
  EXPECT_NEAR(cap->bounds().extents().x, 0.75f, 1e-5f);
  // Turned by 45 degrees, the 2 by 2 footprint reaches out by half its diagonal, 1.414.
  EXPECT_NEAR(box->bounds().extents().x, std::sqrt(2.f), 1e-4f);
  EXPECT_NEAR(box->bounds().center().y, 1.f, 1e-5f);
  // The point is 1.3 out on both x and z: inside the bounds, but about 0.84 from the turned box's
  // face. The next point is 1.3 out along z alone, towards a corner at 1.414, and so inside the
  // box.
  EXPECT_EQ(Found({1.3f, 1.f, 11.3f}, 0.1f), (std::vector<Collider*>{}));
  EXPECT_EQ(Found({0.f, 1.f, 11.3f}, 0.1f), (std::vector<Collider*>{box}));
}

// The step leaves colliders that did not move where they are; every way of changing one still
// reaches the queries after the next step.
TEST_F(PhysicsTest, StillCollidersStayUntilAnythingAboutThemChanges) {
  SceneObject* holder = world->CreateObject("holder");
  auto* s = Sphere({0, 0, 0}, 0.5f, kItem, &holder->transform());
  auto* cap = Capsule({20, 1, 0}, 0.5f, 2.f, kUnit);
  auto* box = Box({-20, 0, 0}, {1, 1, 1}, kItem);
  Step(3);
  // The changes build on each other, so their order matters. The layer entry, for example, is seen
  // by the probe at (3, 0, 9.5) because radius and centre have already put the sphere within 1.5
  // of it.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"parent moved", [&] { holder->transform().setPosition({0, 0, 8}); }},
      {"radius", [&] { s->radius = 2.f; }},
      {"centre", [&] { s->center = {3, 0, 0}; }},
      {"layer", [&] { s->gameObject()->setLayer(kUnit); }},
      {"capsule height", [&] { cap->height = 10.f; }},
      {"capsule axis", [&] { cap->direction = 0; }},
      {"box size", [&] { box->size = {1, 1, 9}; }},
      {"parent scaled", [&] { holder->transform().setLocalScale({2, 2, 2}); }},
  };
  // One answer per probe point. Each change above must alter at least one of them: the radius of 2
  // reaches (0, 0, 9.8), and moving the centre to x = 3 makes the sphere leave (0, 0, 8).
  auto seen = [&] {
    return std::vector<std::vector<Collider*>>{
        Found({0, 0, 8}, 0.1f), Found({0, 0, 9.8f}, 0.1f), Found({3, 0, 9.5f}, 0.1f, Layers::Mask("Unit")),
        Found({20, 5.5f, 0}, 0.1f), Found({24.5f, 1, 0}, 0.1f), Found({-20, 0, 4}, 0.1f), Found({9, 0, 8}, 0.1f)};
  };
  for (const auto& [what, change] : changes) {
    const auto before = seen();
    change();
    Step();
    EXPECT_NE(seen(), before) << what << " is not seen by the queries";
    // Two quiet frames let the colliders count as still again before the next change.
    Step(2);
  }
  EXPECT_EQ(Found({9, 0, 8}, 0.1f, Layers::Mask("Unit")), (std::vector<Collider*>{s})) << "scaled radius 4 at x 6";
}

TEST_F(PhysicsTest, TemplatesAndClonesCarryCollidersAndBodies) {
  auto tmpl = ObjectTemplate::FromJson("Test/orb", nlohmann::json::parse(R"({
    "name": "orb", "layer": "Item",
    "components": [
      {"type": "SphereCollider", "radius": 0.3, "center": [0, 0.3, 0]},
      {"type": "BoxCollider", "enabled": false, "size": [1, 2, 3]},
      {"type": "Rigidbody", "mass": 2.5, "useGravity": false, "isKinematic": true, "drag": 0.5}
    ]})"));
  SceneObject* orb = Instantiate(*tmpl, Vector3{5, 0, 0}, Quaternion::identity());
  SceneObject* copy = Instantiate(*orb);
  copy->transform().setPosition({-5, 0, 0});
  for (SceneObject* o : {orb, copy}) {
    auto* s = o->GetComponent<SphereCollider>();
    auto* b = o->GetComponent<BoxCollider>();
    auto* body = o->GetComponent<Rigidbody>();
    ASSERT_TRUE(s && b && body);
    EXPECT_FLOAT_EQ(s->radius, 0.3f);
    EXPECT_EQ(s->center, (Vector3{0, 0.3f, 0}));
    EXPECT_FALSE(b->enabled());
    EXPECT_EQ(b->size, (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(body->mass, 2.5f);
    EXPECT_FALSE(body->useGravity);
    EXPECT_TRUE(body->isKinematic);
    // The clone's collider must find the clone's own body, not that of the object it was copied
    // from.
    EXPECT_EQ(s->attachedRigidbody(), body);
    // The disabled box covers the same spot, so finding just the sphere shows that the
    // switched-off state was carried over too. The two objects are 10 apart and do not see each
    // other.
    EXPECT_EQ(Found(o->transform().position(), 1.f, Layers::Mask("Item")), (std::vector<Collider*>{s}));
  }
}

// ---- against a brute-force reference ----

float ReferenceDistance(const Collider& c, Vector3 p) {
  // Computes the distance from p to the surface from the collider's fields and transform alone,
  // using neither bounds nor grid. Inside a sphere or capsule the result is negative, inside a box
  // it is 0; both pass a test of distance <= radius.
  const Transform& t = c.transform();
  Vector3 sc = t.lossyScale();
  // Sizes use the scale without its sign, while the centre offset below keeps it, so a mirrored
  // object moves its shape to the other side without turning it inside out.
  Vector3 as{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
  Quaternion rot = t.rotation();
  Vector3 center = t.position() + rot * Vector3::Scale(sc, c.center);
  auto segment = [&](Vector3 a, Vector3 b, float r) {
    Vector3 ab = b - a;
    float len2 = ab.sqrMagnitude();
    // A segment of no length, as for a sphere, would divide by zero, so its start is used as the
    // nearest point.
    float u = len2 > 0.f ? std::clamp(Vector3::Dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    return Vector3::Distance(p, a + ab * u) - r;
  };
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return segment(center, center, s->radius * std::max({as.x, as.y, as.z}));
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    float ax[3] = {as.x, as.y, as.z};
    Vector3 dirs[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    int d = cap->direction;
    // The radius follows the larger scale of the two axes across the capsule; for direction 2
    // those are x and y.
    float r = cap->radius * std::max(ax[(d + 1) % 3], ax[(d + 2) % 3]);
    // A capsule shorter than its own round ends becomes a sphere. With height 0.5 and radius 0.4,
    // 0.25 - 0.4 is negative and is held at 0.
    float half = std::max(0.f, cap->height * ax[d] / 2 - r);
    Vector3 axis = rot * dirs[d];
    return segment(center - axis * half, center + axis * half, r);
  }
  // What is neither sphere nor capsule is taken as a box, so a further kind of collider needs its
  // own branch above.
  auto* box = dynamic_cast<const BoxCollider*>(&c);
  Vector3 h = Vector3::Scale(box->size, as) * 0.5f;
  Vector3 l = Quaternion::Inverse(rot) * (p - center);
  Vector3 q{std::clamp(l.x, -h.x, h.x), std::clamp(l.y, -h.y, h.y), std::clamp(l.z, -h.z, h.z)};
  return Vector3::Distance(l, q);
}

TEST_F(PhysicsTest, GridQueriesMatchBruteForceOverARandomScene) {
  // The fixed seed repeats the scene from run to run. Adding or removing a single draw changes all
  // the values after it.
  std::mt19937 rng(20240611);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const int layers[] = {0, kUnit, kItem, Layers::NameToLayer("Wall")};
  std::vector<Collider*> all;
  std::vector<SceneObject*> groups;
  for (int g = 0; g < 20; ++g) {
    SceneObject* grp = world->CreateObject("group");
    grp->transform().setPosition({uni(-50, 50), uni(0, 3), uni(-50, 50)});
    grp->transform().setRotation(Quaternion::Euler(uni(0, 360), uni(0, 360), uni(0, 360)));
    grp->transform().setLocalScale({uni(0.5f, 2), uni(0.5f, 2), uni(0.5f, 2)});
    groups.push_back(grp);
  }
  for (int i = 0; i < 500; ++i) {
    Transform* parent = pick(4) == 0 ? &groups[static_cast<size_t>(pick(20))]->transform() : nullptr;
    Vector3 pos{uni(-60, 60), uni(-2, 6), uni(-60, 60)};
    int layer = layers[pick(4)];
    Collider* c = nullptr;
    switch (pick(3)) {
      case 0: c = Sphere(pos, uni(0.05f, 2), layer, parent); break;
      case 1: {
        auto* cap = Make<CapsuleCollider>("cap", pos, layer, parent);
        cap->radius = uni(0.1f, 1);
        cap->height = uni(0.f, 5);
        cap->direction = pick(3);
        c = cap;
        break;
      }
      default: {
        auto* b = Make<BoxCollider>("box", pos, layer, parent);
        // One i in fifty that ends up as a box is a slab 60 to 120 long, far larger than the rest,
        // so the grid has to cope with a collider that stretches across much of the scene.
        b->size = i % 50 == 0 ? Vector3{uni(60, 120), 1, uni(1, 3)} : Vector3{uni(0.1f, 4), uni(0.1f, 4), uni(0.1f, 4)};
        c = b;
      }
    }
    c->center = {uni(-1, 1), uni(-1, 1), uni(-1, 1)};
    c->transform().setRotation(Quaternion::Euler(uni(0, 360), uni(0, 360), uni(0, 360)));
    if (!parent) c->transform().setLocalScale(Vector3::one() * uni(0.5f, 2));
    // Switched-off colliders stay in the list, so the loops below have to leave them out
    // themselves, just as the queries must.
    if (pick(10) == 0) c->setEnabled(false);
    if (pick(10) == 0) c->gameObject()->SetActive(false);
    all.push_back(c);
  }
  Step();
  // Move half of them, some far, and step again so the grid has to follow.
  for (Collider* c : all)
    if (pick(2) == 0) c->transform().setPosition(c->transform().position() + Vector3{uni(-30, 30), 0, uni(-30, 30)});
  groups[0]->SetActive(false);
  Step();

  const int masks[] = {Physics::kAllLayers, Layers::Mask("Unit"), Layers::Mask("Item"),
                       Layers::Mask("Unit") | Layers::Mask("Item")};
  int nonEmpty = 0;
  for (int q = 0; q < 300; ++q) {
    Vector3 center{uni(-70, 70), uni(-3, 7), uni(-70, 70)};
    float radius = q % 10 == 0 ? uni(20, 60) : uni(0, 10);
    int mask = masks[pick(4)];
    std::vector<Collider*> expected;
    bool ambiguous = false;
    for (Collider* c : all) {
      if (!c->isActiveAndEnabled() || !((mask >> c->layer()) & 1)) continue;
      float d = ReferenceDistance(*c, center);
      // When a surface lies within 0.001 of the query radius, rounding alone may decide either
      // way, so the whole query is skipped.
      if (std::fabs(d - radius) < 1e-3f) ambiguous = true;
      if (d <= radius) expected.push_back(c);
    }
    if (ambiguous) continue;
    std::vector<Collider*> got = Physics::OverlapSphere(center, radius, mask);
    ASSERT_EQ(got, expected) << "query " << q;
    EXPECT_EQ(Physics::CheckSphere(center, radius, mask), !expected.empty());
    nonEmpty += !expected.empty();
  }
  // Guards against a scene or filter that leaves nearly all queries empty, where comparing empty
  // lists would prove little. The ray count at the end does the same.
  EXPECT_GT(nonEmpty, 100);

  // Rays: the nearest entry over all colliders.
  int hits = 0;
  for (int q = 0; q < 300; ++q) {
    Vector3 origin{uni(-80, 80), uni(-3, 7), uni(-80, 80)};
    Vector3 dir = Vector3{uni(-1, 1), uni(-0.3f, 0.3f), uni(-1, 1)};
    if (q % 3 != 0) dir = all[static_cast<size_t>(pick(500))]->transform().position() - origin;  // aimed
    if (q % 20 == 0) dir = Vector3::down();
    dir = dir.normalized();
    float maxDistance = q % 3 == 0 ? Physics::kInfinity : uni(1, 80);
    int mask = masks[pick(4)];
    // Also passed to RayCast as the greatest distance, so it shrinks with each nearer hit and
    // later colliders must beat it.
    float best = maxDistance;
    Collider* nearest = nullptr;
    for (Collider* c : all) {
      if (!c->isActiveAndEnabled() || !((mask >> c->layer()) & 1)) continue;
      float t;
      Vector3 n;
      // The shape test is the engine's own, so this loop checks which collider the search picks,
      // not the ray formulas. Those are covered by measuring the hit point with ReferenceDistance
      // below.
      if (geom::RayCast(PhysicsSystem::ShapeOfCollider(*c), origin, dir, best, t, n) && (!nearest || t < best)) {
        best = t;
        nearest = c;
      }
    }
    RaycastHit hit;
    bool got = Physics::Raycast(origin, dir, maxDistance, mask, &hit);
    ASSERT_EQ(got, nearest != nullptr) << "ray " << q;
    if (got) {
      // A grazing ray's entry moves a long way with the last bit of its direction.
      float slope = std::max(0.02f, std::fabs(Vector3::Dot(hit.normal, dir)));
      // The slope is 1 for a head-on hit and near 0 for a grazing one. The allowed error grows
      // from 0.001 to at most 0.05, and below 0.05 another collider may rightly win, so the
      // collider is not compared.
      if (slope > 0.05f) {
        EXPECT_EQ(hit.collider, nearest) << "ray " << q;
      }
      EXPECT_NEAR(hit.distance, best, 1e-3f / slope) << "ray " << q;
      EXPECT_NEAR(ReferenceDistance(*hit.collider, hit.point), 0.f, 2e-3f) << "ray " << q;
      ++hits;
    }
  }
  EXPECT_GT(hits, 50);
}

TEST_F(PhysicsTest, RaycastFindsTheNearestAndSkipsWhatHoldsTheOrigin) {
  auto* near = Box({0, 1, 5}, {2, 2, 1});
  auto* far = Sphere({0, 1, 12}, 1.f, kUnit);
  RaycastHit hit;
  // The direction has length 2, yet the distance comes out as 4.5 world units to the box's near
  // face at z = 4.5, so callers need not normalise it.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 2}, Physics::kInfinity, Physics::kAllLayers, &hit));
  EXPECT_EQ(hit.collider, near);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
  EXPECT_EQ(hit.normal, (Vector3{0, 0, -1}));
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 20.f, Layers::Mask("Unit"), &hit));
  EXPECT_EQ(hit.collider, far);
  EXPECT_NEAR(hit.distance, 11.f, 1e-4f);
  // The nearest face is 4.5 away, so a limit of 4 ends the ray before it.
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 4.f));
  ASSERT_TRUE(Physics::Raycast({0, 1, 5}, {0, 0, 1}, 20.f, Physics::kAllLayers, &hit)) << "starts inside the box";
  // The origin is the box's centre, so the box is passed over and the sphere behind it is the
  // answer.
  EXPECT_EQ(hit.collider, far);
}

}  // namespace
