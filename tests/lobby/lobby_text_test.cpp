// Line breaking of the cards' explanations, measured as the screen tests' layout check measures.
#include <gtest/gtest.h>

#include <sstream>

#include "lobby/lobby_text.h"
#include "support/ui_layout_check.h"

namespace {

// Splits at line breaks and drops them. An empty string gives no lines, and a break at the very
// end adds no empty line.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(LobbyText, WrapBreaksBetweenWordsAndFullWidthCharactersWithinTheWidth) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  // Korean breaks at its spaces, Chinese between characters. In the Chinese case six characters
  // would fit, but that would leave the full stop alone on the last line, so the character before
  // it moves down too.
  const Case cases[] = {
      {"Fire at enemies with your main gun.", 8.f, {"Fire at enemies", "with your main", "gun."}},
      {"유도 미사일을 발사합니다.", 7.f, {"유도 미사일을", "발사합니다."}},
      {"向附近的敌人发射追踪导弹。", 6.f, {"向附近的敌人", "发射追踪导", "弹。"}},
      {"one\ntwo", 20.f, {"one", "two"}},
      {"short", 20.f, {"short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string wrapped = lobby_text::Wrap(c.text, c.width);
    EXPECT_EQ(Lines(wrapped), c.lines);
    for (const std::string& l : Lines(wrapped)) {
      // size() counts bytes, not characters: the two full-width characters of the last Chinese
      // line take 6 bytes in UTF-8. Such very short lines are not measured.
      if (l.size() > 6) {
        EXPECT_LE(uicheck::LineEms(l), c.width + 0.01f) << l;
      }
    }
  }
  EXPECT_EQ(lobby_text::Format("Range {0}m, {0}", lobby_text::Number(29.75f)), "Range 29.75m, 29.75");
  // Whole numbers lose their decimals, while 29.75 above keeps both.
  EXPECT_EQ(lobby_text::Number(20.f), "20");
  EXPECT_EQ(lobby_text::Level(7), "Lv.07");
  EXPECT_EQ(lobby_text::Level(7, true), "Lv. 07");
}

}  // namespace
