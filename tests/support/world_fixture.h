#pragma once
// A fresh headless world per test: fixed step, fixed seed, clean clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/animation.h"
#include "engine/material.h"
#include "engine/mesh.h"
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
    ClearResourceCaches();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    ClearResourceCaches();
  }
  // Caches are keyed by resource path, and tests point the resource root at their own fixtures:
  // what one test loaded must not stand in for another's file of the same path.
  static void ClearResourceCaches() {
    engine::ObjectTemplate::ClearCache();
    engine::AnimatorController::ClearCache();
    engine::AnimationClip::ClearCache();
    engine::Material::ClearCache();
    engine::Mesh::ClearCache();
    engine::Resources::UnloadUnusedAssets();
  }
  void Step(int frames = 1, float dt = 1.f / 60.f) {
    for (int i = 0; i < frames; ++i) world->Step(dt);
  }
  // Frames until `done` holds (true) or `limit` of real time is up (false): what travels over a
  // socket takes real time, however fast the frames go.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::unique_ptr<engine::World> world;
};
