#include "engine/animation.h"

#include <filesystem>
#include <map>

#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/world.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Seconds in one Step frame. Expected times are worked out from it: 30 frames are 0.5 s.
constexpr float kDt = 1.f / 60.f;

// Records every animation event with the frame it fired in.
class EventRecorder : public Component {
 public:
  struct Hit {
    std::string name;
    int arg;
    int64_t frame;
  };
  std::vector<Hit> hits;
  bool OnAnimationEvent(std::string_view name, int arg) override {
    hits.push_back({std::string(name), arg, Time::frameCount()});
    return true;
  }
  int Count(std::string_view name) const {
    int n = 0;
    // The comparison gives 0 or 1, so the sum is the number of matching names.
    for (const auto& h : hits) n += h.name == name;
    return n;
  }
};

class AnimationTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    Resources::SetRoot(std::string(STEELRANK_TEST_DIR) + "/fixtures/animation");
    // The caches answer by path, so an asset loaded under the previous root would be returned for
    // the same path here. They are emptied once the new root is set.
    AnimatorController::ClearCache();
    AnimationClip::ClearCache();
  }
  void TearDown() override {
    // The world goes first, taking its animators with it, and the caches are emptied before the
    // old root returns, so no fixture asset can answer for a path in a later test.
    WorldTest::TearDown();
    AnimatorController::ClearCache();
    AnimationClip::ClearCache();
    Resources::SetRoot(oldRoot);
  }
  // Builds an object with an animator and a recorder. The recorder is added even when the caller
  // does not ask for it; the out pointer only hands it over. A failed controller load is reported
  // but does not end the test.
  Animator* Make(const std::string& controllerPath, EventRecorder** recorder = nullptr) {
    SceneObject* o = world->CreateObject("Animated");
    auto* a = o->AddComponent<Animator>();
    EXPECT_TRUE(a->SetController(controllerPath));
    auto* r = o->AddComponent<EventRecorder>();
    if (recorder) *recorder = r;
    return a;
  }
  static std::string State(const Animator* a) { return a->GetCurrentAnimatorStateInfo().name; }
  std::string oldRoot;
};

// Captures warnings while alive.
struct WarningCapture {
  std::vector<std::string> lines;
  LogSink previous;
  WarningCapture() {
    // The lambda holds this, so the capture must stay where it was built: a copy or move would
    // leave the sink writing into the old object. SetLogSink returns the sink it replaces, which
    // the destructor puts back.
    previous = SetLogSink([this](LogLevel level, std::string_view text) {
      if (level != LogLevel::Info) lines.emplace_back(text);
    });
  }
  ~WarningCapture() { SetLogSink(std::move(previous)); }
};

}  // namespace

TEST_F(AnimationTest, TriggerTakesItsTransitionAndIsConsumed) {
  Animator* a = Make("Anim/mech");
  EXPECT_EQ(State(a), "Idle");  // the named default, not the first state
  a->SetBool("act_gunshot", true);
  Step();
  EXPECT_EQ(State(a), "Shot");

  a->SetBool("act_gunshot", false);
  a->SetTrigger("act_forceIdle");
  // GetBool also reads triggers, which is how these tests see whether one is still pending.
  EXPECT_TRUE(a->GetBool("act_forceIdle"));
  Step();
  EXPECT_EQ(State(a), "Idle");
  EXPECT_FALSE(a->GetBool("act_forceIdle"));
}

TEST_F(AnimationTest, TriggerNoTransitionCanTakeStaysSetUntilUsedOrReset) {
  Animator* a = Make("Anim/mech");
  // Six frames move Idle's time off zero. Had the trigger restarted Idle, the three frames below
  // would leave a smaller time than before and the greater-than check would fail.
  Step(6);
  float before = a->GetCurrentAnimatorStateInfo().normalizedTime;
  // Any state -> Idle does not restart Idle itself, so the trigger waits.
  a->SetTrigger("act_forceIdle");
  Step(3);
  EXPECT_EQ(State(a), "Idle");
  EXPECT_GT(a->GetCurrentAnimatorStateInfo().normalizedTime, before);
  EXPECT_TRUE(a->GetBool("act_forceIdle"));

  // Leaving Idle makes it usable: the mech is sent straight back.
  a->SetBool("act_gunshot", true);
  // Each of these two frames takes one transition: the first enters Shot with the trigger still
  // pending, the second uses it up although act_gunshot is still true.
  Step();
  EXPECT_EQ(State(a), "Shot");
  Step();
  EXPECT_EQ(State(a), "Idle");
  EXPECT_FALSE(a->GetBool("act_forceIdle"));

  a->SetTrigger("act_forceIdle");
  a->ResetAllTriggers();
  EXPECT_FALSE(a->GetBool("act_forceIdle"));
}

TEST_F(AnimationTest, FloatConditionsAndTheSpeedParameter) {
  Animator* a = Make("Anim/mech");
  a->SetFloat("speed", 0.1f);  // not above the threshold
  Step();
  EXPECT_EQ(State(a), "Idle");

  a->SetFloat("speed", 0.5f);
  // The frame that takes the transition also advances Walk, so all 31 frames count: 31 / 60 * 0.5
  // = 0.258.
  Step(31);
  auto info = a->GetCurrentAnimatorStateInfo();
  EXPECT_EQ(info.name, "Walk");
  // Walk takes its speed from the parameter, so the same value opens the transition and scales the
  // playback.
  EXPECT_FLOAT_EQ(info.speed, 0.5f);
  EXPECT_NEAR(info.normalizedTime, 31 * kDt * 0.5f, 1e-4f);  // the walk clip is 1 s long

  a->SetFloat("speed", 0.05f);
  Step();
  EXPECT_EQ(State(a), "Idle");
}

// An animator whose parameters and state stay the same skips checking its transitions: a change
// after any number of quiet frames must still be taken on the next one.
TEST_F(AnimationTest, ChangesAfterQuietFramesAreStillTaken) {
  Animator* a = Make("Anim/mech");
  a->SetFloat("speed", 0.1f);
  Step(120);
  EXPECT_EQ(State(a), "Idle");
  a->SetFloat("speed", 0.1f);  // the same value again
  Step(10);
  EXPECT_EQ(State(a), "Idle");
  a->SetFloat("speed", 0.5f);
  Step();
  EXPECT_EQ(State(a), "Walk");
  Step(120);
  a->SetFloat("speed", 0.05f);
  Step();
  EXPECT_EQ(State(a), "Idle");
  Step(120);
  a->SetInteger("weaponType", 1);
  a->SetBool("act_gunshot", true);
  Step();
  EXPECT_EQ(State(a), "ShotDual");
}

TEST_F(AnimationTest, IntConditionsPickTheState) {
  struct Case {
    int weaponType;
    const char* state;
  };
  // 2 is included to show that ShotDual is chosen for 1 and not for every non-zero value.
  for (Case c : {Case{0, "Shot"}, Case{1, "ShotDual"}, Case{2, "Shot"}}) {
    Animator* a = Make("Anim/mech");
    a->SetInteger("weaponType", c.weaponType);
    a->SetBool("act_gunshot", true);
    Step();
    EXPECT_EQ(State(a), c.state) << "weaponType " << c.weaponType;
    EXPECT_EQ(a->GetInteger("weaponType"), c.weaponType);
  }
}

TEST_F(AnimationTest, ExitTimeOnAOneShotClipLeavesWhenItEnds) {
  Animator* a = Make("Anim/mech");
  a->SetBool("act_swing", true);
  Step();
  ASSERT_EQ(State(a), "Swing");
  a->SetBool("act_swing", false);
  int frames = 1;
  // The limit keeps a Swing that is never left from hanging the test; the count would then be 100
  // and fail the check below.
  while (State(a) == "Swing" && frames < 100) {
    Step();
    ++frames;
  }
  // Entered and advanced in frame 1; the 0.5 s clip ends in frame 30 and is left in frame 31.
  EXPECT_EQ(frames, 31);
  EXPECT_EQ(State(a), "Idle");
}

TEST_F(AnimationTest, ExitTimeInALoopWaitsForThePointToComeRound) {
  // Shot -> Idle needs act_gunshot false and normalised time passing x.5 (0.125 s into a 0.25 s loop).
  struct Case {
    int framesBeforeRelease;
    float leaveAt;  // normalised time of the frame the transition was taken in
  };
  // One frame adds (1/60) / 0.25 = 0.067. Released after 3 frames at 0.2, the first point is still
  // ahead and Shot is left from 0.533 (frame 8). Released after 9 frames at 0.6, that point has
  // gone by, so Shot runs on to 1.533 (frame 23).
  for (Case c : {Case{3, 0.5f}, Case{9, 1.5f}}) {
    Animator* a = Make("Anim/mech");
    a->SetBool("act_gunshot", true);
    a->Play("Shot");
    Step(c.framesBeforeRelease);
    ASSERT_EQ(State(a), "Shot");
    a->SetBool("act_gunshot", false);
    float last = 0.f;
    for (int i = 0; i < 120 && State(a) == "Shot"; ++i) {
      // Read before the step, so after the loop it holds the last time seen in Shot, not a time in
      // Idle.
      last = a->GetCurrentAnimatorStateInfo().normalizedTime;
      Step();
    }
    EXPECT_EQ(State(a), "Idle") << "released after " << c.framesBeforeRelease << " frames";
    EXPECT_GE(last, c.leaveAt);
    // The upper bound is one frame of progress past the exit point, with a little room for
    // rounding.
    EXPECT_LT(last, c.leaveAt + kDt / 0.25f + 1e-4f);
  }
}

TEST_F(AnimationTest, AnyStateTransitionLeavesEveryState) {
  for (const char* from : {"Walk", "Shot", "ShotDual", "Swing"}) {
    Animator* a = Make("Anim/mech");
    // These values hold the states that would otherwise go back by themselves: Walk returns to
    // Idle at low speed and Shot needs act_gunshot false. The return to Idle can then be put down
    // to the trigger.
    a->SetFloat("speed", 1.f);
    a->SetBool("act_gunshot", true);
    a->Play(from);
    Step(2);
    ASSERT_EQ(State(a), from);
    a->SetTrigger("act_forceIdle");
    Step();
    EXPECT_EQ(State(a), "Idle") << "from " << from;
  }
}

TEST_F(AnimationTest, EventsFireAtTheirTimesWithTheirArguments) {
  struct Case {
    float timeScale;
    float animatorSpeed;
    int frames;           // three loops of the 1 s clip
    int64_t firstAFrame;  // A is at 0.26 s, B and C at 0.51 s
    int64_t firstBFrame;
  };
  // An event fires in the first frame whose clip time reaches it. At 1/60 s a frame, 0.26 s is
  // 15.6 frames, so frame 16, and 0.51 s is 30.6, so frame 31. Half the time scale gives 31.2 and
  // 61.2, so 32 and 62; double the animator speed gives 7.8 and 15.3, so 8 and 16.
  for (Case c : {Case{1.f, 1.f, 180, 16, 31}, Case{0.5f, 1.f, 360, 32, 62}, Case{1.f, 2.f, 90, 8, 16}}) {
    // The old world is destroyed before the next is built, so the two never overlap. Time::Reset
    // restarts the frame count, without which the absolute frame numbers would hold for the first
    // case only.
    world.reset();
    world = std::make_unique<World>();
    Time::Reset();
    Time::setTimeScale(c.timeScale);
    EventRecorder* r = nullptr;
    Animator* a = Make("Anim/player", &r);
    a->speed = c.animatorSpeed;
    a->Play("Events");
    Step(c.frames);
    std::map<std::string, int> counts;
    for (const auto& h : r->hits) ++counts[h.name];
    EXPECT_EQ(counts, (std::map<std::string, int>{{"A", 3}, {"B", 3}, {"C", 3}})) << "time scale " << c.timeScale;
    ASSERT_EQ(r->hits.size(), 9u);
    // In time order; B before C (same time, file order); the int argument goes with each.
    EXPECT_EQ(r->hits[0].name, "A");
    EXPECT_EQ(r->hits[0].arg, 1);
    EXPECT_EQ(r->hits[0].frame, c.firstAFrame);
    EXPECT_EQ(r->hits[1].name, "B");
    EXPECT_EQ(r->hits[1].arg, 0);
    EXPECT_EQ(r->hits[1].frame, c.firstBFrame);
    EXPECT_EQ(r->hits[2].name, "C");
    EXPECT_EQ(r->hits[2].arg, 7);
    EXPECT_EQ(r->hits[2].frame, c.firstBFrame);
    // The fourth hit is A of the second loop, so the first loop gave exactly its three events
    // before the next began.
    EXPECT_EQ(r->hits[3].name, "A");
  }
}

TEST_F(AnimationTest, FireRateComesFromTheClip) {
  // A 0.25 s looping gun clip with one event fires 4 times a second.
  EventRecorder* r = nullptr;
  Animator* a = Make("Anim/player", &r);
  a->Play("Gun");
  // 600 frames are 10 s, which is 40 loops of 0.25 s.
  Step(600);
  EXPECT_EQ(r->Count("GunShotImpact"), 40);
  for (const auto& h : r->hits) EXPECT_EQ(h.arg, 1);
}

TEST_F(AnimationTest, AClipShorterThanAFrameFiresEveryLoop) {
  EventRecorder* r = nullptr;
  Animator* a = Make("Anim/player", &r);
  a->Play("Blink");  // 0.01 s loop: 1.67 loops per frame
  Step(60);
  // 60 frames are 1 s, or 100 loops of 0.01 s. Firing at most once a frame would give only 60.
  EXPECT_EQ(r->Count("Tick"), 100);
  std::map<int64_t, int> perFrame;
  for (const auto& h : r->hits) ++perFrame[h.frame];
  int most = 0;
  for (auto& [frame, n] : perFrame) most = std::max(most, n);
  // At 1.67 loops a frame the ticks must come one or two at a time; a larger number would mean
  // they were saved up and fired late.
  EXPECT_EQ(most, 2);
}

TEST_F(AnimationTest, OneShotClipFiresEachEventOnceIncludingTheLastFrame) {
  EventRecorder* r = nullptr;
  Animator* a = Make("Anim/player", &r);
  a->Play("Once");  // 0.5 s, not looping, no way out
  Step(120);
  EXPECT_EQ(r->Count("SwingImpact"), 1);
  EXPECT_EQ(r->Count("SwingEnd"), 1);
  EXPECT_EQ(State(a), "Once");
  // The animator has run for 2 s, four times the clip's length, and its time kept growing. The
  // counts of one are therefore not due to it having stopped.
  EXPECT_GT(a->GetCurrentAnimatorStateInfo().normalizedTime, 1.f);
  // Playing it again replays the events.
  a->Play("Once");
  Step(60);
  EXPECT_EQ(r->Count("SwingImpact"), 2);
  EXPECT_EQ(r->Count("SwingEnd"), 2);
}

TEST_F(AnimationTest, ControllerSwapKeepsParametersThatExistInBoth) {
  Animator* a = Make("Anim/mech");
  a->SetFloat("speed", 0.7f);
  a->SetBool("act_gunshot", true);
  a->SetInteger("weaponType", 2);
  a->Play("Shot", 0.2f);

  // No frame is stepped anywhere in this test, so the swap has to carry values and state over by
  // itself, and the time is still the 0.2 given to Play.
  ASSERT_TRUE(a->SetController("Anim/mech2"));
  EXPECT_EQ(a->controller, "Anim/mech2");
  EXPECT_FLOAT_EQ(a->GetFloat("speed"), 0.7f);        // same name and type
  EXPECT_EQ(a->GetInteger("act_gunshot"), 4);         // same name, other type: the new default
  EXPECT_FLOAT_EQ(a->GetFloat("onlyHere"), 3.f);      // new
  EXPECT_FALSE(a->HasParameter("weaponType"));
  auto info = a->GetCurrentAnimatorStateInfo();
  EXPECT_EQ(info.name, "Shot");                       // a state of the same name continues
  EXPECT_NEAR(info.normalizedTime, 0.2f, 1e-5f);

  ASSERT_TRUE(a->SetController("Anim/mech"));
  EXPECT_FLOAT_EQ(a->GetFloat("speed"), 0.7f);
  // The value is lost on the way back too: the integer 4 does not become true, and the true set at
  // the start is not remembered.
  EXPECT_FALSE(a->GetBool("act_gunshot"));
  // weaponType was 2 before mech2 dropped it; coming back, it starts from its default.
  EXPECT_EQ(a->GetInteger("weaponType"), 0);

  a->Play("Walk");
  ASSERT_TRUE(a->SetController("Anim/mech2"));
  EXPECT_EQ(State(a), "Idle");  // no Walk there: the default state
  EXPECT_FALSE(a->SetController("Anim/none"));
  // A failed swap leaves the current controller in place.
  EXPECT_EQ(a->controller, "Anim/mech2");
}

TEST_F(AnimationTest, PlayJumpsToAStateAndUnknownNamesWarnOnce) {
  Animator* a = Make("Anim/mech");
  a->Play("Walk", 0.5f);
  EXPECT_EQ(State(a), "Walk");
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f);
  a->SetFloat("speed", 1.f);
  Step(6);
  a->Play("Walk");  // the current state restarts
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.f);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo().IsName("Walk"));

  // Made only now, so that the count at the end covers just the calls in the loop.
  WarningCapture log;
  for (int i = 0; i < 5; ++i) {
    a->Play("Dance");
    a->SetFloat("nope", 1.f);
    a->SetTrigger("speed");  // a float, not a trigger
  }
  EXPECT_EQ(State(a), "Walk");
  EXPECT_FLOAT_EQ(a->GetFloat("nope"), 0.f);
  EXPECT_FLOAT_EQ(a->GetFloat("speed"), 1.f);
  // Fifteen faulty calls, but one warning for each of the three different mistakes.
  EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(AnimationTest, DisabledAnimatorOrInactiveObjectHoldsItsState) {
  Animator* a = Make("Anim/mech");
  a->Play("Walk");
  a->SetFloat("speed", 1.f);
  Step(6);
  float t = a->GetCurrentAnimatorStateInfo().normalizedTime;
  a->setEnabled(false);
  // A running animator would leave Walk for Idle at this speed, so staying in Walk shows that
  // transitions are held as well as time.
  a->SetFloat("speed", 0.f);  // parameters still take values
  Step(10);
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, t);
  EXPECT_EQ(State(a), "Walk");
  // Deactivated before the animator is enabled again, so no frame runs with both on and the second
  // hold is due to the object alone.
  a->gameObject()->SetActive(false);
  a->setEnabled(true);
  Step(10);
  EXPECT_EQ(State(a), "Walk");
  a->gameObject()->SetActive(true);
  // The first live frame acts on the speed set while the animator was disabled.
  Step();
  EXPECT_EQ(State(a), "Idle");

  a->SetFloat("speed", 0.6f);
  // Puts parameters back to their defaults and returns to the default state without a frame.
  a->Rebind();
  EXPECT_FLOAT_EQ(a->GetFloat("speed"), 0.f);
  EXPECT_EQ(State(a), "Idle");
}

namespace {
// Disables its animator on the first tick and starts another animator.
class TickStopper : public Component {
 public:
  int ticks = 0;
  Animator* spawned = nullptr;
  bool OnAnimationEvent(std::string_view name, int) override {
    if (name != "Tick") return false;
    // Later ticks are still counted, so one that arrives after the disable shows up in the test.
    if (++ticks == 1) {
      GetComponent<Animator>()->setEnabled(false);
      // The new animator is created in the middle of the frame that is firing events.
      SceneObject* o = World::Get().CreateObject("Spawned");
      spawned = o->AddComponent<Animator>();
      spawned->SetController("Anim/player");
      spawned->Play("Blink");
    }
    return true;
  }
};
}  // namespace

TEST_F(AnimationTest, HandlerThatDisablesItsAnimatorStopsTheRestOfTheFrame) {
  SceneObject* o = world->CreateObject("Stopper");
  auto* a = o->AddComponent<Animator>();
  a->SetController("Anim/player");
  auto* s = o->AddComponent<TickStopper>();
  a->Play("Blink");
  Step();  // two ticks are due this frame
  EXPECT_EQ(s->ticks, 1);
  ASSERT_NE(s->spawned, nullptr);
  // The animator started inside the handler runs from the next frame.
  EXPECT_FLOAT_EQ(s->spawned->GetCurrentAnimatorStateInfo().normalizedTime, 0.f);
  Step(5);
  // The second tick is dropped, not put off: the animator stays disabled, so nothing delivers it
  // later.
  EXPECT_EQ(s->ticks, 1);
  EXPECT_GT(s->spawned->GetCurrentAnimatorStateInfo().normalizedTime, 0.f);
}

TEST_F(AnimationTest, CurvesMoveBonesAndCrossFade) {
  SceneObject* o = Instantiate("Prefabs/rigged");
  ASSERT_NE(o, nullptr);
  auto* a = o->GetComponent<Animator>();
  ASSERT_NE(a->runtimeAnimatorController(), nullptr);
  Transform* arm = o->transform().Find("Arm");
  Transform* hand = o->transform().Find("Arm/Hand");

  a->SetTrigger("raise");
  Step(30);  // 0.5 s into the 1 s raise
  EXPECT_NEAR(arm->localPosition().y, 1.f, 1e-3f);
  // Measures the angle between the two rotations, which avoids comparing quaternion components
  // whose signs may differ for the same rotation.
  EXPECT_NEAR(Quaternion::Angle(arm->localRotation(), Quaternion::Euler(45, 0, 0)), 0.f, 0.1f);
  EXPECT_NEAR(hand->localScale().x, 1.5f, 1e-3f);

  auto* system = world->GetSystem<AnimationSystem>();
  ASSERT_NE(system, nullptr);
  system->setCurvesEnabled(false);
  Step(15);
  EXPECT_NEAR(arm->localPosition().y, 1.f, 1e-3f);  // states run on, bones stay
  system->setCurvesEnabled(true);
  // The clip reaches 1 s only if time also ran during the 15 frames with curves off. Otherwise it
  // would stand at 0.75 s, short of the last key.
  Step(15);  // 1 s: the clip holds its last key
  EXPECT_NEAR(arm->localPosition().y, 2.f, 1e-3f);

  a->SetTrigger("rest");  // a 0.5 s fade to the rest pose (y = 0)
  // 15 frames are 0.25 s, half of the fade, so the arm is midway between 2 and 0.
  Step(15);
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_NEAR(arm->localPosition().y, 1.f, 1e-2f);
  // 31 frames in all, one more than the fade needs, so rounding cannot leave it unfinished.
  Step(16);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_NEAR(arm->localPosition().y, 0.f, 1e-4f);
}

// A culled animator skips its curves while nothing draws, yet its pose is exactly the one of an
// animator that was never culled whenever culling ends, across state changes and cross-fades.
TEST_F(AnimationTest, CulledCurvesCatchUpToTheSamePose) {
  SceneObject* seen = Instantiate("Prefabs/rigged");
  SceneObject* parked = Instantiate("Prefabs/rigged");
  ASSERT_TRUE(seen && parked);
  auto* a = seen->GetComponent<Animator>();
  auto* b = parked->GetComponent<Animator>();
  Transform* armA = seen->transform().Find("Arm");
  Transform* armB = parked->transform().Find("Arm");
  auto samePose = [&](const char* when) {
    EXPECT_EQ(armA->localPosition(), armB->localPosition()) << when;
    EXPECT_EQ(armA->localRotation(), armB->localRotation()) << when;
    EXPECT_EQ(armA->Find("Hand")->localScale(), armB->Find("Hand")->localScale()) << when;
  };
  b->setCullCurves(true);
  for (Animator* x : {a, b}) x->SetTrigger("raise");
  Step(20);
  EXPECT_NE(armA->localPosition(), armB->localPosition()) << "the culled pose stayed behind";
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, b->GetCurrentAnimatorStateInfo().normalizedTime);
  b->setCullCurves(false);
  samePose("culling switched off");

  b->setCullCurves(true);
  Step(5);
  for (Animator* x : {a, b}) x->SetTrigger("rest");  // a fade: evaluated even when culled
  Step(10);
  EXPECT_TRUE(b->IsInTransition());
  samePose("during the fade");
  Step(40);
  for (Animator* x : {a, b}) x->Play("Raise", 0.25f);  // a state change while culled and behind
  Step(3);
  b->setCullCurves(false);
  samePose("after a jump while culled");

  b->setCullCurves(true);
  Step(7);
  parked->SetActive(false);  // stopping catches up too
  seen->SetActive(false);
  samePose("stopped");
}

// Where the world is drawn, a culled animator skips its curves only while no camera sees its
// renderers and it is too far from the main camera to cast a shadow into view; once seen, its
// pose is the one it would have had.
TEST_F(AnimationTest, CulledCurvesWhereDrawnWaitUntilSeen) {
  auto* render = world->GetSystem<RenderSystem>();
  ASSERT_NE(render, nullptr);
  render->setSimulateEffects(true);
  SceneObject* camera = world->CreateObject("Camera");
  camera->setTag("MainCamera");
  camera->AddComponent<Camera>();  // at the origin, looking along +z
  SceneObject* seen = Instantiate("Prefabs/rigged");
  SceneObject* parked = Instantiate("Prefabs/rigged");
  ASSERT_TRUE(seen && parked);
  for (SceneObject* o : {seen, parked}) {
    SceneObject* hand = o->transform().Find("Arm/Hand")->gameObject();
    hand->AddComponent<MeshFilter>()->SetMesh("Cube");
    hand->AddComponent<MeshRenderer>();
  }
  auto* a = seen->GetComponent<Animator>();
  auto* b = parked->GetComponent<Animator>();
  Transform* armA = seen->transform().Find("Arm");
  Transform* armB = parked->transform().Find("Arm");
  b->setCullCurves(true);
  const struct {
    const char* where;
    Vector3 position;
    bool evaluated;
  } cases[] = {
      {"behind the camera, far", {0, 0, -200}, false},
      {"in view", {0, 0, 200}, true},
      {"behind the camera, near enough to cast a shadow into view", {0, 0, -20}, true},
      {"far behind again", {0, 0, -200}, false},
  };
  int frames = 0;
  for (const auto& c : cases) {
    parked->transform().setPosition(c.position);
    for (Animator* x : {a, b}) x->Play("Raise");
    Step(frames += 10);  // each case ends further into the clip than the one before
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, b->GetCurrentAnimatorStateInfo().normalizedTime);
    if (c.evaluated) {
      EXPECT_EQ(armA->localPosition(), armB->localPosition()) << c.where;
      EXPECT_EQ(armA->localRotation(), armB->localRotation()) << c.where;
    } else {
      EXPECT_NE(armA->localPosition(), armB->localPosition()) << c.where << ": the pose stayed behind";
      EXPECT_EQ(world->GetSystem<AnimationSystem>()->culledCount(), 1u) << c.where;
    }
  }
  camera->transform().setRotation(Quaternion::Euler({0, 180, 0}));  // turns to face it
  Step();
  EXPECT_EQ(armA->localPosition(), armB->localPosition()) << "caught up in the frame it came into view";
  EXPECT_EQ(armA->localRotation(), armB->localRotation());
}

TEST_F(AnimationTest, ResourcesAreCachedAndUnloadedWhenUnused) {
  auto c1 = AnimatorController::Load("Anim/mech");
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(AnimatorController::Load("Anim/mech"), c1);
  // Weak pointers watch the lifetimes without keeping anything loaded.
  std::weak_ptr<const AnimatorController> weakCtl = c1;
  std::weak_ptr<const AnimationClip> weakClip = c1->states()[0].clip;
  ASSERT_FALSE(weakClip.expired());

  Animator* a = Make("Anim/mech");
  c1.reset();
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(weakCtl.expired());  // the animator holds it
  // The clip stays because the controller's state holds it, and the animator holds the controller.
  EXPECT_FALSE(weakClip.expired());

  a->setRuntimeAnimatorController(nullptr);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "");
  a->SetBool("act_gunshot", true);  // quietly nothing
  Resources::UnloadUnusedAssets();
  EXPECT_TRUE(weakCtl.expired());
  EXPECT_TRUE(weakClip.expired());

  WarningCapture log;
  EXPECT_EQ(AnimatorController::Load("Anim/missing"), nullptr);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(AnimationTest, ValidationAcceptsTheFixturesAndNamesEachFault) {
  namespace fs = std::filesystem;
  std::string root = Resources::Root();
  for (const auto& e : fs::directory_iterator(root + "/Anim"))
    EXPECT_EQ(ValidateResourceFile(e.path().string()), std::vector<std::string>{}) << e.path();

  std::string all;
  // The messages are joined into one string, so each wanted text is found whatever its order or
  // neighbours. All the faults sit in one file, so validation has to go on past the first.
  for (const auto& e : ValidateResourceFile(root + "/Broken/controller.json")) all += e + "\n";
  for (const char* want : {"unknown parameter \"nope\"", "unknown state \"Nowhere\"",
                           "unknown or invalid clip \"Anim/missing\"", "mode \"equals\" does not apply to float",
                           "unknown key \"hasExitTme\"", "needs a condition or an exit time"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " not in:\n" << all;

  all.clear();
  for (const auto& e : ValidateResourceFile(root + "/Broken/clip.json")) all += e + "\n";
  for (const char* want : {"events[0]: time outside the clip", "key times must increase"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " not in:\n" << all;

  // A broken controller does not load.
  WarningCapture log;
  EXPECT_EQ(AnimatorController::Load("Broken/controller"), nullptr);
  EXPECT_FALSE(log.lines.empty());
}

// A pooled copy's controller may be installed while the copy waits inactive (a battle readies its
// bots so at set-up): once handed out, it must run exactly as a copy that installs its controller
// on first use, events, states and pose alike.
TEST_F(AnimationTest, ControllerInstalledWhileInactiveRunsAsOneInstalledOnFirstUse) {
  SceneObject* model = Instantiate("Prefabs/rigged");
  ASSERT_NE(model, nullptr);
  model->SetActive(false);
  SceneObject* lazy = Instantiate(*model);
  SceneObject* ready = Instantiate(*model);
  ASSERT_TRUE(lazy && ready);
  ASSERT_FALSE(ready->activeInHierarchy());
  ASSERT_NE(ready->GetComponent<Animator>()->runtimeAnimatorController(), nullptr);
  auto* lazyEvents = lazy->AddComponent<EventRecorder>();
  auto* readyEvents = ready->AddComponent<EventRecorder>();
  Step(5);  // waiting in the pool: nothing runs
  EXPECT_TRUE(readyEvents->hits.empty());

  auto* a = lazy->GetComponent<Animator>();
  auto* b = ready->GetComponent<Animator>();
  Transform* armA = lazy->transform().Find("Arm");
  Transform* armB = ready->transform().Find("Arm");
  auto same = [&](const char* when) {
    EXPECT_EQ(State(a), State(b)) << when;
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, b->GetCurrentAnimatorStateInfo().normalizedTime) << when;
    EXPECT_EQ(a->IsInTransition(), b->IsInTransition()) << when;
    EXPECT_EQ(armA->localPosition(), armB->localPosition()) << when;
    EXPECT_EQ(armA->localRotation(), armB->localRotation()) << when;
    EXPECT_EQ(armA->Find("Hand")->localScale(), armB->Find("Hand")->localScale()) << when;
    ASSERT_EQ(lazyEvents->hits.size(), readyEvents->hits.size()) << when;
    for (size_t i = 0; i < lazyEvents->hits.size(); ++i) {
      EXPECT_EQ(lazyEvents->hits[i].name, readyEvents->hits[i].name) << when;
      EXPECT_EQ(lazyEvents->hits[i].arg, readyEvents->hits[i].arg) << when;
      EXPECT_EQ(lazyEvents->hits[i].frame, readyEvents->hits[i].frame) << when;
    }
  };
  for (SceneObject* o : {lazy, ready}) o->SetActive(true);
  Step(40);  // the default state's events
  same("default state");
  EXPECT_FALSE(readyEvents->hits.empty());
  for (Animator* x : {a, b}) x->Play("Gun", 0.5f);
  Step(20);
  same("after a jump");
  for (Animator* x : {a, b}) x->SetTrigger("raise");
  Step(30);
  same("raising");
  for (Animator* x : {a, b}) x->SetTrigger("rest");
  Step(10);
  same("during the fade");
}
