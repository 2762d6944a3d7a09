/*
 * Exercises the template tables: country codes, item rows and localized texts, parsed from JSON
 * and queried through the TemplateManager singleton. Some tests write the tables as resource files
 * and call LoadTemplates, while others pass JSON text straight to one table's loader. The
 * singleton, Prefs, the resource root, the log sink and the fake platform's language are shared by
 * the process, so the fixture sets them up and restores them around each test. Language tests
 * depend on order: preferences and device language must be in place before a reset instance loads.
 */
#include "data/template_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// JP appears twice on purpose: the lookup must give JPN, the later value.
constexpr const char* kCountries = R"json({"countryCodeList": [
  {"key": "KR", "value": "KOR"}, {"key": "US", "value": "USA"},
  {"key": "JP", "value": "XXX"}, {"key": "JP", "value": "JPN"}
]})json";

// In this raw string, \\n is a JSON-escaped backslash followed by n, which the loader turns into a
// line break. Row 4 holds \\t, which stays as two characters, and \n, which the JSON parser itself
// makes a real break. Rows 2 to 4 leave out keys or set them to null or empty, to tell a missing
// text from an empty one.
constexpr const char* kTexts = R"json({"localStringList": [
  {"index": 1, "ko": "하나", "en": "one", "jp": "いち", "ch": "一"},
  {"index": 2, "ko": "첫째 줄\\n둘째 줄", "en": "a\\nb\\n", "ch": null},
  {"index": 3, "ko": "삼", "en": null, "jp": "", "unknownKey": 5},
  {"index": 4, "en": "tab\\t and a real\nbreak"}
]})json";

// Five rows but four distinct indexes, since 10 comes twice with different fields set.
constexpr const char* kItems = R"json({"itemParamList": [
  {"index": 10, "name": "A", "durability": 5, "weight": 1},
  {"index": 20, "name": "B"},
  {"index": 10, "name": "C", "weight": 9},
  {"index": 30, "name": "D"},
  {"index": 40}
]})json";

// Gives each test a new singleton, its own preferences file and a silent log, then puts the
// process-wide state back.
class TemplateManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    m_savedLanguage = fake().language;
    m_oldRoot = engine::Resources::Root();
    // The returned sink is kept so that TearDown can reinstall it.
    m_oldSink = engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    engine::Prefs::Open(dir / "prefs.json");
    TemplateManager::ResetInstance();
  }
  void TearDown() override {
    TemplateManager::ResetInstance();
    engine::Prefs::Close();
    engine::Resources::SetRoot(m_oldRoot);
    engine::SetLogSink(m_oldSink);
    fake().language = m_savedLanguage;
  }

  // The downcast holds only while the installed platform is a FakePlatform, which the test program
  // must ensure.
  static engine::FakePlatform& fake() { return static_cast<engine::FakePlatform&>(engine::Platform::Get()); }
  static TemplateManager& tm() { return TemplateManager::instance(); }

  // The three tables as resources under a fresh root.
  void WriteResources() {
    // The folders must exist first, because ofstream does not create them. Each stream is a
    // temporary that closes at the end of its statement, so the files are complete before the root
    // is switched.
    fs::create_directories(dir.path() / "res/Templates");
    std::ofstream(dir / "res/Templates/zv_countryCodeList.json") << kCountries;
    std::ofstream(dir / "res/Templates/zv_itemParamList.json") << kItems;
    std::ofstream(dir / "res/Templates/zv_localStringList.json") << kTexts;
    engine::Resources::SetRoot(dir / "res");
  }

  // A member outlives TearDown, so preferences are closed and the old root is back before this
  // object is destroyed.
  testsupport::TempDir dir;

 private:
  engine::SystemLanguage m_savedLanguage{};
  std::string m_oldRoot;
  engine::LogSink m_oldSink;
};

}  // namespace

TEST_F(TemplateManagerTest, FirstStartLanguageComesFromTheDeviceAndAStoredChoiceWins) {
  using engine::SystemLanguage;
  WriteResources();
  struct Case {
    SystemLanguage system;
    // With nullopt the key is left out of the file. Holding JSON instead of an int lets a case
    // store a string.
    std::optional<nlohmann::json> stored;
    int expected;
  } cases[] = {
      {SystemLanguage::Korean, std::nullopt, 0},  {SystemLanguage::English, std::nullopt, 1},
      {SystemLanguage::Japanese, std::nullopt, 1}, {SystemLanguage::Chinese, std::nullopt, 1},
      {SystemLanguage::Unknown, std::nullopt, 1},  {SystemLanguage::Korean, 1, 1},
      {SystemLanguage::English, 0, 0},             {SystemLanguage::Other, 3, 3},
      // A stored value that is not a number is no choice at all.
      {SystemLanguage::English, "0", 1},           {SystemLanguage::Korean, "1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "system " << static_cast<int>(c.system) << " stored "
                                    << (c.stored ? c.stored->dump() : "nothing"));
    // Preferences are closed before the file is replaced and opened again afterwards, so each case
    // starts from exactly what was written here.
    engine::Prefs::Close();
    {
      nlohmann::json prefs = nlohmann::json::object();
      if (c.stored) prefs["localIndex"] = *c.stored;
      std::ofstream(dir / "prefs.json") << prefs.dump();
    }
    engine::Prefs::Open(dir / "prefs.json");
    // Without the reset, the language chosen in the previous case could carry over into this one.
    TemplateManager::ResetInstance();
    fake().language = c.system;
    ASSERT_TRUE(tm().LoadTemplates()) << tm().lastError();
    EXPECT_EQ(tm().GetLocalIndex(), c.expected);
  }
}

TEST_F(TemplateManagerTest, SetLocalIndexSwitchesTextsAndPersists) {
  WriteResources();
  fake().language = engine::SystemLanguage::Korean;
  ASSERT_TRUE(tm().LoadTemplates());
  EXPECT_EQ(tm().GetText(1), "하나");
  tm().SetLocalIndex(2);
  EXPECT_EQ(tm().GetText(1), "いち");

  // Reopening the file shows that the choice reached the disk and not just memory.
  engine::Prefs::Close();
  engine::Prefs::Open(dir / "prefs.json");
  // The default of -1 is no valid choice, so a missing key cannot pass for a stored one.
  EXPECT_EQ(engine::Prefs::GetInt("localIndex", -1), 2);
  TemplateManager::ResetInstance();
  ASSERT_TRUE(tm().LoadTemplates());
  // The device is still Korean, which alone would give 0, so 2 can only come from the stored
  // choice.
  EXPECT_EQ(tm().GetLocalIndex(), 2);
}

TEST_F(TemplateManagerTest, LoadTemplatesReadsTheThreeResourcesAndLogsTheirTimes) {
  WriteResources();
  std::vector<std::string> lines;
  // The sink captures the local vector by reference and copies each line, since a string_view need
  // not outlive the call.
  auto old = engine::SetLogSink([&](engine::LogLevel, std::string_view t) { lines.emplace_back(t); });
  const bool ok = tm().LoadTemplates();
  // The fixture's sink goes back before the ASSERT, which returns from the test on failure and
  // would otherwise leave a sink pointing at a destroyed vector.
  engine::SetLogSink(old);
  ASSERT_TRUE(ok) << tm().lastError();
  EXPECT_EQ(tm().GetCountryCode3("us"), "USA");
  EXPECT_NE(tm().FindItemParamTemplate(30), nullptr);
  EXPECT_EQ(tm().localStringRows().size(), 4u);

  // rfind with position 0 can match only at the start, so this tests for a prefix; the times that
  // follow vary and are not compared.
  auto logged = [&](const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  for (const char* tag : {"[TemplateManager::LoadCountryCodeTemplate]", "[TemplateManager::LoadItemParamTemplate]",
                          "[TemplateManager::LoadLocalStringTemplate]", "text template loading time : ",
                          "item param template loading time : "}) {
    EXPECT_TRUE(logged(tag)) << tag;
  }

  // One absent table is enough to fail the whole load, and the error must name the resource. The
  // reset drops the rows of the earlier successful load.
  fs::remove(dir / "res/Templates/zv_itemParamList.json");
  TemplateManager::ResetInstance();
  EXPECT_FALSE(tm().LoadTemplates());
  EXPECT_NE(tm().lastError().find("Templates/zv_itemParamList"), std::string::npos) << tm().lastError();
}

// A text is found by row index and language column. A missing row, a missing or null column, or a
// language out of range gives "error:" plus the requested index, so row 2 in language 3 reads
// "error:2".
TEST_F(TemplateManagerTest, GetTextPicksTheColumnAndFallsBackToErrorIndex) {
  ASSERT_TRUE(tm().LoadLocalStringText(kTexts, "Templates/zv_localStringList").ok);
  struct Case {
    int index, localIndex;
    std::string expected;
  } cases[] = {
      {1, 0, "하나"},
      {1, 1, "one"},
      {1, 2, "いち"},
      {1, 3, "一"},
      {2, 0, "첫째 줄\n둘째 줄"},  // backslash-n becomes a line break
      {2, 1, "a\nb\n"},
      {4, 1, "tab\\t and a real\nbreak"},
      {3, 2, ""},  // present but empty is still a text
      {2, 2, "error:2"},  // key missing
      {2, 3, "error:2"},  // null
      {3, 1, "error:3"},
      {99, 0, "error:99"},
      {0, 1, "error:0"},
      {-5, 1, "error:-5"},
      {1, 4, "error:1"},  // max is no language
      {1, -1, "error:1"},
      {1, 100, "error:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " language " << c.localIndex);
    // Assigning the field directly allows values that are no language, such as -1 and 100, and
    // stores no preference.
    tm().localIndex = static_cast<LocalIndex>(c.localIndex);
    // The second argument must not affect the result, even when the text is missing.
    EXPECT_EQ(tm().GetText(c.index, "설명"), c.expected);
    EXPECT_EQ(tm().GetText(c.index), c.expected);
  }
}

TEST_F(TemplateManagerTest, GetCountryCode3IgnoresCaseAndFallsBackToUNI) {
  // With no table loaded, the lookup falls back instead of failing.
  EXPECT_EQ(tm().GetCountryCode3("KR"), "UNI");
  ASSERT_TRUE(tm().LoadCountryCodeText(kCountries, "Templates/zv_countryCodeList").ok);
  const std::pair<const char*, const char*> cases[] = {
      {"KR", "KOR"}, {"kr", "KOR"}, {"Kr", "KOR"}, {"us", "USA"}, {"JP", "JPN"},
      {"ZZ", "UNI"}, {"", "UNI"},   {"kor", "UNI"}, {"K", "UNI"},
  };
  // Only whole keys match: "K" is just a prefix, and "kor" is a value and not a key.
  for (auto [key, expected] : cases) EXPECT_EQ(tm().GetCountryCode3(key), expected) << key;
}

// Index 10 is stored first as A and later replaced by C. The list keeps its position, so the order
// stays 10, 20, 30, 40 and not 20, 30, 10, 40.
TEST_F(TemplateManagerTest, DuplicateItemIndexKeepsTheLaterRowInTheFirstPlace) {
  ASSERT_TRUE(tm().LoadItemParamText(kItems, "Templates/zv_itemParamList").ok);
  const TemplateItemParam* p = tm().FindItemParamTemplate(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "C");
  EXPECT_EQ(p->weight, 9);
  EXPECT_EQ(p->durability, 0);  // replaced, not merged
  std::vector<int> order;
  for (const auto& row : tm().itemParamRows()) order.push_back(row.index);
  EXPECT_EQ(order, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(tm().FindItemParamTemplate(11), nullptr);
}

TEST_F(TemplateManagerTest, GetRandomItemIndexIsUniformOverRows) {
  // An empty table gives 0 and not an error, so callers must not take 0 for a drawn item.
  EXPECT_EQ(tm().GetRandomItemIndex(), 0);
  ASSERT_TRUE(tm().LoadItemParamText(kItems, "Templates/zv_itemParamList").ok);
  engine::Random::InitState(5);
  std::map<int, int> counts;
  // Four stored rows share the draws, about 10000 each. If the repeated index 10 were counted
  // twice, it would get about 16000 and the others 8000.
  const int n = 40000;
  for (int i = 0; i < n; ++i) ++counts[tm().GetRandomItemIndex()];
  ASSERT_EQ(counts.size(), 4u);
  for (auto [index, count] : counts) {
    EXPECT_TRUE(index == 10 || index == 20 || index == 30 || index == 40) << index;
    // The tolerance is 40000 / 4 / 20 = 500, more than five standard deviations of about 87, so
    // chance alone hardly ever fails it.
    EXPECT_NEAR(count, n / 4, n / 4 / 20) << index;
  }

  // Row k of the draw is the k-th row first stored.
  engine::Random::InitState(6);
  std::vector<int> drawn;
  for (int i = 0; i < 50; ++i) drawn.push_back(tm().GetRandomItemIndex());
  // Replaying the seed ties each draw to exactly one Range(0, 4) call; an extra random call inside
  // the draw would shift the sequence. The upper bound is exclusive: a result of 2 means the third
  // row, 10 * (1 + 2) = 30.
  engine::Random::InitState(6);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(drawn[static_cast<size_t>(i)], (10 * (1 + engine::Random::Range(0, 4))));
}

TEST_F(TemplateManagerTest, ItemRowFieldsReadTheirKeysAndMissingKeysLeaveZero) {
  ASSERT_TRUE(tm().LoadItemParamText(R"json({"itemParamList": [
    {"index": 101, "name": "n", "iconFileName": "icon", "renderFileName": "m1,m2", "partsType": 2,
     "isDualShotAble": 1, "durability": 3, "weight": 4, "moveSpeed": -5, "magazineCapacity": 6, "bulletAtt": 7,
     "explosionAtt": 8, "plasmaAtt": 9, "meleeDmg": 10, "bulletDef": 11, "explosionDef": 12, "plasmaDef": 13,
     "unknownKey": "ignored"},
    {"index": 102},
    {"index": 103, "name": null, "weight": null}
  ]})json", "zv").ok);
  // Pointers to members let one table drive the checks for both full and empty rows. The expected
  // values all differ, so two fields reading each other's keys would show up.
  const std::pair<int TemplateItemParam::*, int> ints[] = {
      {&TemplateItemParam::partsType, 2},  {&TemplateItemParam::isDualShotAble, 1},
      {&TemplateItemParam::durability, 3}, {&TemplateItemParam::weight, 4},
      {&TemplateItemParam::moveSpeed, -5}, {&TemplateItemParam::magazineCapacity, 6},
      {&TemplateItemParam::bulletAtt, 7},  {&TemplateItemParam::explosionAtt, 8},
      {&TemplateItemParam::plasmaAtt, 9},  {&TemplateItemParam::meleeDmg, 10},
      {&TemplateItemParam::bulletDef, 11}, {&TemplateItemParam::explosionDef, 12},
      {&TemplateItemParam::plasmaDef, 13},
  };
  const TemplateItemParam* full = tm().FindItemParamTemplate(101);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->name, "n");
  EXPECT_EQ(full->iconFileName, "icon");
  EXPECT_EQ(full->renderFileName, "m1,m2");
  for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(full->*ints[i].first, ints[i].second) << "field " << i;

  // Row 102 omits the fields and row 103 sets two of them to null; both must read as empty strings
  // and zeros.
  for (int index : {102, 103}) {
    const TemplateItemParam* empty = tm().FindItemParamTemplate(index);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->name, "");
    EXPECT_EQ(empty->iconFileName, "");
    EXPECT_EQ(empty->renderFileName, "");
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(empty->*ints[i].first, 0) << index << " field " << i;
  }
}

// A refused table must say where it is wrong: line and column for malformed JSON, row and key for
// a bad value. Rows count from 0, so a fault in the second row is reported as row 1.
TEST_F(TemplateManagerTest, BadTablesReportTheFileAndThePlace) {
  enum Table { Items, Texts, Countries };
  struct Case {
    Table table;
    std::string text;
    std::vector<std::string> mentions;
  } cases[] = {
      {Items, "{\n  \"itemParamList\": [\n    {\"index\": 1,,}\n  ]\n}", {"line 3, column 17"}},
      {Items, "{\"itemParamList\": [", {"line 1, column 20"}},
      {Texts, "{\"localStringList\": [\n{\"index\": 1, \"ko\": \"a}]}", {"line 2"}},
      {Items, "[1]", {"not a JSON object"}},
      {Items, "{\"other\": []}", {"\"itemParamList\""}},
      {Items, R"({"itemParamList": [{"index": 1}, {"index": 2, "weight": "heavy"}]})", {"row 1", "\"weight\""}},
      {Items, R"({"itemParamList": [{"index": 1.5}]})", {"row 0", "\"index\""}},
      {Items, R"({"itemParamList": [{"index": 1}, {"index": 4294967296}]})", {"row 1", "\"index\""}},
      {Items, R"({"itemParamList": [{"index": 18446744073709551615}]})", {"row 0", "\"index\""}},
      {Items, R"({"itemParamList": [{"index": 1, "name": 5}]})", {"row 0", "\"name\""}},
      {Items, R"({"itemParamList": [{"index": 1}, 7]})", {"row 1", "not an object"}},
      {Texts, R"({"localStringList": [{"index": 1, "ko": 5}]})", {"row 0", "\"ko\""}},
      {Countries, R"({"countryCodeList": [{"key": "KR", "value": 410}]})", {"row 0", "\"value\""}},
      // A number past the range of a double is refused as out of range, not as a parse error; it
      // once escaped the loader as an exception (found by fuzz_item_table and its siblings).
      {Items, R"({"itemParamList": [{"index": 1, "weight": 321e999}]})", {"321e999"}},
      {Texts, R"({"localStringList": [{"index": -1e999}]})", {"1e999"}},
      {Countries, R"({"countryCodeList": [1e999]})", {"1e999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The name is only a label for messages here, as the text is passed in directly.
    const std::string name = "Templates/zv_broken";
    TableLoadResult r = c.table == Items  ? tm().LoadItemParamText(c.text, name)
                        : c.table == Texts ? tm().LoadLocalStringText(c.text, name)
                                           : tm().LoadCountryCodeText(c.text, name);
    EXPECT_FALSE(r.ok);
    // The message must begin with the table's name, not merely contain it.
    EXPECT_EQ(r.error.rfind(name, 0), 0u) << r.error;
    for (const auto& m : c.mentions) EXPECT_NE(r.error.find(m), std::string::npos) << r.error;
  }
}
