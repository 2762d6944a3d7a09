/*
 * Decides whether typed text may be used as a nickname, country code, e-mail address or password,
 * and builds the normal forms that are compared. Nicknames and password lengths go through one
 * strict UTF-8 decoder, so limits given in characters count code points and malformed input fails.
 * E-mail addresses and country codes are ASCII and are checked byte by byte. The functions keep no
 * state and report bad input by false or nullopt.
 */
#include "server/validation.h"

#include <cstdint>

namespace server {

namespace {

// Decodes one code point at `i`, advancing it; -1 on invalid UTF-8 (overlong, surrogate, > U+10FFFF).
int32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return uint8_t(s[k]); };
  // The caller must ensure i < s.size(). On failure i is not advanced, so a caller has to stop at
  // -1 or it would loop forever.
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
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // is never read past its end.
  if (i + std::size_t(len) > s.size()) return -1;
  for (int k = 1; k < len; ++k) {
    const uint8_t b = byte(i + std::size_t(k));
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest value each length may encode, indexed by len. The bytes C0 AF decode to 0x2F, below
  // the two-byte minimum 0x80, and are rejected as overlong.
  static constexpr int32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += std::size_t(len);
  return cp;
}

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

std::optional<std::size_t> Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (NextCodePoint(text, i) < 0) return std::nullopt;
    ++count;
  }
  return count;
}

bool IsValidNickname(std::string_view nickname) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < nickname.size();) {
    const int32_t cp = NextCodePoint(nickname, i);
    if (cp < 0 || !IsNicknameCodePoint(cp)) return false;
    // Counts code points, not bytes: twelve Hangul syllables take 36 bytes and still fit. Stopping
    // here also spares decoding the rest of a long input.
    if (++count > kNicknameMaxLength) return false;
  }
  return count >= kNicknameMinLength;
}

std::string NicknameKey(std::string_view nickname) {
  std::string key(nickname);
  for (char& c : key) {
    // Working on bytes cannot damage other scripts, because every byte of a multi-byte UTF-8
    // sequence lies outside 'A' to 'Z'.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

bool IsValidCountryCode(std::string_view code) {
  return code.size() == 2 && code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z';
}

std::optional<std::string> NormalizeEmail(std::string_view email) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!email.empty() && is_space(email.front())) email.remove_prefix(1);
  while (!email.empty() && is_space(email.back())) email.remove_suffix(1);
  if (email.empty() || email.size() > 254) return std::nullopt;
  std::string out;
  out.reserve(email.size());
  std::size_t at = std::string::npos;
  for (std::size_t i = 0; i < email.size(); ++i) {
    char c = email[i];
    const auto u = uint8_t(c);
    if (u <= 0x20 || u >= 0x7F) return std::nullopt;
    if (std::string_view("\"(),:;<>[\\]").find(c) != std::string_view::npos) return std::nullopt;
    if (c == '@') {
      if (at != std::string::npos) return std::nullopt;
      at = i;
    }
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out += c;
  }
  // The index of '@' equals the length of the part before it, so this demands 1 to 64 characters
  // there.
  if (at == std::string::npos || at == 0 || at > 64) return std::nullopt;
  // Each accepted character adds exactly one to out, so the index found in email also fits out.
  const std::string_view domain = std::string_view(out).substr(at + 1);
  const std::size_t dot = domain.find('.');
  if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.back() == '.' ||
      domain.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  return out;
}

bool IsAcceptablePassword(std::string_view password) {
  // The byte limit comes first and bounds the decoding work; the minimum below is in code points.
  if (password.size() > kPasswordMaxBytes) return false;
  const auto length = Utf8Length(password);
  return length && *length >= kPasswordMinLength;
}

}  // namespace server
