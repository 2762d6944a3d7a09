/*
 * Runs the static preference store against a real file in a temporary folder, mostly by setting
 * values, closing and opening the store again, and reading them back. The fixture opens the store
 * before each test and closes it afterwards. Tests that plant their own file either close the
 * store first or reopen it afterwards, because the planted content is read on Open. Damaged files
 * must be moved aside, while a file that cannot be read must stay as it is.
 */
#include "engine/prefs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/file_util.h"
#include "support/temp_dir.h"

using engine::Prefs;

namespace {

class PrefsTest : public testing::Test {
 protected:
  void SetUp() override { Prefs::Open(file); }
  void TearDown() override { Prefs::Close(); }
  void Reopen() {
    Prefs::Close();
    Prefs::Open(file);
  }

  testsupport::TempDir dir;
  // Members are initialised in declaration order, so dir has to stay above this path, which is
  // built from it.
  const std::string file = dir / "prefs.json";
};

}  // namespace

TEST_F(PrefsTest, ValuesSurviveCloseAndOpen) {
  Prefs::SetInt("localIndex", 2);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
  // negating that literal would not give an int expression.
  Prefs::SetInt("negative", -2147483647 - 1);
  Prefs::SetFloat("bgmVol", 0.3f);
  Prefs::SetString("name", "파일럿 \"7\"\n\\end");
  Prefs::SetString("gone", "x");
  Prefs::DeleteKey("gone");
  Reopen();
  EXPECT_EQ(Prefs::GetInt("localIndex"), 2);
  EXPECT_EQ(Prefs::GetInt("negative"), -2147483647 - 1);
  EXPECT_EQ(Prefs::GetFloat("bgmVol"), 0.3f);
  EXPECT_EQ(Prefs::GetString("name"), "파일럿 \"7\"\n\\end");
  EXPECT_FALSE(Prefs::HasKey("gone"));

  Prefs::DeleteAll();
  Reopen();
  EXPECT_FALSE(Prefs::HasKey("localIndex"));
}

std::vector<std::string> KeptAside(const std::string& folder) {
  std::vector<std::string> out;
  // The rfind call with position 0 is a prefix test. Directory order is unspecified, so the paths
  // are sorted before they are returned.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("prefs.json.unreadable", 0) == 0) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideUnderANameOfItsOwnAndTheStoreStartsEmpty) {
  const std::vector<std::string> bad = {"{\"localIndex\": 1", "[1, 2]", "", "\"text\"", "\x01\x02garbage"};
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "content '" << bad[i] << "'");
    Prefs::Close();
    { std::ofstream(file, std::ios::binary) << bad[i]; }
    Prefs::Open(file);
    EXPECT_FALSE(Prefs::HasKey("localIndex"));
    // Every bad file so far is still there, each under its own name (same second included).
    std::vector<std::string> kept = KeptAside(dir.path());
    // Each round adds exactly one kept file. The valid file written at the end of a round is
    // replaced by the next bad content and must not be counted.
    ASSERT_EQ(kept.size(), i + 1);
    std::vector<std::string> contents;
    for (const std::string& k : kept) contents.push_back(engine::ReadFile(k).value_or("<unreadable>"));
    EXPECT_NE(std::find(contents.begin(), contents.end(), bad[i]), contents.end());
    // The store works on: the next value gives a fresh, valid file.
    Prefs::SetInt("seVol", 5);
    Reopen();
    EXPECT_EQ(Prefs::GetInt("seVol"), 5);
  }
}

TEST_F(PrefsTest, AFolderInThePlaceOfTheFileIsKeptAside) {
  Prefs::Close();
  std::filesystem::create_directory(file);
  Prefs::Open(file);
  ASSERT_EQ(KeptAside(dir.path()).size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(KeptAside(dir.path())[0]));
  Prefs::SetInt("seVol", 2);
  Reopen();
  EXPECT_EQ(Prefs::GetInt("seVol"), 2);
}

// The child reports through its exit code because failed expectations in a forked process would
// not reach the parent. It leaves by _exit, so the fixture's TearDown and the rest of the test run
// do not happen twice.
TEST_F(PrefsTest, AFileThatCannotBeOpenedIsLeftAloneAndTheDefaultsServe) {
  Prefs::Close();
  const std::string content = R"({"localIndex": 2, "seVol": 0.25})";
  { std::ofstream(file) << content; }
  // Root reads any file, so the check runs in a child that gives up root first.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group is changed before the user, since a process that has given up root may no longer
    // change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    std::ifstream probe(file);
    if (probe.good()) ::_exit(11);  // still readable: nothing to test here
    Prefs::Open(file);
    if (Prefs::HasKey("localIndex") || Prefs::IsWritable()) ::_exit(12);
    Prefs::SetInt("localIndex", 1);  // must not replace the player's file
    if (Prefs::Save()) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "the file stays readable for the child";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 cannot drop root, 12 not left alone, 13 written over";
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  EXPECT_EQ(engine::ReadFile(file), content);
  EXPECT_TRUE(KeptAside(dir.path()).empty());
  // Leaves the store open again, the state in which TearDown expects to close it.
  Prefs::Open(file);
}

TEST_F(PrefsTest, OutOfRangeValuesFallBackOneByOne) {
  { std::ofstream(file) << R"({"localIndex": 99, "bgmVol": 0.5, "seVol": 7, "other": "kept"})"; }
  // The file was planted while the store was open, so this relies on Close not writing when
  // nothing has been set.
  Reopen();
  EXPECT_EQ(Prefs::GetIntInRange("localIndex", 0, 3, 1), 1);
  EXPECT_EQ(Prefs::GetFloatInRange("bgmVol", 0.f, 1.f, 1.f), 0.5f);
  EXPECT_EQ(Prefs::GetFloatInRange("seVol", 0.f, 1.f, 1.f), 1.f);
  EXPECT_EQ(Prefs::GetString("other"), "kept");
  Prefs::SetInt("localIndex", -1);
  EXPECT_EQ(Prefs::GetIntInRange("localIndex", 0, 3, 2), 2);
}

TEST_F(PrefsTest, TypeMismatchReturnsTheDefault) {
  { std::ofstream(file) << R"({"s": "abc", "f": 2.5, "i": 3, "big": 9999999999, "n": null, "o": {"a": 1}})"; }
  Reopen();
  struct Case {
    const char* key;
    // Each flag says whether that getter must hand back the default passed to it. For instance
    // 9999999999 is too large for a 32-bit int, so GetInt falls back, while GetFloat can still
    // return it.
    bool intDefault, floatDefault, stringDefault;
  } cases[] = {
      {"s", true, true, false},    {"f", true, false, true},    {"i", false, false, true}, {"big", true, false, true},
      {"n", true, true, true},     {"o", true, true, true},     {"missing", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The defaults passed here occur nowhere in the file, so getting one back proves that the
    // stored value was not used.
    EXPECT_EQ(Prefs::GetInt(c.key, -7) == -7, c.intDefault);
    EXPECT_EQ(Prefs::GetFloat(c.key, -7.5f) == -7.5f, c.floatDefault);
    EXPECT_EQ(Prefs::GetString(c.key, "dflt") == "dflt", c.stringDefault);
  }
  EXPECT_EQ(Prefs::GetInt("i"), 3);
  EXPECT_EQ(Prefs::GetFloat("f"), 2.5f);
  EXPECT_EQ(Prefs::GetString("s"), "abc");
}
