// A damaged template or scene file is reported at load with the file and what is wrong, and the
// load gives none (or an object without the broken part); it never throws, crashes or hangs.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/object_template.h"
#include "engine/resources.h"
#include "engine/type_registry.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"

using namespace engine;

namespace {

// Target for numbers read from JSON. Both fields start at 0, the value they keep when a number is
// refused, and the 8-bit one can be overflowed by a number that still fits an int.
class FaultCounter : public Component {
 public:
  int count = 0;
  uint8_t small = 0;
};

}  // namespace

// The names given here are those a template file uses and those an error prints, as in
// "FaultCounter.count".
ENGINE_REGISTER_COMPONENT(FaultCounter) { t.Field("count", &FaultCounter::count).Field("small", &FaultCounter::small); }

namespace {

class TemplateFaultTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    oldRoot = Resources::Root();
    Resources::SetRoot(dir.path().string());
    std::filesystem::create_directories(dir.path() / "Prefabs");
    std::filesystem::create_directories(dir.path() / "Scenes");
    // SetLogSink hands back the sink it replaces. The new one holds this, so TearDown must put the
    // old one back before the fixture goes away.
    oldSink = SetLogSink([this](LogLevel, std::string_view text) { log += std::string(text) + "\n"; });
  }
  void TearDown() override {
    SetLogSink(oldSink);
    Resources::SetRoot(oldRoot);
    WorldTest::TearDown();
  }
  // Binary mode keeps the damaged bytes as given, line ends included. The stream closes on return,
  // so a load right after sees the whole file.
  void Write(const std::string& resource, const std::string& bytes) {
    std::ofstream out(dir / (resource + ".json"), std::ios::binary);
    out << bytes;
  }

  testsupport::TempDir dir;
  std::string oldRoot;
  LogSink oldSink;
  std::string log;
};

TEST_F(TemplateFaultTest, UnreadableTemplatesAreRefusedNamingTheFileAndTheFault) {
  // The binary case passes its length, 10, because the text holds a zero byte: built from the bare
  // literal, the string would end after two bytes.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"truncated", R"({"kind": "template", "root": {"name": "a")", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"binary", std::string("\xff\xfe\0garbage", 10), "not valid JSON"},
      {"huge_number", R"({"kind": "template", "root": {"position": [1e999, 0, 0]}})", "not valid JSON"},
      {"array", "[1, 2]", "not a JSON object"},
      {"no_root", R"({"kind": "template"})", "needs a \"root\""},
      {"scene_kind", R"({"kind": "scene", "root": {}})", "\"kind\" is not \"template\""},
      // A "kind" that is not a string once escaped the loader as an exception.
      {"kind_number", R"({"kind": 5, "root": {}})", "\"kind\" is not \"template\""},
      {"kind_array", R"({"kind": ["template"], "root": {}})", "\"kind\" is not \"template\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, or a reason logged by an earlier one, such as "not valid JSON", would
    // satisfy the search below.
    log.clear();
    Write(std::string("Prefabs/") + c.name, c.bytes);
    EXPECT_EQ(Instantiate(std::string("Prefabs/") + c.name), nullptr);
    EXPECT_NE(log.find(std::string(c.name) + ".json"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    const auto errors = ValidateResourceFile((dir.path() / "Prefabs" / (std::string(c.name) + ".json")).string());
    ASSERT_FALSE(errors.empty());
  }
  // No refused template may leave a half-built object in the world.
  EXPECT_TRUE(world->roots().empty());
}

TEST_F(TemplateFaultTest, BrokenScenesAreRefusedWithTheReason) {
  Write("Scenes/NoObjects", R"({"kind": "scene", "objects": 5})");
  Write("Scenes/KindNumber", R"({"kind": 1, "objects": []})");
  Write("Scenes/Cut", R"({"kind": "scene", "objects": [{"name": )");
  // Scenes are asked for by bare name, while the file lies under Scenes and the log names it with
  // its extension.
  EXPECT_EQ(SceneAsset::Load("NoObjects"), nullptr);
  EXPECT_NE(log.find("needs an \"objects\" array"), std::string::npos) << log;
  EXPECT_EQ(SceneAsset::Load("KindNumber"), nullptr);
  EXPECT_NE(log.find("KindNumber.json: \"kind\" is not \"scene\""), std::string::npos) << log;
  EXPECT_EQ(SceneAsset::Load("Cut"), nullptr);
  EXPECT_NE(log.find("Cut.json: not valid JSON"), std::string::npos) << log;
  EXPECT_FALSE(ValidateResourceFile((dir.path() / "Scenes" / "KindNumber.json").string()).empty());
}

// A template that includes itself twice per level was built 2^64 times over (found by
// fuzz_template as a time-out); directly or through another template it is now one error.
TEST_F(TemplateFaultTest, TemplatesThatIncludeThemselvesAreReportedAtOnce) {
  Write("Prefabs/Self", R"({"kind": "template", "root": {"name": "Self", "children": [
      {"template": "Prefabs/Self"}, {"template": "Prefabs/Self"}, {"name": "Kept"}]}})");
  // The loop closes one step further on: Ping includes Pong, which includes Ping again, and the
  // error names the template that came round, here Ping since the build began there.
  Write("Prefabs/Ping", R"({"kind": "template", "root": {"name": "Ping", "children": [
      {"template": "Prefabs/Pong"}, {"template": "Prefabs/Pong"}]}})");
  Write("Prefabs/Pong", R"({"kind": "template", "root": {"name": "Pong", "children": [
      {"template": "Prefabs/Ping"}, {"template": "Prefabs/Ping"}]}})");
  // The limit covers both builds and the validation. With two references per level, even 30 levels
  // would mean about a billion objects, so a loop that is followed cannot pass.
  const auto start = std::chrono::steady_clock::now();

  SceneObject* self = Instantiate("Prefabs/Self");
  ASSERT_NE(self, nullptr);
  ASSERT_EQ(self->transform().childCount(), 1) << "only the child that is not the loop";
  EXPECT_NE(log.find("template \"Prefabs/Self\" includes itself"), std::string::npos) << log;

  SceneObject* ping = Instantiate("Prefabs/Ping");
  ASSERT_NE(ping, nullptr);
  EXPECT_NE(log.find("template \"Prefabs/Ping\" includes itself"), std::string::npos) << log;
  EXPECT_FALSE(ValidateResourceFile((dir.path() / "Prefabs" / "Pong.json").string()).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // The same template twice side by side is no loop.
  Write("Prefabs/Twice", R"({"kind": "template", "root": {"children": [
      {"template": "Prefabs/Leaf"}, {"template": "Prefabs/Leaf"}]}})");
  Write("Prefabs/Leaf", R"({"kind": "template", "root": {"name": "Leaf"}})");
  // The loop errors above are still in the log and would fail the check for an empty one.
  log.clear();
  SceneObject* twice = Instantiate("Prefabs/Twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->transform().childCount(), 2);
  EXPECT_EQ(log, "");
}

// Each number is chosen by what wrapping would give: layer 4294967297 cut to 32 bits would become
// 1 and 300 in eight bits would become 44, both unlike the expected 0. 4294967296 would wrap to 0,
// which equals the default, so for count the logged error is the real proof.
TEST_F(TemplateFaultTest, NumbersOutOfRangeAreReportedNotWrappedRound) {
  Write("Prefabs/Wide", R"({"kind": "template", "root": {"layer": 4294967297, "components": [
      {"type": "FaultCounter", "count": 4294967296, "small": 300}]}})");
  SceneObject* o = Instantiate("Prefabs/Wide");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->layer(), 0);
  EXPECT_EQ(o->GetComponent<FaultCounter>()->count, 0);
  EXPECT_EQ(o->GetComponent<FaultCounter>()->small, 0);
  EXPECT_NE(log.find("unknown layer 4294967297"), std::string::npos) << log;
  EXPECT_NE(log.find("FaultCounter.count: integer out of range"), std::string::npos) << log;
  EXPECT_NE(log.find("FaultCounter.small: integer out of range"), std::string::npos) << log;
}

}  // namespace
