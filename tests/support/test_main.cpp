#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No test may touch the real user's folders or open a browser. The fallback folders are this
  // process's own: test binaries run side by side, and a save file shared in /tmp would be
  // written by several at once.
  std::string folder = (std::filesystem::temp_directory_path() / "steelrank-tests-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  auto platform = std::make_unique<engine::FakePlatform>();
  platform->dataPath = folder + "/data";
  platform->configPath = folder + "/config";
  std::filesystem::create_directories(platform->dataPath);
  std::filesystem::create_directories(platform->configPath);
  engine::Platform::Install(std::move(platform));
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return result;
}
