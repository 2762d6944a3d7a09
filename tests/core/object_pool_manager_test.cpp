/*
 * Drives a pool manager that hands out copies of named templates, and checks what comes out, how
 * pools grow and when they vanish. The fixture writes a small probe template into a temporary
 * resource root; the tests ask for it by path and read names, fields and wake-up counts. Being
 * active marks a pooled object as taken, and deactivating it gives it back. Destruction takes
 * effect at the end of a frame, so tests step once before counting what is left. Spare copies made
 * in advance must give the same results, down to the instance ids.
 */
#include "core/object_pool_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_util.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// A pooled component that counts its wake-ups and carries one registered field.
class PoolProbe : public Component {
 public:
  int power = 0;
  // Left out of the registration below, so a copy starts at zero instead of taking over the count
  // of the object it was made from.
  int awakeCount = 0;
  void Awake() override { ++awakeCount; }
};

}  // namespace

ENGINE_REGISTER_COMPONENT(PoolProbe) { t.Field("power", &PoolProbe::power); }

namespace {

// Serves both as the template's path below the resource root, without its extension, and as the
// name prefix of the pooled objects.
const char* kProbe = "Prefabs/Probe";

class ObjectPoolTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Read before the root is switched: the canvas is copied from there, and TearDown has to
    // restore it.
    oldRoot = Resources::Root();
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "Prefabs");
    fs::create_directories(dir.path() / "Scenes");
    // The real UI canvas, next to a probe template of our own.
    fs::copy_file(oldRoot + "/Prefabs/CanvasWorldPositionUI.json", dir / "Prefabs/CanvasWorldPositionUI.json");
    // Position (1, 2, 3) and power 5 are the template's marks; a test that finds other values
    // knows the object was copied from something else.
    ASSERT_TRUE(WriteFileAtomic(dir / "Prefabs/Probe.json", R"({"kind": "template", "root": {
        "name": "Probe", "position": [1, 2, 3], "components": [{"type": "PoolProbe", "power": 5}]}})"));
    ASSERT_TRUE(WriteFileAtomic(dir / "Scenes/Next.json", R"({"kind": "scene", "objects": [{"name": "Ground"}]})"));
    Resources::SetRoot(dir.path().string());
    pool = ObjectPoolManager::instance();
  }
  void TearDown() override {
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }

  // Live objects of a pool, found by their names in the scene.
  int PoolSize(const std::string& type) {
    // Counts active and inactive objects alike, where GetCountObjectType counts the active ones.
    // The underscore belongs to the prefix, so a name has to be the type followed by a number
    // part, as in Prefabs/Probe_1.
    int n = 0;
    world->VisitObjects([&](SceneObject* o) {
      if (o->name().rfind(type + "_", 0) == 0) ++n;
    });
    return n;
  }
  std::vector<SceneObject*> TakeAll(const std::string& type, int count) {
    std::vector<SceneObject*> out;
    // Each object is activated as it is handed out, so the next call moves on to another one.
    for (int i = 0; i < count; ++i) out.push_back(pool->GetObject(type));
    return out;
  }

  testsupport::TempDir dir;
  std::string oldRoot;
  ObjectPoolManager* pool = nullptr;
};

TEST_F(ObjectPoolTest, FirstRequestMakesPoolOfOneFromTheTemplate) {
  SceneObject* obj = pool->GetObject(kProbe);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->name(), "Prefabs/Probe_1");
  EXPECT_TRUE(obj->activeSelf());
  EXPECT_EQ(obj->GetComponent<PoolProbe>()->power, 5);
  EXPECT_EQ(obj->transform().parent(), &pool->transform());
  EXPECT_EQ(obj->transform().position(), Vector3(1, 2, 3));
  Step();  // the model the copy was made from is gone at the end of the frame
  EXPECT_EQ(PoolSize(kProbe), 1);
  EXPECT_EQ(pool->GetCountObjectType(kProbe), 1);
}

TEST_F(ObjectPoolTest, DryPoolGrowsByTenAndNamesNewObjectsOnward) {
  pool->ReservePool(kProbe, 50, false);
  auto first = TakeAll(kProbe, 50);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(first[static_cast<size_t>(i)]->name(), "Prefabs/Probe_" + std::to_string(i + 1));

  // All 50 are taken, so this request adds ten: it gets number 51, and 52 to 60 wait for the nine
  // requests that follow without further growth.
  SceneObject* grown = pool->GetObject(kProbe);
  EXPECT_EQ(grown->name(), "Prefabs/Probe_51");
  EXPECT_TRUE(grown->activeSelf());
  EXPECT_EQ(PoolSize(kProbe), 60);
  auto next = TakeAll(kProbe, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(next[static_cast<size_t>(i)]->name(), "Prefabs/Probe_" + std::to_string(52 + i));
  EXPECT_EQ(PoolSize(kProbe), 60);
  EXPECT_EQ(pool->GetCountObjectType(kProbe), 60);

  // Number 60 was the last free one, so the pool grows again, from 60 to 70.
  EXPECT_EQ(pool->GetObject(kProbe)->name(), "Prefabs/Probe_61");
  EXPECT_EQ(PoolSize(kProbe), 70);
}

TEST_F(ObjectPoolTest, GrowthCopiesTheFirstObjectAndLeavesTheRestAsleep) {
  pool->ReservePool(kProbe, 1, false);
  SceneObject* first = pool->GetObject(kProbe);
  // Differs from the template's 5, so a 9 in the grown object proves that growth copies the first
  // object and not the template.
  first->GetComponent<PoolProbe>()->power = 9;
  SceneObject* grown = pool->GetObject(kProbe);
  EXPECT_EQ(grown->GetComponent<PoolProbe>()->power, 9);
  // The first object had already woken once; a count of 1 here means the copy woke by itself on
  // being handed out.
  EXPECT_EQ(grown->GetComponent<PoolProbe>()->awakeCount, 1);
  // The other nine are free and have not woken yet.
  SceneObject* free = pool->GetObject(kProbe, false);
  EXPECT_EQ(free->name(), "Prefabs/Probe_3");
  EXPECT_EQ(free->GetComponent<PoolProbe>()->awakeCount, 0);
}

TEST_F(ObjectPoolTest, InactiveHandOutStaysFreeUntilActivated) {
  pool->ReservePool(kProbe, 3, false);
  SceneObject* a = pool->GetObject(kProbe, false);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->GetComponent<PoolProbe>()->awakeCount, 0);
  // An inactive hand-out is not marked as taken, so the same object comes out until somebody
  // activates it.
  EXPECT_EQ(pool->GetObject(kProbe, false), a);
  a->SetActive(true);
  SceneObject* b = pool->GetObject(kProbe, false);
  EXPECT_NE(b, a);
  // Given back by deactivating: the first free object in creation order comes out again.
  a->SetActive(false);
  EXPECT_EQ(pool->GetObject(kProbe), a);
}

TEST_F(ObjectPoolTest, UITypeLivesUnderTheScreenCanvasAndIsParkedWhenHandedOut) {
  pool->ReservePool(kProbe, 2, true);
  // The third argument asks for the UI treatment on hand-out: the object is moved to (-100, -100,
  // 0), so it cannot flash at its previous place before the caller positions it.
  SceneObject* obj = pool->GetObject(kProbe, true, true);
  Transform* uiPool = obj->transform().parent();
  ASSERT_NE(uiPool, nullptr);
  EXPECT_EQ(uiPool->gameObject(), pool->m_uiObjectPool.get());
  EXPECT_EQ(uiPool->gameObject()->name(), "_UIObjectPool");
  ASSERT_NE(uiPool->parent(), nullptr);
  auto* canvas = uiPool->parent()->gameObject()->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  // Placed in screen pixels from camera screen points.
  EXPECT_EQ(canvas->renderMode, CanvasRenderMode::ScreenSpaceOverlay);
  EXPECT_EQ(obj->transform().localScale(), Vector3::one());
  EXPECT_EQ(obj->transform().position(), Vector3(-100, -100, 0));

  // Used somewhere, given back, handed out again: parked off screen first.
  obj->transform().setPosition({5, 6, 7});
  obj->SetActive(false);
  SceneObject* again = pool->GetObject(kProbe, true, true);
  ASSERT_EQ(again, obj);
  EXPECT_EQ(again->transform().position(), Vector3(-100, -100, 0));
}

TEST_F(ObjectPoolTest, ReservingAnExistingPoolChangesNothing) {
  pool->ReservePool(kProbe, 3, false);
  pool->ReservePool(kProbe, 10, false);
  SceneObject* other = world->CreateObject("Other");
  other->AddComponent<PoolProbe>()->power = 8;
  // Tries the overload that takes a live model as well. Had either later call counted, the size
  // would be 10 or 5, or the power 8.
  pool->ReservePool(kProbe, *other, 5, false);
  Step();
  EXPECT_EQ(PoolSize(kProbe), 3);
  for (SceneObject* o : TakeAll(kProbe, 3)) EXPECT_EQ(o->GetComponent<PoolProbe>()->power, 5);
}

TEST_F(ObjectPoolTest, PoolFromALiveModel) {
  SceneObject* model = world->CreateObject("Bot");
  model->AddComponent<PoolProbe>()->power = 3;
  // The pool's name needs no template file here, because the model object supplies the copies.
  pool->ReservePool("Bots/Custom", *model, 2, false);
  SceneObject* obj = pool->GetObject("Bots/Custom");
  EXPECT_EQ(obj->name(), "Bots/Custom_1");
  EXPECT_EQ(obj->GetComponent<PoolProbe>()->power, 3);
}

TEST_F(ObjectPoolTest, PoolThatLostEveryObjectStartsAgainFromItsTemplate) {
  pool->ReservePool(kProbe, 2, false);
  auto taken = TakeAll(kProbe, 2);
  // Changed so that the 5 found after the restart can only come from the template.
  taken[0]->GetComponent<PoolProbe>()->power = 9;
  for (SceneObject* o : taken) Destroy(o);
  Step();
  SceneObject* obj = pool->GetObject(kProbe);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->name(), "Prefabs/Probe_1");
  EXPECT_EQ(obj->GetComponent<PoolProbe>()->power, 5);
  Step();
  // A pool that starts again holds ten objects, whereas the first request for an unknown pool
  // makes one.
  EXPECT_EQ(PoolSize(kProbe), 10);
}

TEST_F(ObjectPoolTest, TypeWithoutTemplateHandsOutNothingAndLooksOnlyOnce) {
  int warnings = 0;
  // The comparison adds 1 for each line above Info level. The sink refers to a local variable, so
  // the old one is put back before the test ends.
  auto old = SetLogSink([&](LogLevel level, std::string_view) { warnings += level != LogLevel::Info; });
  EXPECT_EQ(pool->GetObject("Prefabs/Missing"), nullptr);
  EXPECT_EQ(pool->GetObject("Prefabs/Missing"), nullptr);
  SetLogSink(old);
  EXPECT_EQ(warnings, 1);
  // An asked-for pool that could not be filled reports 0, while a name never asked for reports -1.
  EXPECT_EQ(pool->GetCountObjectType("Prefabs/Missing"), 0);
  EXPECT_EQ(pool->GetCountObjectType("Prefabs/NeverAsked"), -1);
}

TEST_F(ObjectPoolTest, EnableCountAndDestroyPools) {
  const std::string other = "Prefabs/Other";
  pool->ReservePool(kProbe, 4, false);
  // The model itself is named Other, without the pool's prefix, so PoolSize does not count it.
  pool->ReservePool(other, *world->CreateObject("Other"), 2, false);
  pool->GetObject(kProbe);
  EXPECT_EQ(pool->GetCountObjectType(kProbe), 1);
  pool->EnableAll(kProbe, true);
  EXPECT_EQ(pool->GetCountObjectType(kProbe), 4);
  EXPECT_EQ(pool->GetCountObjectType(other), 0);
  pool->EnableAllType(true);
  EXPECT_EQ(pool->GetCountObjectType(other), 2);
  pool->EnableAllType(false);
  EXPECT_EQ(pool->GetCountObjectType(kProbe), 0);
  EXPECT_EQ(pool->GetCountObjectType(other), 0);

  pool->DestroyTypeObject(other);
  Step();
  EXPECT_EQ(pool->GetCountObjectType(other), -1);
  EXPECT_EQ(PoolSize(other), 0);
  // Destroying one type must leave the objects of the other pool in place.
  EXPECT_EQ(PoolSize(kProbe), 4);

  pool->DestroyAll();
  Step();
  EXPECT_EQ(pool->GetCountObjectType(kProbe), -1);
  EXPECT_EQ(PoolSize(kProbe), 0);
}

TEST_F(ObjectPoolTest, EachSceneGetsAFreshManager) {
  EXPECT_EQ(pool->gameObject()->name(), "_ObjectPoolManager");
  EXPECT_EQ(ObjectPoolManager::instance(), pool);
  pool->ReservePool(kProbe, 2, false);

  // A second manager component removes its object at once; the first one stays.
  SceneObject* dup = world->CreateObject("dup");
  dup->AddComponent<ObjectPoolManager>();
  Step();
  EXPECT_EQ(world->Find("dup"), nullptr);
  EXPECT_EQ(ObjectPoolManager::instance(), pool);

  ASSERT_TRUE(world->LoadScene("Next"));
  // The old manager went with its scene, so the fixture's pointer must not be used from here on.
  ObjectPoolManager* fresh = ObjectPoolManager::instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetCountObjectType(kProbe), -1);
  EXPECT_EQ(PoolSize(kProbe), 0);
  EXPECT_NE(fresh->m_uiObjectPool.get(), nullptr);
}

// What a pool hands out, as the ids it took (counted from the one before), names, fields and poses.
struct PoolRecord {
  // Holds the object id and the component id of each hand-out in turn, then the id of an object
  // created afterwards, which shows how many ids were used up in total.
  std::vector<int> ids;
  std::vector<std::string> names;
  std::vector<int> powers;
  std::vector<Vector3> positions;
  bool operator==(const PoolRecord&) const = default;
};

// A pool made on first use, whose first object changes and which then runs dry: with spares kept
// for it, it hands out what it would have made anew, and the spares are what it used.
TEST_F(ObjectPoolTest, SparesGiveThePoolTheCopiesItWouldHaveMade) {
  auto run = [&](int spares) {
    if (spares > 0) pool->ReserveSpares(kProbe, spares, false);
    // Taken after the spares are reserved, so the ids spent on building them are not counted.
    // Differences from this id can be compared between two worlds whose counters stand elsewhere.
    const int before = world->CreateObject("before")->GetInstanceID();
    PoolRecord r;
    SceneObject* first = pool->GetObject(kProbe);
    first->GetComponent<PoolProbe>()->power = 9;
    first->transform().setPosition({4, 5, 6});
    // The second request finds the pool of one dry and grows it by ten; the third gets a copy that
    // is still asleep. A braced list evaluates its elements from left to right, so the order is
    // fixed.
    std::vector<SceneObject*> taken{first, pool->GetObject(kProbe), pool->GetObject(kProbe, false)};
    Step();
    for (SceneObject* o : taken) {
      r.ids.push_back(o->GetInstanceID() - before);
      r.ids.push_back(o->GetComponent<PoolProbe>()->GetInstanceID() - before);
      r.names.push_back(o->name());
      r.powers.push_back(o->GetComponent<PoolProbe>()->power);
      r.positions.push_back(o->transform().position());
    }
    r.ids.push_back(world->CreateObject("after")->GetInstanceID() - before);
    return r;
  };
  const PoolRecord fresh = run(0);
  // The same again in a new world, with spares: one for the model, one per copy and two left.
  world.reset();
  world = std::make_unique<World>();
  pool = ObjectPoolManager::instance();
  // One spare serves the model, one the first object and ten the growth: 14 - 12 leaves 2.
  const PoolRecord spared = run(14);
  EXPECT_EQ(pool->SpareCount(kProbe), 2);
  EXPECT_EQ(spared, fresh);
  EXPECT_EQ(spared.names[1], "Prefabs/Probe_2");
  EXPECT_EQ(spared.powers[1], 9) << "the growth copies the first object as it is";
  EXPECT_EQ(spared.positions[2], Vector3(4, 5, 6));
}

// A spare that no longer has the first object's shape is not used: the copy is made anew.
TEST_F(ObjectPoolTest, SparesOfAnotherShapeAreLeft) {
  pool->ReserveSpares(kProbe, 3, false);
  SceneObject* first = pool->GetObject(kProbe);
  EXPECT_EQ(pool->SpareCount(kProbe), 1) << "the model and the first copy";
  // A second component of the same type changes the first object's shape, so the remaining spare
  // no longer matches what the growth has to copy.
  first->AddComponent<PoolProbe>();
  SceneObject* grown = pool->GetObject(kProbe);
  EXPECT_EQ(grown->GetComponents<PoolProbe>().size(), 2u);
  EXPECT_EQ(pool->SpareCount(kProbe), 1);
}

}  // namespace
