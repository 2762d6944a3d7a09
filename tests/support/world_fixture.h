#pragma once
// A fresh headless world per test: fixed step, fixed seed, clean clock.
#include <gtest/gtest.h>

#include <memory>

#include "engine/object_template.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/world.h"

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Reset();
    engine::Random::InitState(1234);
    engine::ObjectTemplate::ClearCache();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    engine::ObjectTemplate::ClearCache();
    // Assets are cached by resource path: one loaded under a test's own resource folder must not
    // be handed to the next test, which may read the game's file of the same path.
    engine::Resources::UnloadUnusedAssets();
  }
  void Step(int frames = 1, float dt = 1.f / 60.f) {
    for (int i = 0; i < frames; ++i) world->Step(dt);
  }
  std::unique_ptr<engine::World> world;
};
