/*
 * Checks a nickname by walking its UTF-8 bytes one code point at a time and testing each against
 * the allowed ranges. The first undecodable or disallowed character ends the walk with a refusal.
 */
#include "data/nickname_rule.h"

namespace NicknameRule {

namespace {

bool IsNicknameCodePoint(int32_t cp) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_' || cp == '-') {
    return true;
  }
  return (cp >= 0xAC00 && cp <= 0xD7A3)     // Hangul syllables
         || (cp >= 0x3041 && cp <= 0x3096)  // Hiragana
         || (cp >= 0x30A1 && cp <= 0x30FA)  // Katakana
         || cp == 0x30FC                    // prolonged sound mark
         || (cp >= 0x4E00 && cp <= 0x9FFF);  // CJK unified ideographs
}

}  // namespace

// The index i must be below s.size(). On failure it stays where it was, so a looping caller has to
// stop at -1.
int32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return uint8_t(s[k]); };
  const uint8_t b0 = byte(i);
  int len = 0;
  int32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  if (i + std::size_t(len) > s.size()) return -1;
  for (int k = 1; k < len; ++k) {
    const uint8_t b = byte(i + std::size_t(k));
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest value for each length, indexed by len: bytes C1 81 decode to 0x41, below 0x80, and
  // are refused as overlong.
  static constexpr int32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += std::size_t(len);
  return cp;
}

bool IsValid(std::string_view nickname) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < nickname.size();) {
    const int32_t cp = NextCodePoint(nickname, i);
    if (cp < 0 || !IsNicknameCodePoint(cp)) return false;
    // Counts code points, not bytes, so twelve Hangul syllables pass at 36 bytes.
    if (++count > kMaxLength) return false;
  }
  return count >= kMinLength;
}

}  // namespace NicknameRule
