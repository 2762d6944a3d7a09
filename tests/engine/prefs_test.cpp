/*
 * Saves values through the static Prefs interface, closes and reopens the store on the same file
 * in a temporary directory, and checks what comes back. The fixture opens the store before a test
 * and closes it afterwards; a test that writes the file itself must reopen the store to have the
 * content read. Covered are round trips, malformed files and reads with the wrong type.
 */
#include "engine/prefs.h"

#include <gtest/gtest.h>

#include <fstream>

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
  // Must follow dir, since members are initialised in declaration order and the path is built from
  // it.
  const std::string file = dir / "prefs.json";
};

}  // namespace

TEST_F(PrefsTest, ValuesSurviveCloseAndOpen) {
  Prefs::SetInt("localIndex", 2);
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

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
  for (const std::string bad : {"{\"localIndex\": 1", "[1, 2]", "", "\"text\"", "\x01\x02garbage"}) {
    SCOPED_TRACE(testing::Message() << "content '" << bad << "'");
    Prefs::Close();
    // Drops the copy left by the previous round, so the comparison below can't pass on an old
    // file.
    std::remove((file + ".unreadable").c_str());
    { std::ofstream(file, std::ios::binary) << bad; }
    Prefs::Open(file);
    EXPECT_FALSE(Prefs::HasKey("localIndex"));
    EXPECT_EQ(engine::ReadFile(file + ".unreadable"), bad);
    // The store works on: the next value gives a fresh, valid file.
    Prefs::SetInt("seVol", 5);
    Reopen();
    EXPECT_EQ(Prefs::GetInt("seVol"), 5);
  }
}

TEST_F(PrefsTest, TypeMismatchReturnsTheDefault) {
  { std::ofstream(file) << R"({"s": "abc", "f": 2.5, "i": 3, "big": 9999999999, "n": null, "o": {"a": 1}})"; }
  Reopen();
  struct Case {
    const char* key;
    // True where the getter must give back the fallback: 9999999999 is too big for an int yet
    // readable as a float, and 3 reads as both.
    bool intDefault, floatDefault, stringDefault;
  } cases[] = {
      {"s", true, true, false},    {"f", true, false, true},    {"i", false, false, true}, {"big", true, false, true},
      {"n", true, true, true},     {"o", true, true, true},     {"missing", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Prefs::GetInt(c.key, -7) == -7, c.intDefault);
    EXPECT_EQ(Prefs::GetFloat(c.key, -7.5f) == -7.5f, c.floatDefault);
    EXPECT_EQ(Prefs::GetString(c.key, "dflt") == "dflt", c.stringDefault);
  }
  EXPECT_EQ(Prefs::GetInt("i"), 3);
  EXPECT_EQ(Prefs::GetFloat("f"), 2.5f);
  EXPECT_EQ(Prefs::GetString("s"), "abc");
}
