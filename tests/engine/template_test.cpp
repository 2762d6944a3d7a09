/*
 * Checks that JSON object templates become live trees, that live trees copy with their inner
 * references redirected, and that trees built ahead match ones made on the spot. A registered test
 * component carries the fields and references that are read back, and its Awake count shows when a
 * tree wakes. The fixture points the shared resource root at the test resources and puts it back
 * afterwards. The spare tests create probe objects around each tree and compare ids as offsets
 * from them, so the order of creation matters.
 */
#include <filesystem>

#include "engine/object_template.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

class TestLinker : public Component {
 public:
  int count = 0;
  float speed = 0.f;
  std::string label;
  Ref<TestLinker> target;
  Ref<SceneObject> self;
  std::vector<Vector3> points;
  // Not registered below, so a copy does not inherit it: it starts at 0 even when its original has
  // already woken.
  int awakeCount = 0;
  void Awake() override { ++awakeCount; }
};

}  // namespace

ENGINE_REGISTER_COMPONENT(TestLinker) {
  t.Field("count", &TestLinker::count).Field("speed", &TestLinker::speed).Field("label", &TestLinker::label);
  t.Field("target", &TestLinker::target).Field("self", &TestLinker::self).Field("points", &TestLinker::points);
}

namespace {

class TemplateTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    Resources::SetRoot(std::string(STEELRANK_TEST_DIR) + "/fixtures/resources");
  }
  void TearDown() override {
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }
  std::string oldRoot;
};

}  // namespace

TEST_F(TemplateTest, InstantiateBuildsTreeFieldsAndReferences) {
  SceneObject* o = Instantiate("Prefabs/linked");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->tag(), "Unit");
  EXPECT_EQ(o->layer(), 8);
  auto* l = o->GetComponent<TestLinker>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->count, 3);
  EXPECT_FLOAT_EQ(l->speed, 1.5f);
  EXPECT_EQ(l->label, "hello");
  ASSERT_EQ(l->points.size(), 2u);
  EXPECT_EQ(l->points[1], Vector3(4, 5, 6));
  EXPECT_EQ(l->self.get(), o);
  ASSERT_TRUE(l->target);
  EXPECT_EQ(l->target->label, "hand");
  EXPECT_EQ(l->awakeCount, 1);
  EXPECT_EQ(l->target->awakeCount, 0) << "the hand is inactive, so it has not woken";
}

TEST_F(TemplateTest, InstantiateAtPoseAndUnderParent) {
  SceneObject* parent = world->CreateObject("p");
  parent->transform().setPosition({0, 10, 0});
  SceneObject* o = Instantiate(*ObjectTemplate::Load("Prefabs/linked"), {1, 2, 3}, Quaternion::identity(),
                               &parent->transform());
  EXPECT_EQ(o->transform().parent(), &parent->transform());
  // The pose is in world space: under a parent at height 10, a world height of 2 leaves a local
  // height of 2 - 10 = -8.
  EXPECT_NEAR(o->transform().position().y, 2.f, 1e-5f);
  EXPECT_NEAR(o->transform().localPosition().y, -8.f, 1e-5f);
}

// A scene change unloads unused assets; the parsed templates stay for the next battle.
TEST_F(TemplateTest, ParsedTemplatesOutliveASceneChange) {
  // A weak pointer, so the test does not itself keep the template alive and expiry shows when the
  // cache lets go.
  std::weak_ptr<const ObjectTemplate> first = ObjectTemplate::Load("Prefabs/linked");
  ASSERT_FALSE(first.expired()) << "held by the cache alone";
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(first.expired()) << "kept, not parsed again";
  ObjectTemplate::ClearCache();
  EXPECT_TRUE(first.expired());
  auto again = ObjectTemplate::Load("Prefabs/linked");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(Instantiate(*again), nullptr);
}

TEST_F(TemplateTest, MissingTemplateGivesNone) { EXPECT_EQ(Instantiate("Prefabs/nothing_here"), nullptr); }

TEST_F(TemplateTest, CloneCopiesFieldsAndRemapsInternalReferences) {
  SceneObject* original = Instantiate("Prefabs/linked");
  SceneObject* outside = world->CreateObject("outside");
  auto* extra = outside->AddComponent<TestLinker>();
  original->GetComponent<TestLinker>()->count = 42;
  // The hand's own reference now leaves the tree while the top component's still points at the
  // hand, so one copy meets both cases: remapped inside, kept outside.
  original->transform().Find("Arm/Hand")->gameObject()->GetComponent<TestLinker>()->target = extra;
  // Switched off after it has woken once, so a copied wake count would show as 1 below instead of
  // 0.
  original->SetActive(false);

  SceneObject* copy = Instantiate(*original);
  EXPECT_FALSE(copy->activeSelf()) << "an inactive original gives an inactive copy";
  auto* l = copy->GetComponent<TestLinker>();
  EXPECT_EQ(l->count, 42);
  EXPECT_EQ(l->self.get(), copy);
  EXPECT_EQ(l->target->gameObject(), copy->transform().Find("Arm/Hand")->gameObject());
  EXPECT_EQ(l->target->target.get(), extra) << "references outside the copied tree stay as they were";
  EXPECT_EQ(l->awakeCount, 0);
  copy->SetActive(true);
  EXPECT_EQ(l->awakeCount, 1);
}

namespace {
// The two trees side by side: what each object and component is, holds and points at, with ids
// counted from the object made just before each tree.
void ExpectSameTree(const SceneObject& a, int baseA, const SceneObject& b, int baseB, const SceneObject& rootA,
                    const SceneObject& rootB) {
  SCOPED_TRACE(a.name());
  // Two live trees cannot share ids, so offsets are compared: with bases 10 and 20, ids 12 and 22
  // both give 2. Equal offsets also mean that objects and components were numbered in the same
  // order.
  EXPECT_EQ(a.GetInstanceID() - baseA, b.GetInstanceID() - baseB);
  EXPECT_EQ(a.name(), b.name());
  EXPECT_EQ(a.tag(), b.tag());
  EXPECT_EQ(a.layer(), b.layer());
  EXPECT_EQ(a.activeSelf(), b.activeSelf());
  EXPECT_EQ(a.activeInHierarchy(), b.activeInHierarchy());
  EXPECT_EQ(a.transform().localPosition(), b.transform().localPosition());
  EXPECT_EQ(a.transform().localRotation(), b.transform().localRotation());
  EXPECT_EQ(a.transform().localScale(), b.transform().localScale());
  EXPECT_EQ(a.transform().position(), b.transform().position());
  // A path inside each tree, or the object itself when outside.
  auto where = [](const SceneObject* o, const SceneObject& root) -> std::string {
    // Climbs from the object towards the root, putting each name in front: a hand under an arm
    // gives "in:/Arm/Hand", the root itself "in:". A climb that never meets the root gives the
    // absolute id, so outside references match only when both trees point at the same object.
    if (!o) return "none";
    std::string path;
    for (const SceneObject* p = o; p; p = p->transform().parent() ? p->transform().parent()->gameObject() : nullptr) {
      if (p == &root) return "in:" + path;
      path = "/" + p->name() + path;
    }
    return "out:" + std::to_string(o->GetInstanceID());
  };
  // Fatal on a mismatch because the loop below indexes both lists by the same number; it ends this
  // call only, and the caller goes on.
  ASSERT_EQ(a.components().size(), b.components().size());
  for (size_t i = 0; i < a.components().size(); ++i) {
    const Component& ca = *a.components()[i];
    const Component& cb = *b.components()[i];
    EXPECT_EQ(typeid(ca), typeid(cb));
    EXPECT_EQ(ca.GetInstanceID() - baseA, cb.GetInstanceID() - baseB);
    EXPECT_EQ(ca.enabled(), cb.enabled());
    if (auto* la = dynamic_cast<const TestLinker*>(&ca)) {
      auto* lb = dynamic_cast<const TestLinker*>(&cb);
      EXPECT_EQ(la->count, lb->count);
      EXPECT_EQ(la->speed, lb->speed);
      EXPECT_EQ(la->label, lb->label);
      EXPECT_EQ(la->points, lb->points);
      EXPECT_EQ(la->awakeCount, lb->awakeCount);
      EXPECT_EQ(where(la->self.get(), rootA), where(lb->self.get(), rootB));
      EXPECT_EQ(where(la->target ? la->target->gameObject() : nullptr, rootA),
                where(lb->target ? lb->target->gameObject() : nullptr, rootB));
    }
  }
  ASSERT_EQ(a.transform().childCount(), b.transform().childCount());
  for (int i = 0; i < a.transform().childCount(); ++i)
    ExpectSameTree(*a.transform().GetChild(i)->gameObject(), baseA, *b.transform().GetChild(i)->gameObject(), baseB,
                   rootA, rootB);
}
}  // namespace

// A tree built ahead takes no ids; taken as a copy of a live object that changed since it was
// made, it is that object's fresh copy, ids included, as Instantiate makes it right after.
TEST_F(TemplateTest, SpareTakenAsCopyIsWhatInstantiateMakes) {
  SceneObject* original = Instantiate("Prefabs/linked");
  SceneObject* outside = world->CreateObject("outside");
  auto* extra = outside->AddComponent<TestLinker>();
  auto* top = original->GetComponent<TestLinker>();
  // The original is moved away from its template in values, string and list length, pose, name and
  // references, so a spare that kept those template values would differ from the fresh copy.
  top->count = 42;
  top->label = "a label longer than the one the template gave it";
  top->points = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  original->transform().setPosition({5, 6, 7});
  original->transform().Find("Arm")->setLocalEulerAngles({0, 30, 0});
  original->transform().Find("Arm")->gameObject()->setName("Forearm");
  original->transform().Find("Forearm/Hand")->gameObject()->GetComponent<TestLinker>()->target = extra;

  // Each probe uses one id and marks where the numbering stands. With n here, the probe after the
  // build gets n + 1 only if the build took none.
  const int beforeBuild = world->CreateObject("probe")->GetInstanceID();
  auto spare = SpareTree::Build(*ObjectTemplate::Load("Prefabs/linked"));
  ASSERT_NE(spare, nullptr);
  const int baseA = world->CreateObject("probe")->GetInstanceID();
  EXPECT_EQ(baseA, beforeBuild + 1) << "building the spare took no ids";
  ASSERT_TRUE(spare->Fits(*original));
  SceneObject* fromSpare = spare->TakeAsCopy(*original, nullptr);
  // Closes the count for the first tree and is the base for the second: a tree of k ids makes both
  // differences k + 1. Creating anything else in between would upset the comparison.
  const int baseB = world->CreateObject("probe")->GetInstanceID();
  SceneObject* fresh = Instantiate(*original);
  const int after = world->CreateObject("probe")->GetInstanceID();
  EXPECT_EQ(baseB - baseA, after - baseB) << "the same number of ids";
  ExpectSameTree(*fromSpare, baseA, *fresh, baseB, *fromSpare, *fresh);
  EXPECT_EQ(fromSpare->GetComponent<TestLinker>()->awakeCount, 1) << "woken on placing, as a copy is";
}

// Taken as its template, the spare is that template's fresh build; a different shape does not fit.
TEST_F(TemplateTest, SpareTakenAsTemplateIsAFreshBuild) {
  auto tmpl = ObjectTemplate::Load("Prefabs/linked");
  auto spare = SpareTree::Build(*tmpl);
  ASSERT_NE(spare, nullptr);
  SceneObject* parent = world->CreateObject("parent");
  const int baseA = world->CreateObject("probe")->GetInstanceID();
  SceneObject* fromSpare = spare->TakeAsTemplate(&parent->transform());
  const int baseB = world->CreateObject("probe")->GetInstanceID();
  SceneObject* fresh = Instantiate(*tmpl, &parent->transform());
  ExpectSameTree(*fromSpare, baseA, *fresh, baseB, *fromSpare, *fresh);
  EXPECT_EQ(fromSpare->transform().parent(), &parent->transform());

  // A second spare, as the first has been taken. It is held against the tree that has just gained
  // a component, then against an object without children.
  auto other = SpareTree::Build(*tmpl);
  fresh->AddComponent<TestLinker>();
  EXPECT_FALSE(other->Fits(*fresh)) << "one component more";
  SceneObject* bare = world->CreateObject("bare");
  EXPECT_FALSE(other->Fits(*bare));
}

// Colliders number themselves for the physics' order: a spare's collider takes its number when
// taken, so it comes after one made before that.
TEST_F(TemplateTest, SpareColliderTakesItsSerialWhenTaken) {
  auto ball = ObjectTemplate::FromJson("test/ball", nlohmann::json::parse(R"({"name": "ball",
      "components": [{"type": "SphereCollider", "radius": 1.0}]})"));
  // Built before the early ball but taken after it. Had the build given out the number, the spare
  // would come first among the hits and the order below would be reversed.
  auto spare = SpareTree::Build(*ball);
  ASSERT_NE(spare, nullptr);
  SceneObject* early = Instantiate(*ball);
  SceneObject* late = spare->TakeAsTemplate(nullptr);
  std::vector<Collider*> hits;
  Physics::OverlapSphere(Vector3::zero(), 2.f, Physics::kAllLayers, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0]->gameObject(), early);
  EXPECT_EQ(hits[1]->gameObject(), late);
}

TEST_F(TemplateTest, ValidationNamesEveryFault) {
  auto errors = ValidateResourceFile(Resources::Root() + "/Prefabs/broken.json");
  std::string all;
  // Joined into one text so that the checks do not depend on the order of the faults; a validator
  // that stopped at the first one would miss the others.
  for (auto& e : errors) all += e + "\n";
  EXPECT_NE(all.find("unknown component type \"NoSuchType\""), std::string::npos) << all;
  EXPECT_NE(all.find("unknown field \"colour\""), std::string::npos) << all;
  EXPECT_NE(all.find("expected an integer"), std::string::npos) << all;
  EXPECT_NE(all.find("reference \"Missing/Child\" does not resolve"), std::string::npos) << all;
  EXPECT_TRUE(ValidateResourceFile(Resources::Root() + "/Prefabs/linked.json").empty());
  EXPECT_TRUE(world->roots().empty()) << "validation leaves nothing behind";
}

TEST_F(TemplateTest, AsyncSceneLoadReportsProgressThenReplacesScene) {
  SceneObject* old = world->CreateObject("old");
  SceneObject* kept = world->CreateObject("kept");
  world->DontDestroyOnLoad(kept);
  // Refs test false once their object is destroyed, whereas the raw pointer to the old object
  // would dangle after the switch.
  Ref<SceneObject> oldRef = old, keptRef = kept;

  auto op = world->LoadSceneAsync("Two");
  EXPECT_FALSE(op->isDone);
  // The load takes two frames: the first brings it to 0.9 with the old scene intact, the second
  // activates the new scene and destroys the object not marked to be kept.
  Step();
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_FALSE(op->isDone);
  EXPECT_TRUE(oldRef) << "the old scene stays until activation";
  Step();
  EXPECT_TRUE(op->isDone);
  EXPECT_FALSE(oldRef);
  EXPECT_TRUE(keptRef);
  EXPECT_EQ(world->activeSceneName(), "Two");

  SceneObject* a = world->FindWithTag("Scene");
  ASSERT_NE(a, nullptr);
  auto* link = a->GetComponent<TestLinker>();
  ASSERT_TRUE(link->target);
  EXPECT_EQ(link->target->label, "hello") << "a reference into a nested template instance";
  EXPECT_NEAR(link->target->transform().position().y, 5.f, 1e-5f);
}

TEST_F(TemplateTest, LoadOfMissingSceneFailsWithoutTouchingTheCurrentOne) {
  Ref<SceneObject> o = world->CreateObject("o");
  auto op = world->LoadSceneAsync("Nope");
  // Two frames, as many as a successful load needs. Done and failed are both set, so done alone
  // does not mean that the scene was loaded.
  Step(2);
  EXPECT_TRUE(op->isDone);
  EXPECT_TRUE(op->failed);
  EXPECT_TRUE(o);
}
