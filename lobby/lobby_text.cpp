/*
 * Builds and sets the lobby's label strings. The main work is the line breaking: Wrap decodes
 * UTF-8 one character at a time, estimates each width in ems, and collects words into a line that
 * is flushed when the next word would overflow it. SetWrapped feeds it the width of the label's
 * own rectangle. The setters ignore a null target.
 */
#include "lobby/lobby_text.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "engine/object.h"
#include "engine/ui.h"

namespace lobby_text {

std::string Format(std::string_view format, std::string_view arg) {
  std::string text(format);
  // The search resumes behind the inserted text, so an argument that itself contains "{0}" is not
  // expanded again and the loop ends.
  for (size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + arg.size()))
    text.replace(at, 3, arg);
  return text;
}

std::string Number(float value) { return fmt::format("{}", value); }

std::string Level(int level, bool spaced) { return spaced ? fmt::format("Lv. {:02}", level) : fmt::format("Lv.{:02}", level); }

std::string Exp(int exp) { return fmt::format("{}/100", exp); }

namespace {

// Reads one UTF-8 character at i and moves i past it. A sequence cut off at the end can leave i
// beyond the string's size; Wrap copes because substr clamps the length and its loop tests i <
// size.
uint32_t Decode(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<size_t>(n);
  return cp;
}

bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6);
}

// Widths as the screen tests' layout check estimates them, which errs on the wide side.
float Ems(uint32_t cp) {
  if (IsWide(cp)) return 1.f;
  if (cp == ' ') return 0.3f;
  if (cp >= 'A' && cp <= 'Z') return 0.65f;
  return cp < 0x80 ? 0.55f : 0.6f;
}

}  // namespace

std::string Wrap(std::string_view text, float widthEms) {
  std::string out, line, word;
  float lineW = 0.f, wordW = 0.f;
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
    line.clear();
    lineW = 0.f;
  };
  size_t lastWide = std::string::npos;  // where the line's last word or full-width character starts
  float lastW = 0.f;
  auto putWord = [&] {
    if (word.empty()) return;
    // A word wider than the whole line is not cut: with nothing on the line yet it is placed as it
    // is and overflows.
    if (lineW > 0.f && lineW + wordW > widthEms) endLine();
    lastWide = line.size();
    lastW = wordW;
    line += word;
    lineW += wordW;
    word.clear();
    wordW = 0.f;
  };
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const uint32_t cp = Decode(text, i);
    const std::string_view ch = text.substr(start, i - start);
    if (cp == '\n') {
      putWord();
      endLine();
    } else if (cp == ' ') {
      putWord();
      // Spaces at the start of a line are dropped, so wrapped lines begin flush.
      if (lineW > 0.f) {
        line += ' ';
        lineW += Ems(cp);
      }
    } else if (cp == 0x3001 || cp == 0x3002 || cp == 0xFF0C || cp == 0xFF09 || cp == 0x300D || cp == 0xFF01) {
      // Closing punctuation never starts a line: when it does not fit, the character before it
      // goes down with it.
      putWord();
      // With a width of 3, three full-width characters fill the line and a following 0x3002 would
      // make 4. The third character is cut off at lastWide, the first two are flushed, and the new
      // line holds the third plus the mark, 2 ems wide.
      if (lineW > 0.f && lineW + Ems(cp) > widthEms && lastWide < line.size()) {
        std::string carried = line.substr(lastWide);
        line.erase(lastWide);
        endLine();
        line = carried;
        lineW = lastW;
      }
      line += ch;
      lineW += Ems(cp);
    } else if (IsWide(cp) && !(cp >= 0xAC00 && cp <= 0xD7A3)) {  // Hangul words break at spaces
      putWord();
      word = ch;
      wordW = Ems(cp);
      putWord();
    } else {
      word += ch;
      wordW += Ems(cp);
    }
  }
  putWord();
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line;
  return out;
}

void SetWrapped(engine::Text* text, std::string_view value) {
  if (!text) return;
  std::optional<engine::Rect> r = engine::UILayout::LocalRect(*text->gameObject());
  // A rectangle 300 wide at font size 20 gives 15 ems. Without a rectangle or a positive font size
  // the width is 0 and the text is set unbroken.
  const float width = r && text->fontSize > 0 ? r->width / static_cast<float>(text->fontSize) : 0.f;
  text->setText(width > 0.f ? Wrap(value, width) : std::string(value));
}

void Set(engine::Text* text, std::string value) {
  if (text) text->setText(std::move(value));
}

void Show(engine::SceneObject* obj, bool show) {
  if (obj && obj->activeSelf() != show) obj->SetActive(show);
}

}  // namespace lobby_text
