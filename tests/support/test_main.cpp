#include <gtest/gtest.h>

#include "engine/platform.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No test may touch the real user's folders or open a browser.
  engine::Platform::Install(std::make_unique<engine::FakePlatform>());
  return RUN_ALL_TESTS();
}
