/*
 * Checks the engine's world as a game sees it: the order of component hooks, activation, deferred
 * destruction, type and name lookups, transform parenting and poses, and what outlives a scene
 * unload. Tests build small object trees in the fixture's world, drive frames with Step, and then
 * read state back. For hook order, recorder components append "label.Hook" strings to one shared
 * log, which a test clears before the part it wants to compare. Raw pointers to objects stay
 * usable until the frame that destroys them ends, so tests that look past that point hold a Ref
 * instead.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/type_registry.h"
#include "engine/world.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Shared by all recorders and switchers, so its order is the real call order across objects. It
// outlives a single test, which is why SetUp empties it.
std::vector<std::string> g_events;

class Recorder : public Component {
 public:
  // Read at the moment a hook runs, so a hook called before the label is assigned logs "r".
  std::string label = "r";
  void Awake() override { g_events.push_back(label + ".Awake"); }
  void OnEnable() override { g_events.push_back(label + ".OnEnable"); }
  void Start() override { g_events.push_back(label + ".Start"); }
  void Update() override { g_events.push_back(label + ".Update"); }
  void LateUpdate() override { g_events.push_back(label + ".LateUpdate"); }
  void OnDisable() override { g_events.push_back(label + ".OnDisable"); }
  void OnDestroy() override { g_events.push_back(label + ".OnDestroy"); }
};

class Base : public Component {};
class Derived : public Base {};
class OtherDerived : public Base {};
// A component whose Component part does not start the object, and an interface outside the tree.
class Mixin {
 public:
  virtual ~Mixin() = default;
  // A known value to read back through a looked-up pointer: a wrongly adjusted pointer would be
  // unlikely to find 7 here.
  int padding = 7;
};
// Mixin comes first in the base list, so the Component part lies behind it and a Component pointer
// differs from the MixedIn address. Lookups must adjust the pointer, not just reinterpret it.
class MixedIn : public Mixin, public Derived {};

// On an active object Awake and OnEnable have already run when the label is assigned, so they log
// as "r". On an inactive object they are held back and log the given label.
Recorder* AddRecorder(SceneObject* o, const std::string& label) {
  auto* r = o->AddComponent<Recorder>();
  r->label = label;
  return r;
}

class WorldLifecycle : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Cleared after the base set-up, so that nothing logged earlier can leak into the test's first
    // comparison.
    g_events.clear();
  }
};

}  // namespace

TEST_F(WorldLifecycle, HooksRunInEngineOrder) {
  SceneObject* o = world->CreateObject("a");
  // AddComponent sets the label after Awake/OnEnable ran, so they carry the default label.
  AddRecorder(o, "a");
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  g_events.clear();
  Step();
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate"}));
  g_events.clear();
  Destroy(o);
  EXPECT_TRUE(g_events.empty()) << "destroy is deferred to the end of the frame";
  Step();
  // The doomed object still gets a full Update and LateUpdate in its last frame, then OnDisable
  // before OnDestroy. Start is absent because it ran in the previous Step.
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

namespace {
// On its Update, switches other objects or components and creates one.
class Switcher : public Component {
 public:
  std::function<void()> act;
  void Update() override {
    g_events.push_back("switch.Update");
    if (act) act();
    // Makes the action one-shot. Without this the second Step would switch everything again and
    // create another object.
    act = nullptr;
  }
};
}  // namespace

// The frame visits hooks in registration order while Update handlers switch objects on and off:
// one switched off before its turn is skipped, one switched back on later in the order runs this
// frame, one earlier in the order waits, and one created during the walk starts next frame.
TEST_F(WorldLifecycle, UpdateOrderHoldsWhileHandlersSwitchOthers) {
  // Creation order fixes the registration order the test relies on: early, switcher, late, later,
  // parked.
  SceneObject* early = world->CreateObject("early");
  AddRecorder(early, "early");
  SceneObject* sw = world->CreateObject("switcher");
  Switcher* s = sw->AddComponent<Switcher>();
  SceneObject* late = world->CreateObject("late");
  AddRecorder(late, "late");
  SceneObject* later = world->CreateObject("later");
  Recorder* laterRec = AddRecorder(later, "later");
  SceneObject* parked = world->CreateObject("parked");
  AddRecorder(parked, "parked");
  // Lets the existing recorders get their Start over with, so the lists below hold no Start except
  // that of the object created during the walk.
  Step();
  parked->SetActive(false);
  early->SetActive(false);
  g_events.clear();
  // Captures the test's locals by reference, which is sound because it runs inside the Step below
  // while they are still alive.
  s->act = [&] {
    early->SetActive(true);  // before the switcher: its turn is over this frame
    late->SetActive(false);
    // Off and on again before its turn: both hooks are logged at once, and the component must
    // still update exactly once this frame.
    laterRec->setEnabled(false);
    laterRec->setEnabled(true);
    parked->SetActive(true);  // after the switcher: runs this frame
    AddRecorder(world->CreateObject("new"), "new");
  };
  Step();
  // The first eight entries come from inside the switcher's handler. Then later and parked update,
  // late is skipped, and early misses Update but joins LateUpdate, since that pass begins after
  // the Updates are done. The new object logs its Awake and OnEnable as "r" and gets neither
  // Update nor LateUpdate.
  EXPECT_EQ(g_events, (std::vector<std::string>{"switch.Update", "early.OnEnable", "late.OnDisable", "later.OnDisable",
                                                 "later.OnEnable", "parked.OnEnable", "r.Awake", "r.OnEnable",
                                                 "later.Update", "parked.Update", "early.LateUpdate",
                                                 "later.LateUpdate", "parked.LateUpdate"}));
  g_events.clear();
  Step();
  // Start of the new object precedes every Update of the frame, yet its own Update comes last,
  // following registration order. Early is back in first place, and late stays out because it is
  // still inactive.
  EXPECT_EQ(g_events, (std::vector<std::string>{"new.Start", "early.Update", "switch.Update", "later.Update",
                                                 "parked.Update", "new.Update", "early.LateUpdate",
                                                 "later.LateUpdate", "parked.LateUpdate", "new.LateUpdate"}));
}

TEST_F(WorldLifecycle, InactiveObjectWakesOnFirstActivation) {
  SceneObject* o = world->CreateObject("a");
  // Switched off before the component is added, so Awake is withheld until the first activation.
  // By then the label is set, hence "a.Awake" below and not "r.Awake".
  o->SetActive(false);
  Recorder* r = AddRecorder(o, "a");
  Step();
  EXPECT_TRUE(g_events.empty());
  o->SetActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  g_events.clear();
  o->SetActive(false);
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.OnDisable"}));
  g_events.clear();
  o->SetActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"a.OnEnable"})) << "Awake runs once";
  EXPECT_TRUE(r->isActiveAndEnabled());
}

TEST_F(WorldLifecycle, ParentDeactivationReachesChildren) {
  SceneObject* parent = world->CreateObject("p");
  SceneObject* child = world->CreateObject("c", &parent->transform());
  AddRecorder(child, "c");
  g_events.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own flag is untouched by the parent; activeInHierarchy combines it with the
  // ancestors' state, and that is what stops the hooks.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(g_events, (std::vector<std::string>{"c.OnDisable"}));
  Step();
  EXPECT_EQ(g_events.size(), 1u) << "no update while inactive";
}

TEST_F(WorldLifecycle, HandlesReadEmptyAfterDestroy) {
  SceneObject* o = world->CreateObject("a");
  Recorder* r = AddRecorder(o, "a");
  Ref<SceneObject> obj = o;
  Ref<Recorder> comp = r;
  // A handle typed to the base class must empty along with the one typed to the exact class.
  // Destroying the object takes its component too.
  Ref<Component> base = r;
  Destroy(o);
  EXPECT_TRUE(obj) << "still there until the frame ends";
  EXPECT_TRUE(o->destroyPending());
  Step();
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
  EXPECT_FALSE(base);
  EXPECT_EQ(comp.get(), nullptr);
}

TEST_F(WorldLifecycle, DestroyingParentTakesChildren) {
  SceneObject* parent = world->CreateObject("p");
  SceneObject* child = world->CreateObject("c", &parent->transform());
  Ref<SceneObject> c = child;
  Destroy(parent);
  Step();
  EXPECT_FALSE(c);
  EXPECT_TRUE(world->roots().empty());
}

TEST_F(WorldLifecycle, DelayedDestroyWaitsGameTime) {
  SceneObject* o = world->CreateObject("a");
  Ref<SceneObject> ref = o;
  Destroy(o, 5.f);
  Step(299);  // 4.98 s
  EXPECT_TRUE(ref);
  // 299 steps at 60 per second are about 4.98 s, and two more make about 5.02 s. That passes the 5
  // s mark without depending on how the sum rounds at step 300.
  Step(2);
  EXPECT_FALSE(ref);
}

TEST_F(WorldLifecycle, DestroyComponentKeepsObject) {
  SceneObject* o = world->CreateObject("a");
  Recorder* r = AddRecorder(o, "a");
  Ref<Recorder> rr = r;
  Destroy(r);
  // Lookups skip the component as soon as it is marked, while its memory lasts until the frame
  // ends.
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr) << "a doomed component is not found any more";
  Step();
  EXPECT_FALSE(rr);
  EXPECT_TRUE(Ref<SceneObject>(o));
}

TEST_F(WorldLifecycle, GetComponentFindsDerivedTypes) {
  SceneObject* o = world->CreateObject("a");
  auto* d = o->AddComponent<Derived>();
  EXPECT_EQ(o->GetComponent<Base>(), d);
  EXPECT_EQ(o->GetComponent<Component>(), d);
  EXPECT_EQ(world->FindObjectOfType<Base>(), d);
}

// Lookups answer from a table kept per type pair after the first cast: asked again and again, for
// objects whose Component part sits at an offset, they must say what dynamic_cast says.
TEST_F(WorldLifecycle, GetComponentByTypeIdAgreesWithDynamicCast) {
  SceneObject* objs[4] = {world->CreateObject("d"), world->CreateObject("o"), world->CreateObject("m"),
                          world->CreateObject("r")};
  objs[0]->AddComponent<Derived>();
  objs[1]->AddComponent<OtherDerived>();
  objs[2]->AddComponent<MixedIn>();
  objs[3]->AddComponent<Recorder>();
  // The first round meets the type pairs fresh and the later ones repeat them, so a wrong
  // remembered answer, found or not found, shows up as a difference between rounds.
  for (int round = 0; round < 3; ++round)
    for (SceneObject* o : objs) {
      // Each object was given one component, so the front entry is the one every lookup is judged
      // against.
      Component* c = o->components().front().get();
      SCOPED_TRACE(o->name() + " round " + std::to_string(round));
      EXPECT_EQ(o->GetComponent<Component>(), c);
      EXPECT_EQ(o->GetComponent<Base>(), dynamic_cast<Base*>(c));
      EXPECT_EQ(o->GetComponent<Derived>(), dynamic_cast<Derived*>(c));
      EXPECT_EQ(o->GetComponent<OtherDerived>(), dynamic_cast<OtherDerived*>(c));
      EXPECT_EQ(o->GetComponent<MixedIn>(), dynamic_cast<MixedIn*>(c));
      // Mixin is unrelated to Component, so this is a sideways cast: it succeeds for the MixedIn
      // object and gives null for the other three.
      EXPECT_EQ(o->GetComponent<Mixin>(), dynamic_cast<Mixin*>(c));
      EXPECT_EQ(o->GetComponent<Recorder>(), dynamic_cast<Recorder*>(c));
      EXPECT_EQ(o->GetComponents<Base>().size(), dynamic_cast<Base*>(c) ? 1u : 0u);
    }
  auto* mixed = objs[2]->GetComponent<MixedIn>();
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->padding, 7) << "the object is reached at its own address, not its Component part's";
  EXPECT_NE(objs[0]->components().front()->typeId(), objs[1]->components().front()->typeId());
  EXPECT_EQ(objs[0]->components().front()->typeId(), TypeRegistry::IdOf(typeid(Derived)));
}

TEST_F(WorldLifecycle, FindByNameAndTagInStableOrder) {
  std::vector<SceneObject*> tagged;
  for (int i = 0; i < 5; ++i) {
    SceneObject* o = world->CreateObject("o" + std::to_string(i));
    if (i % 2 == 0) {
      o->setTag("Unit");
      tagged.push_back(o);
    }
  }
  SceneObject* nested = world->CreateObject("nested", &tagged[0]->transform());
  nested->setTag("Unit");
  // Loop values 0, 2 and 4 are tagged, giving o0, o2 and o4. The nested object was created last
  // but comes second, because the search goes down into o0 before moving on to the next root.
  std::vector<SceneObject*> expected = {tagged[0], nested, tagged[1], tagged[2]};
  EXPECT_EQ(world->FindGameObjectsWithTag("Unit"), expected);
  EXPECT_EQ(world->FindWithTag("Unit"), tagged[0]);
  EXPECT_EQ(world->Find("o3")->name(), "o3");
  tagged[0]->SetActive(false);
  // Switching off o0 also hides the nested object below it, so the next match is o2.
  EXPECT_EQ(world->FindWithTag("Unit"), tagged[1]) << "inactive objects are not found";
}

TEST_F(WorldLifecycle, SiblingOrderAndReparenting) {
  SceneObject* p = world->CreateObject("p");
  SceneObject* a = world->CreateObject("a", &p->transform());
  SceneObject* b = world->CreateObject("b", &p->transform());
  EXPECT_EQ(a->transform().GetSiblingIndex(), 0);
  a->transform().SetAsLastSibling();
  EXPECT_EQ(p->transform().GetChild(0)->gameObject(), b);
  EXPECT_EQ(p->transform().GetChild(1)->gameObject(), a);

  p->transform().setPosition({10, 0, 0});
  SceneObject* loose = world->CreateObject("loose");
  loose->transform().setPosition({12, 0, 0});
  loose->transform().SetParent(&p->transform());
  EXPECT_FLOAT_EQ(loose->transform().localPosition().x, 2.f) << "world pose kept";
  // With false the local x of 2 is kept instead of the world pose. The new parent sits at the
  // origin of p, so the world x is 10 + 0 + 2 = 12.
  loose->transform().SetParent(&a->transform(), false);
  EXPECT_FLOAT_EQ(loose->transform().localPosition().x, 2.f) << "local pose kept";
  EXPECT_FLOAT_EQ(loose->transform().position().x, 12.f);
  EXPECT_EQ(p->transform().Find("a/loose"), &loose->transform());
}

TEST_F(WorldLifecycle, WorldPoseFollowsParentRotationAndScale) {
  SceneObject* p = world->CreateObject("p");
  p->transform().setPosition({1, 0, 0});
  p->transform().setRotation(Quaternion::Euler(0, 90, 0));
  p->transform().setLocalScale({2, 2, 2});
  SceneObject* c = world->CreateObject("c", &p->transform());
  c->transform().setLocalPosition({0, 0, 1});
  Vector3 w = c->transform().position();
  // Scale applies first, then rotation, then translation: (0,0,1) becomes (0,0,2), the 90 degree
  // turn about y makes it (2,0,0), and adding (1,0,0) gives x = 3 and z = 0.
  EXPECT_NEAR(w.x, 3.f, 1e-5f);
  EXPECT_NEAR(w.z, 0.f, 1e-5f);
  Vector3 back = p->transform().InverseTransformPoint(w);
  EXPECT_NEAR(back.z, 1.f, 1e-5f);
}

// World poses are kept between reads: every change above an object must reach it, and a kept pose
// must equal one composed afresh from the locals.
TEST_F(WorldLifecycle, KeptWorldPosesFollowEveryChangeAbove) {
  struct Pose {
    Vector3 p;
    Quaternion r;
    Vector3 s;
  };
  // Recomputes a world pose from local values alone, climbing to the root and composing on the way
  // back, so it shares no kept result with the transforms under test. It is a std::function so
  // that the lambda can call itself by name.
  std::function<Pose(const Transform&)> fresh = [&](const Transform& t) -> Pose {
    if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
    Pose pp = fresh(*t.parent());
    return {pp.p + pp.r * Vector3::Scale(pp.s, t.localPosition()), (pp.r * t.localRotation()).normalized(),
            Vector3::Scale(pp.s, t.localScale())};
  };
  SceneObject* a = world->CreateObject("a");
  SceneObject* b = world->CreateObject("b", &a->transform());
  SceneObject* c = world->CreateObject("c", &b->transform());
  SceneObject* other = world->CreateObject("other");
  other->transform().setPosition({-4, 2, 0});
  c->transform().setLocalPosition({0, 0, 1});
  b->transform().setLocalPosition({1, 0, 0});
  auto expectFresh = [&](const char* step) {
    const Pose f = fresh(c->transform());
    EXPECT_EQ(c->transform().position(), f.p) << step;
    EXPECT_EQ(c->transform().rotation(), f.r) << step;
    EXPECT_EQ(c->transform().lossyScale(), f.s) << step;
  };
  // The steps build on one another and their order matters: moving the old root, for instance,
  // says something only after the middle object has been taken from under it.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"read first", [] {}},
      {"root moved", [&] { a->transform().setPosition({5, 0, 0}); }},
      {"root turned", [&] { a->transform().setEulerAngles({0, 30, 0}); }},
      {"middle scaled", [&] { b->transform().setLocalScale({2, 1, 3}); }},
      {"middle rotated in place", [&] { b->transform().Rotate({10, 0, 0}); }},
      {"middle local turn", [&] { b->transform().setLocalRotation(Quaternion::Euler(0, 0, 45)); }},
      {"middle euler", [&] { b->transform().setLocalEulerAngles({5, 6, 7}); }},
      {"re-parented, world pose kept", [&] { b->transform().SetParent(&other->transform()); }},
      {"new parent moved", [&] { other->transform().setLocalPosition({0, 9, 0}); }},
      {"made a root", [&] { b->transform().SetParent(nullptr, false); }},
      {"old root moved, no longer above", [&] { a->transform().setPosition({100, 0, 0}); }},
      {"own world pose set", [&] { c->transform().setPosition({1, 2, 3}); }},
  };
  for (const auto& [step, change] : changes) {
    (void)c->transform().position();  // the kept pose is read before each change
    change();
    expectFresh(step);
  }
  // The last change set this world position directly, so the result is also checked against a
  // plain number and not just against the recomputed pose.
  EXPECT_NEAR(c->transform().position().x, 1.f, 1e-5f);
}

TEST_F(WorldLifecycle, PersistentObjectsSurviveSceneUnload) {
  SceneObject* keep = world->CreateObject("keep");
  SceneObject* lose = world->CreateObject("lose");
  world->DontDestroyOnLoad(keep);
  Ref<SceneObject> k = keep, l = lose;
  // Takes effect at once: the handles are read without a Step in between, unlike after Destroy.
  world->UnloadScenes();
  EXPECT_TRUE(k);
  EXPECT_FALSE(l);
}
