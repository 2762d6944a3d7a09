/*
 * Checks text typed by players and builds the normalized forms of nicknames and e-mail addresses.
 * UTF-8 decoding and the nickname rule are delegated to NicknameRule, while the other checks
 * compare bytes with ASCII ranges and so don't depend on the locale. No function keeps state; a
 * refusal comes back as false or nullopt.
 */
#include "server/validation.h"

#include <cstdint>

#include "data/nickname_rule.h"

namespace server {

namespace {

// The decoder and the nickname rule are the game's own (data/), shared with the client.
int32_t NextCodePoint(std::string_view s, std::size_t& i) { return NicknameRule::NextCodePoint(s, i); }

}  // namespace

std::optional<std::size_t> Utf8Length(std::string_view text) {
  std::size_t count = 0;
  // The decoder moves i itself, so the loop header has no step; a negative result rejects the
  // whole text.
  for (std::size_t i = 0; i < text.size();) {
    if (NextCodePoint(text, i) < 0) return std::nullopt;
    ++count;
  }
  return count;
}

bool IsValidNickname(std::string_view nickname) { return NicknameRule::IsValid(nickname); }

std::string NicknameKey(std::string_view nickname) {
  std::string key(nickname);
  // Bytes of multi-byte characters lie outside A-Z and stay as they are.
  for (char& c : key) {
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
  // Measured after trimming, so surrounding blanks don't count.
  if (email.empty() || email.size() > 254) return std::nullopt;
  std::string out;
  out.reserve(email.size());
  std::size_t at = std::string::npos;
  for (std::size_t i = 0; i < email.size(); ++i) {
    char c = email[i];
    const auto u = uint8_t(c);
    // The unsigned copy makes bytes from 0x80 compare as large even where char is signed.
    if (u <= 0x20 || u >= 0x7F) return std::nullopt;
    if (std::string_view("\"(),:;<>[\\]").find(c) != std::string_view::npos) return std::nullopt;
    if (c == '@') {
      if (at != std::string::npos) return std::nullopt;
      at = i;
    }
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out += c;
  }
  // The index of '@' equals the length of the part before it.
  if (at == std::string::npos || at == 0 || at > 64) return std::nullopt;
  const std::string_view domain = std::string_view(out).substr(at + 1);
  const std::size_t dot = domain.find('.');
  if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.back() == '.' ||
      domain.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  return out;
}

bool IsAcceptablePassword(std::string_view password) {
  // The byte cap bounds the decoding work; the minimum counts code points.
  if (password.size() > kPasswordMaxBytes) return false;
  const auto length = Utf8Length(password);
  return length && *length >= kPasswordMinLength;
}

}  // namespace server
