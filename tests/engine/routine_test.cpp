/*
 * Checks on which frame a routine runs, waits and stops. A test starts coroutines on a Host
 * component, moves the world on with Step and reads the counters, flags or logs they write through
 * pointers to its locals. The cases go from plain frame waits through time, condition and nested
 * waits to stopping by handle, deactivation or destruction.
 */
#include <vector>

#include "engine/object.h"
#include "engine/time.h"
#include "engine/world.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

class Host : public Component {};

// Counts before each wait, so the start itself gives 1 and each frame adds one more. The extra 100
// marks a run to the end: with 3 frames the values are 1, 2, 3 and then 103.
Routine CountFrames(int* counter, int frames) {
  for (int i = 0; i < frames; ++i) {
    ++*counter;
    co_await NextFrame();
  }
  *counter += 100;
}

Routine WaitGame(float s, bool* done) {
  co_await WaitForSeconds(s);
  *done = true;
}

Routine WaitReal(float s, bool* done) {
  co_await WaitForSecondsRealtime(s);
  *done = true;
}

Routine Inner(std::vector<int>* log) {
  log->push_back(2);
  co_await NextFrame();
  log->push_back(3);
}

Routine Outer(std::vector<int>* log) {
  log->push_back(1);
  co_await Inner(log);
  log->push_back(4);
  co_await NextFrame();
  log->push_back(5);
}

class RoutineTest : public WorldTest {
 protected:
  Host* MakeHost() { return world->CreateObject("host")->AddComponent<Host>(); }
};

}  // namespace

TEST_F(RoutineTest, RunsAtOnceUntilFirstWaitThenOncePerFrame) {
  Host* h = MakeHost();
  int n = 0;
  h->StartRoutine(CountFrames(&n, 3));
  EXPECT_EQ(n, 1);
  Step();
  EXPECT_EQ(n, 2);
  Step(2);
  EXPECT_EQ(n, 103);
  EXPECT_EQ(world->routineCount(), 0u);
}

TEST_F(RoutineTest, GameTimeWaitPausesWithTimeScaleRealTimeDoesNot) {
  Host* h = MakeHost();
  bool game = false, real = false;
  h->StartRoutine(WaitGame(0.5f, &game));
  h->StartRoutine(WaitReal(0.5f, &real));
  Time::setTimeScale(0.f);
  Step(40);  // 0.67 s of real time
  EXPECT_FALSE(game);
  EXPECT_TRUE(real);
  Time::setTimeScale(2.f);
  Step(14);  // 0.47 s of game time
  EXPECT_FALSE(game);
  // 14 steps at double speed give 14 / 60 * 2 = 0.47 s, and 16 give 0.53 s. Step 15 would land on
  // 0.5 s, where float rounding decides, so the test passes over it.
  Step(2);
  EXPECT_TRUE(game);
}

TEST_F(RoutineTest, ConditionWaitResumesTheFrameAfterItHolds) {
  Host* h = MakeHost();
  bool flag = false, done = false;
  // The pointers come in as parameters because a coroutine copies those into its frame; captures
  // would stay in the lambda, a temporary gone once this statement ends.
  h->StartRoutine([](bool* f, bool* d) -> Routine {
    co_await WaitUntil([f] { return *f; });
    *d = true;
  }(&flag, &done));
  Step(3);
  EXPECT_FALSE(done);
  flag = true;
  Step();
  EXPECT_TRUE(done);
}

TEST_F(RoutineTest, NestedRoutineRunsInsideItsCaller) {
  Host* h = MakeHost();
  std::vector<int> log;
  h->StartRoutine(Outer(&log));
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  Step();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
  Step();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(RoutineTest, StopOneLeavesTheOthers) {
  Host* h = MakeHost();
  int a = 0, b = 0;
  RoutineHandle ha = h->StartRoutine(CountFrames(&a, 10));
  h->StartRoutine(CountFrames(&b, 10));
  h->StopRoutine(ha);
  Step(3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
}

TEST_F(RoutineTest, DeactivateAndDestroyStopEveryRoutineOfTheHost) {
  Host* h = MakeHost();
  int n = 0;
  h->StartRoutine(CountFrames(&n, 10));
  h->StartRoutine(CountFrames(&n, 10));  // two copies of one routine
  h->gameObject()->SetActive(false);
  Step(3);
  EXPECT_EQ(n, 2);
  h->gameObject()->SetActive(true);
  Step(3);
  EXPECT_EQ(n, 2) << "a stopped routine does not come back";

  Host* h2 = MakeHost();
  int m = 0;
  h2->StartRoutine(CountFrames(&m, 10));
  Destroy(h2->gameObject());
  Step(3);
  EXPECT_EQ(m, 2) << "the object lives, and its routine runs, until the end of the frame";
  EXPECT_EQ(world->routineCount(), 0u);
}

TEST_F(RoutineTest, RoutineCanDeactivateItsOwnHost) {
  Host* h = MakeHost();
  bool after = false;
  h->StartRoutine([](Host* host, bool* a) -> Routine {
    co_await NextFrame();
    // The stop comes while this routine is itself running, so the body carries on to its next wait
    // and is not resumed after it.
    host->gameObject()->SetActive(false);  // returning to a pool this way is common
    co_await NextFrame();
    *a = true;
  }(h, &after));
  Step(3);
  EXPECT_FALSE(after);
  EXPECT_FALSE(h->gameObject()->activeSelf());
  EXPECT_EQ(world->routineCount(), 0u);
}

TEST_F(RoutineTest, InactiveHostRefusesToStart) {
  Host* h = MakeHost();
  h->gameObject()->SetActive(false);
  int n = 0;
  // The coroutine is created before StartRoutine can refuse it, so n staying 0 also shows that
  // creating one runs none of its body.
  RoutineHandle handle = h->StartRoutine(CountFrames(&n, 2));
  EXPECT_FALSE(handle);
  EXPECT_EQ(n, 0);
}
