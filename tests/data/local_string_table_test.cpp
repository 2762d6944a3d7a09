// The shipped text table, checked against what the game asks of it: every index a caller shows
// exists in all four languages, formats carry the value their caller passes in, and the
// line-break marker works.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/template_manager.h"
#include "engine/resources.h"

namespace {

// Sizes of the enumerations the families are keyed by: BuffState protect..infiAmmo (0..6),
// ActiveSkillType gunshot..infiAmmo (1..14), PassiveSkillType dualShot..addDuration (1..17).
constexpr int kBuffStates = 7;
constexpr int kActiveSkills = 14;
constexpr int kPassiveSkills = 17;

// Indices the lobby, pop-ups, battle and online code show by number. The value is how many
// arguments the caller formats into the text ({0} only, where it is 1).
const std::map<int, int> kCallerIndices = {
    // pop-up buttons, title notice, recharge format, item and skill card labels
    {1, 0}, {2, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0},
    // parameter names: the parameter view's 17 rows are 10 + row
    {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0},
    {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, 0},
    // price line labels, sell question
    {27, 0}, {28, 0}, {29, 0},
    // skill power formats, formatted with the power
    {30, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1},
    {40, 1}, {42, 1}, {43, 1}, {44, 1}, {45, 1}, {46, 1}, {47, 1}, {48, 1}, {49, 1},
    {57, 1}, {58, 1}, {59, 1},
    {41, 0}, {50, 0}, {51, 0}, {52, 0}, {53, 0}, {54, 1}, {55, 0}, {56, 0},
    // lobby main menu, panels, options, results, ranking detail, defense goal
    {60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 0}, {65, 0}, {66, 0}, {67, 0}, {68, 0}, {69, 0},
    {70, 0}, {71, 0}, {72, 0}, {73, 0}, {74, 0}, {75, 0}, {76, 0}, {77, 0}, {78, 0}, {79, 0},
    {80, 0}, {81, 0}, {85, 0}, {89, 0}, {91, 0}, {92, 0}, {93, 0}, {94, 0}, {95, 0},
    // arena account and server messages
    {1001, 0}, {1002, 1}, {1003, 0}, {1005, 0}, {1007, 0}, {1040, 0},
    {1047, 0}, {1048, 0}, {1049, 0}, {1050, 0}, {1061, 0},
    // cloud account: labels and messages
    {1009, 0}, {1010, 0}, {1011, 0}, {1012, 0}, {1013, 0}, {1014, 0},
    {1021, 0}, {1022, 0}, {1025, 0}, {1026, 1}, {1027, 0}, {1028, 0}, {1029, 0}, {1030, 0},
    {1031, 0}, {1032, 0}, {1033, 0}, {1034, 0}, {1035, 0}, {1036, 0}, {1037, 0}, {1038, 0},
    {1039, 0}, {1046, 0}, {1054, 0}, {1055, 0}, {1056, 0}, {1057, 0}, {1058, 0}, {1059, 0},
    // battle: rank on the player panel, leaving the tutorial or a battle
    {1051, 1}, {1052, 0}, {1053, 0}, {1060, 0}, {1062, 0},
};

// The game's own screens, notices and help (7000-7999), one line per area, same meaning.
const std::map<int, int> kScreenIndices = {
    // battle start and opponents (7100-7199)
    // battle controls help and HUD (7200-7299): the duel's winner is formatted into 7215
    {7200, 0}, {7201, 0}, {7202, 0}, {7203, 0}, {7204, 0}, {7205, 0}, {7206, 0}, {7207, 0}, {7208, 0},
    {7209, 0}, {7210, 0}, {7211, 0}, {7212, 0}, {7213, 0}, {7214, 0}, {7215, 1}, {7216, 0},
    // title, lobby and options (7300-7399)
    // hangar: assembly, management and colour (7400-7499)
    // skills and supply boxes (7500-7599)
    {7500, 0}, {7501, 0}, {7502, 0}, {7503, 1},
    // rankings and the cloud account (7600-7699)
    // save, preference and scene-load notices (7700-7799)
    {7701, 0}, {7702, 0}, {7703, 0}, {7704, 0}, {7705, 0}, {7706, 0},
    // look and effects (7800-7899)
};

// Every index the game can ask for: the callers' list plus the families counted from their keys.
std::map<int, int> ExpectedIndices() {
  std::map<int, int> all = kCallerIndices;
  all.insert(kScreenIndices.begin(), kScreenIndices.end());
  for (int s = 0; s < kBuffStates; ++s) all[2000 + s] = 0;
  for (int i = 5001; i <= 5008; ++i) all[i] = 0;  // tutorial steps 0..7
  for (int i = 6001; i <= 6009; ++i) all[i] = 0;  // loading tip 6001 + r, r in 0..8
  for (int t = 1; t <= kActiveSkills; ++t) all[310000 + t] = all[311000 + t] = 0;
  for (int t = 1; t <= kPassiveSkills; ++t) all[320000 + t] = all[321000 + t] = 0;
  return all;
}

constexpr LocalIndex kLanguages[] = {LocalIndex::ko, LocalIndex::en, LocalIndex::jp, LocalIndex::ch};

const char* Name(LocalIndex l) {
  switch (l) {
    case LocalIndex::ko: return "ko";
    case LocalIndex::en: return "en";
    case LocalIndex::jp: return "jp";
    default: return "ch";
  }
}

const std::optional<std::string>& Column(const TemplateLocalString& row, LocalIndex l) {
  switch (l) {
    case LocalIndex::ko: return row.ko;
    case LocalIndex::en: return row.en;
    case LocalIndex::jp: return row.jp;
    default: return row.ch;
  }
}

std::multiset<std::string> Placeholders(const std::string& text) {
  static const std::regex re(R"(\{\d+(:[^}]*)?\})");
  std::multiset<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    std::string m = it->str();
    out.insert(m.substr(0, m.find_first_of(":}")) + "}");
  }
  return out;
}

// Code points of a UTF-8 text (the loader has already rejected malformed UTF-8).
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

bool IsHangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}
bool IsKana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }
bool IsHan(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

class LocalStringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRoot_ = engine::Resources::Root();
    engine::Resources::SetRoot(STEELRANK_RESOURCE_DIR);
    TemplateManager::ResetInstance();
    ASSERT_TRUE(tm().LoadLocalStringTemplate()) << tm().lastError();
  }
  void TearDown() override {
    TemplateManager::ResetInstance();
    engine::Resources::SetRoot(savedRoot_);
  }
  static TemplateManager& tm() { return TemplateManager::instance(); }

 private:
  std::string savedRoot_;
};

TEST_F(LocalStringTableTest, EveryIndexTheGameShowsExistsInAllFourLanguages) {
  for (const auto& [index, args] : ExpectedIndices()) {
    const TemplateLocalString* row = tm().FindLocalStringTemplate(index);
    if (!row) {
      ADD_FAILURE() << "no text " << index;
      continue;
    }
    for (LocalIndex l : kLanguages) {
      const auto& text = Column(*row, l);
      if (!text) {
        ADD_FAILURE() << index << " has no " << Name(l);
        continue;
      }
      EXPECT_NE(text->find_first_not_of(" \t\r\n"), std::string::npos) << index << " " << Name(l) << " is blank";
      tm().localIndex = l;
      EXPECT_NE(tm().GetText(index).rfind("error:", 0), 0u) << index << " " << Name(l);
    }
  }
}

TEST_F(LocalStringTableTest, FormatsCarryTheValueTheirCallerPassesInEveryLanguage) {
  const auto expected = ExpectedIndices();
  for (const TemplateLocalString& row : tm().localStringRows()) {
    auto it = expected.find(row.index);
    // A text nobody formats must not show a raw "{0}"; a format must hold each argument once.
    std::multiset<std::string> want;
    if (it != expected.end()) {
      for (int a = 0; a < it->second; ++a) want.insert("{" + std::to_string(a) + "}");
    }
    for (LocalIndex l : kLanguages) {
      const auto& text = Column(row, l);
      if (!text) continue;  // reported by the existence test
      EXPECT_EQ(Placeholders(*text), want) << row.index << " " << Name(l) << ": " << *text;
    }
  }
}

TEST_F(LocalStringTableTest, LineBreakMarkerBecomesARealLineBreak) {
  // The server-failure message is two lines in every language.
  for (LocalIndex l : kLanguages) {
    tm().localIndex = l;
    std::string text = tm().GetText(1040, "서버와의 통신에 실패했습니다.");
    EXPECT_NE(text.find('\n'), std::string::npos) << Name(l);
  }
  // Any other backslash would reach the screen as it is: a mistyped or doubly escaped marker.
  for (const TemplateLocalString& row : tm().localStringRows()) {
    for (LocalIndex l : kLanguages) {
      tm().localIndex = l;
      EXPECT_EQ(tm().GetText(row.index).find('\\'), std::string::npos) << row.index << " " << Name(l);
    }
  }
}

TEST_F(LocalStringTableTest, EachColumnHoldsItsOwnLanguage) {
  // Catches a text pasted into the wrong column or left untranslated.
  for (const TemplateLocalString& row : tm().localStringRows()) {
    for (LocalIndex l : kLanguages) {
      const auto& text = Column(row, l);
      if (!text) continue;
      for (char32_t c : CodePoints(*text)) {
        bool wrong = false;
        switch (l) {
          case LocalIndex::ko: wrong = IsKana(c); break;
          case LocalIndex::en: wrong = IsHangul(c) || IsKana(c) || IsHan(c); break;
          case LocalIndex::jp: wrong = IsHangul(c); break;
          default: wrong = IsHangul(c) || IsKana(c); break;
        }
        if (wrong) {
          ADD_FAILURE() << row.index << " " << Name(l) << " holds another language: " << *text;
          break;
        }
      }
    }
  }
}

TEST_F(LocalStringTableTest, NoIndexIsAuthoredTwiceOrOutsideTheFamilies) {
  // The loader lets a later row replace an earlier one silently, so look at the file itself.
  auto text = engine::Resources::LoadText("Templates/zv_localStringList");
  ASSERT_TRUE(text.has_value());
  auto root = nlohmann::json::parse(*text);
  const std::pair<int, int> families[] = {{1, 99},         {1001, 1099},     {2000, 2099},
                                          {5001, 5099},    {6001, 6099},     {310000, 310999},
                                          {311000, 311999}, {320000, 320999}, {321000, 321999},
                                          {7000, 7999}};
  std::set<int> seen;
  for (const auto& row : root.at("localStringList")) {
    int index = row.at("index").get<int>();
    EXPECT_TRUE(seen.insert(index).second) << "index " << index << " appears twice";
    bool inFamily = false;
    for (auto [lo, hi] : families) inFamily = inFamily || (index >= lo && index <= hi);
    EXPECT_TRUE(inFamily) << "index " << index << " belongs to no text family";
  }
}

}  // namespace
