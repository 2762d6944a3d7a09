/*
 * Checks how a resource path written without its extension becomes a file under the resource root.
 * For each test the fixture builds a small tree in a temporary directory, saves the current root
 * and points Resources at the "root" folder; the root is static state, so TearDown puts it back.
 * The tests then compare what LoadText and Locate return, with nullopt standing for a path that
 * was not found or was refused.
 */
#include "engine/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

using engine::Resources;
namespace fs = std::filesystem;

namespace {

class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    // secret.json lies both beside the root and inside Templates, so "../secret" and
    // "Templates/../Templates/secret" would each reach a real file if ".." were followed: a
    // nullopt there means a refusal, not a missing file.
    for (auto [path, content] : std::initializer_list<std::pair<const char*, const char*>>{
             {"root/Templates/zv_table.json", "{\"a\": 1}"},
             {"root/Text/readme.txt", "plain"},
             {"root/Both/same.json", "json wins"},
             {"root/Both/same.txt", "txt loses"},
             {"root/Sound/SE/se_click_00.wav", "RIFF"},
             {"root/Dots/..x.json", "a name, not a step up"},
             {"secret.json", "outside the root"},
             {"root/Templates/secret.json", "inside"},
         }) {
      fs::create_directories(fs::path(dir / path).parent_path());
      std::ofstream(dir / path) << content;
    }
    m_oldRoot = Resources::Root();
    Resources::SetRoot(dir / "root");
  }
  void TearDown() override { Resources::SetRoot(m_oldRoot); }

  testsupport::TempDir dir;

 private:
  std::string m_oldRoot;
};

}  // namespace

TEST_F(ResourcesTest, LoadsTextByPathWithoutExtension) {
  struct Case {
    const char* path;
    std::optional<std::string> expected;
  } cases[] = {
      {"Templates/zv_table", "{\"a\": 1}"},
      {"Text/readme", "plain"},
      {"Both/same", "json wins"},
      {"Dots/..x", "a name, not a step up"},
      {"Templates/missing", std::nullopt},
      {"Sound/SE/se_click_00", std::nullopt},  // not a text asset
      {"Templates/zv_table.json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Resources::LoadText(c.path), c.expected);
  }
  EXPECT_EQ(Resources::Root(), dir / "root");
}

TEST_F(ResourcesTest, LocateTriesTheExtensionsInOrder) {
  const std::string root = dir / "root";
  EXPECT_EQ(Resources::Locate("Sound/SE/se_click_00", {".ogg", ".wav"}), root + "/Sound/SE/se_click_00.wav");
  // The caller's order decides: .txt comes first here, while LoadText takes the .json of the same
  // pair.
  EXPECT_EQ(Resources::Locate("Both/same", {".txt", ".json"}), root + "/Both/same.txt");
  EXPECT_EQ(Resources::Locate("Both/same", {".ogg"}), std::nullopt);
}

TEST_F(ResourcesTest, RefusesPathsThatLeaveTheRoot) {
  const std::string absolute = (dir.path() / "secret").string();
  for (const std::string& path : {std::string("../secret"), std::string("Templates/../../secret"),
                                 std::string("Templates/.."), std::string(".."), std::string("Templates/../Templates/secret"),
                                 absolute, std::string("/Templates/secret"), std::string("")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Resources::LoadText(path), std::nullopt);
    EXPECT_EQ(Resources::Locate(path, {".json"}), std::nullopt);
  }
}
