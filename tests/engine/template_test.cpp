#include <filesystem>

#include "engine/object_template.h"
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
  EXPECT_NEAR(o->transform().position().y, 2.f, 1e-5f);
  EXPECT_NEAR(o->transform().localPosition().y, -8.f, 1e-5f);
}

// A scene change unloads unused assets; the parsed templates stay for the next battle.
TEST_F(TemplateTest, ParsedTemplatesOutliveASceneChange) {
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
  original->transform().Find("Arm/Hand")->gameObject()->GetComponent<TestLinker>()->target = extra;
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

TEST_F(TemplateTest, ValidationNamesEveryFault) {
  auto errors = ValidateResourceFile(Resources::Root() + "/Prefabs/broken.json");
  std::string all;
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
  Ref<SceneObject> oldRef = old, keptRef = kept;

  auto op = world->LoadSceneAsync("Two");
  EXPECT_FALSE(op->isDone);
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
  Step(2);
  EXPECT_TRUE(op->isDone);
  EXPECT_TRUE(op->failed);
  EXPECT_TRUE(o);
}
